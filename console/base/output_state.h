// What the end and the signal policy know of the output: its form and
// whether it takes bytes now; and how the output hands back at the end.
#pragma once

namespace console {

// The three forms of the output.
enum class OutputForm {
  kDrawn,   // a terminal drawn with escape sequences
  kPlain,   // plain pages (a file, a pipe, a terminal that cannot be drawn on)
  kEchoed,  // plain pages, with the entry shown on the terminal the keys come from
};

// The output as it stands.
struct OutputState {
  OutputForm form = OutputForm::kDrawn;
  bool blocked = false;        // the output takes no byte now
  bool entry_blocked = false;  // echoed: the entry's terminal takes no byte now
  friend bool operator==(const OutputState&, const OutputState&) = default;
};

// How the output hands back at the end.
enum class EndWrite {
  // Nothing is written: the terminal is the shell's now, or was never taken.
  kNothing,
  // All that is pending and the last page, waited for; only an ending
  // signal that comes while the output takes nothing cuts it (a drawn
  // terminal then discards and writes the hand-back alone).
  kWhole,
  // As far as the output takes it within the end's time, the rest dropped:
  // a drawn terminal then discards what it has not taken and writes the
  // hand-back alone.
  kWithinEndTime,
  // A drawn terminal discards what it has not taken and writes the
  // hand-back alone, within the end's time.
  kDiscardFirst,
};

}  // namespace console
