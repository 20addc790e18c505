// The outputs over the fake system calls: a write that a signal interrupts,
// an output that takes nothing, the hand-back at the end, and the entry of
// plain pages shown on the keys' terminal.

#include "console/screen/screen_output.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "console/screen/drawn_terminal.h"
#include "console/screen/echoed_pages.h"
#include "console/screen/plain_page.h"
#include "console/screen/plain_pages.h"
#include "console/screen/text_screen.h"
#include "console/system/held_output.h"
#include "tests/unit/fake_system_calls.h"

namespace console {
namespace {

using fakes::FakeSystemCalls;

// The bytes left for a terminal whose queued output was discarded. CAN ends a sequence the discard
// may have cut in two, then the colours are reset and the cursor shown. No positioning is sent: CR
// LF reaches the start of a new row from wherever the cursor stands.
constexpr std::string_view kBlockedHandBack = "\x18\x1b[0m\x1b[?25h\r\n";

// The member order matters: the terminal is built over calls, so calls must be declared before it.
// The constructor body runs after both exist and leaves one line of text on the screen, not yet
// flushed to any output.
struct Outputs {
  Outputs() {
    terminal.watch_events(FakeSystemCalls::kEvents);
    screen.take_over(1, 1);
    screen.clear_screen();
    screen.print_text("The BOBTALE CURTAIN antenna.");
    screen.end_line();
  }
  FakeSystemCalls calls;
  Terminal terminal{calls, FakeSystemCalls::kInput, FakeSystemCalls::kOutput};
  TextScreen screen;
};

bool ends_with(const std::string& text, std::string_view end) {
  // The size test must come first: with a text shorter than the ending, the unsigned subtraction
  // would wrap to a huge position and compare would throw.
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST(DrawnTerminal, AWriteCutBySignalIsDrawnAnewAfterACancel) {
  Outputs f;
  DrawnTerminal drawn(f.terminal);
  f.calls.write_limits = {10};
  // Writes are counted from 1, so the signal comes with the same write that is limited to ten
  // bytes.
  f.calls.signal_at_write = {{1, SIGWINCH}};
  EXPECT_EQ(drawn.flush(f.screen), WriteStatus::kInterrupted);
  EXPECT_EQ(f.calls.output.size(), 10u);  // cut inside the page
  // The signal has to be taken before the next flush, since a signal still recorded stops a flush
  // before its first byte, as the next test shows.
  EXPECT_TRUE(f.terminal.take_signals().contains(SIGWINCH));
  const std::size_t before = f.calls.output.size();
  EXPECT_EQ(drawn.flush(f.screen), WriteStatus::kWritten);
  const std::string again = f.calls.output.substr(before);
  ASSERT_FALSE(again.empty());
  // Without the CAN the terminal would read the first bytes of the new drawing as the rest of the
  // unfinished sequence.
  EXPECT_EQ(again[0], '\x18');                          // the cut sequence ended first
  EXPECT_NE(again.find("\x1b[2J"), std::string::npos);  // then everything anew
  EXPECT_NE(again.find("The BOBTALE CURTAIN antenna."), std::string::npos);
  EXPECT_EQ(drawn.flush(f.screen), WriteStatus::kWritten);
  EXPECT_EQ(f.calls.output.size(), before + again.size());  // nothing left to draw
}

TEST(DrawnTerminal, ASignalRecordedBeforeTheWriteStopsItWithoutAByteWritten) {
  Outputs f;
  DrawnTerminal drawn(f.terminal);
  f.calls.recorded.add(SIGWINCH);  // recorded, its pipe byte not read yet
  EXPECT_EQ(drawn.flush(f.screen), WriteStatus::kInterrupted);
  EXPECT_EQ(f.calls.output, "");
  f.terminal.take_signals();
  EXPECT_EQ(drawn.flush(f.screen), WriteStatus::kWritten);
  // The counterpart of the cut write above: no byte went out, so there is no open sequence and the
  // first full drawing carries no CAN.
  EXPECT_EQ(f.calls.output.find('\x18'), std::string::npos);  // nothing was cut
}

TEST(DrawnTerminal, TheHandBackGoesOnThroughSignals) {
  Outputs f;
  DrawnTerminal drawn(f.terminal);
  ASSERT_EQ(drawn.flush(f.screen), WriteStatus::kWritten);
  f.calls.write_limits = {3, 3, 3};
  f.calls.signal_at_write = {{f.calls.writes + 1, SIGWINCH}, {f.calls.writes + 2, SIGTERM}};
  const std::size_t before = f.calls.output.size();
  EXPECT_EQ(drawn.hand_back(f.screen, EndWrite::kWhole), WriteStatus::kWritten);
  const std::string hand_back = f.calls.output.substr(before);
  EXPECT_NE(hand_back.find("\x1b[0m"), std::string::npos) << hand_back;
  EXPECT_TRUE(ends_with(hand_back, "\x1b[?25h")) << hand_back;
  EXPECT_EQ(f.calls.count("tcflush"), 0u);  // the terminal took everything
}

TEST(DrawnTerminal, AnEndingSignalWhileTheTerminalTakesNothingDiscardsThenHandsBack) {
  struct Case {
    const char* name;
    bool ending_signal;  // the end is that of an ending signal already taken
  };
  for (const Case c : {Case{"signal during the hand-back", false}, Case{"end of a signal", true}}) {
    SCOPED_TRACE(c.name);
    Outputs f;
    DrawnTerminal drawn(f.terminal);
    ASSERT_EQ(drawn.flush(f.screen), WriteStatus::kWritten);
    f.screen.print_text("more");
    f.calls.output_blocked = true;
    if (!c.ending_signal) f.calls.arrivals = {FakeSystemCalls::signal(SIGTERM)};
    const std::size_t before = f.calls.output.size();
    EXPECT_EQ(
        drawn.hand_back(f.screen, c.ending_signal ? EndWrite::kWithinEndTime : EndWrite::kWhole),
        WriteStatus::kWritten);
    EXPECT_EQ(f.calls.count("tcflush"), 1u);
    EXPECT_EQ(f.calls.output.substr(before), kBlockedHandBack);
  }
}

TEST(PlainPages, APageIsNeverCutByAHarmlessSignal) {
  Outputs f;
  PlainPages plain(f.terminal);
  std::string page;
  write_plain_page(f.screen, page);
  f.calls.write_limits = {5, 7};
  // Both signals hit a partial write: 5 bytes go out, then 7, then the rest from byte 12, all
  // within one flush. A drawn terminal returns kInterrupted on SIGWINCH instead, because it can
  // draw everything anew; plain text already written cannot be taken back.
  f.calls.signal_at_write = {{1, SIGWINCH}, {2, SIGCONT}};
  plain.result_page_waits(f.screen);
  EXPECT_EQ(plain.flush(f.screen), WriteStatus::kWritten);
  EXPECT_EQ(f.calls.output, page);
  EXPECT_EQ(f.calls.output.find('\x1b'), std::string::npos);
}

TEST(PlainPages, AnEndingSignalStopsAPageThatGoesOnWithTheRestAfterwards) {
  Outputs f;
  PlainPages plain(f.terminal);
  std::string page;
  write_plain_page(f.screen, page);
  f.calls.write_limits = {5};
  f.calls.signal_at_write = {{1, SIGTERM}};
  plain.result_page_waits(f.screen);
  EXPECT_EQ(plain.flush(f.screen), WriteStatus::kInterrupted);
  EXPECT_EQ(f.calls.output, page.substr(0, 5));
  f.terminal.take_signals();
  EXPECT_EQ(plain.flush(f.screen), WriteStatus::kWritten);
  EXPECT_EQ(f.calls.output, page);
  // The end writes the screen once more only when it changed.
  EXPECT_EQ(plain.hand_back(f.screen, EndWrite::kWhole), WriteStatus::kWritten);
  EXPECT_EQ(f.calls.output, page);
  f.screen.print_text("Error");
  EXPECT_EQ(plain.hand_back(f.screen, EndWrite::kWhole), WriteStatus::kWritten);
  std::string last;
  write_plain_page(f.screen, last);
  EXPECT_EQ(f.calls.output, page + last);
}

// While input already read waits to be used, the pages are held, at most a
// block of them, and written whole before the program waits for input; the
// end writes what is held.
TEST(PlainPages, AreHeldWhileMoreInputIsReadAndWrittenBeforeAWait) {
  Outputs f;
  f.calls.input_is_terminal = false;
  f.terminal.read_input_in_blocks();
  PlainPages plain(f.terminal);
  std::string page;
  write_plain_page(f.screen, page);
  f.calls.type("xyz");
  std::uint8_t byte = 0;
  ASSERT_EQ(f.terminal.read_byte(byte, -1), ReadStatus::kByte);  // "yz" wait in the block

  plain.result_page_waits(f.screen);
  EXPECT_EQ(plain.flush(f.screen), WriteStatus::kWritten);
  EXPECT_EQ(f.calls.output, "");  // held: the next key comes at once
  std::size_t pages = 1;
  while (f.calls.output.empty()) {
    plain.result_page_waits(f.screen);
    ++pages;
    EXPECT_EQ(plain.flush(f.screen), WriteStatus::kWritten);
    ASSERT_LE(pages * page.size(), HeldOutput::kHeldBytes + page.size());
  }
  // Written in one write before the next page would take it past the
  // bound, whole pages only: the page that did not fit is held.
  EXPECT_EQ(f.calls.writes, 1);
  EXPECT_EQ(f.calls.output.size(), (pages - 1) * page.size());
  EXPECT_LE(f.calls.output.size(), HeldOutput::kHeldBytes);
  EXPECT_GT(pages * page.size(), HeldOutput::kHeldBytes);

  plain.result_page_waits(f.screen);
  ASSERT_EQ(f.terminal.read_byte(byte, -1), ReadStatus::kByte);
  ASSERT_EQ(f.terminal.read_byte(byte, -1), ReadStatus::kByte);  // the block used up
  EXPECT_EQ(plain.flush(f.screen), WriteStatus::kWritten);       // before the wait
  EXPECT_EQ(f.calls.output.size(), (pages + 1) * page.size());

  f.calls.type("w");
  ASSERT_EQ(f.terminal.read_byte(byte, -1), ReadStatus::kByte);
  f.calls.type("v");  // not yet read: the program would read it without a wait
  plain.result_page_waits(f.screen);
  EXPECT_EQ(plain.flush(f.screen), WriteStatus::kWritten);
  EXPECT_EQ(f.calls.output.size(), (pages + 2) * page.size());  // nothing read waits
  f.screen.print_text("Error");
  std::string last;
  write_plain_page(f.screen, last);
  EXPECT_EQ(plain.hand_back(f.screen, EndWrite::kWhole), WriteStatus::kWritten);
  EXPECT_EQ(f.calls.output.size(), (pages + 2) * page.size() + last.size());
  EXPECT_TRUE(ends_with(f.calls.output, last));
}

TEST(PlainPages, TheEndOfAnEndingSignalLeavesAnOutputThatTakesNothing) {
  Outputs f;
  PlainPages plain(f.terminal);
  f.calls.output_blocked = true;
  EXPECT_EQ(plain.hand_back(f.screen, EndWrite::kWithinEndTime), WriteStatus::kInterrupted);
  EXPECT_EQ(f.calls.output, "");
  EXPECT_EQ(f.calls.count("tcflush"), 0u);  // a pipe is never discarded
}

TEST(Outputs, AFailedWriteLeavesTheOutputDead) {
  for (const bool drawn_output : {true, false}) {
    SCOPED_TRACE(drawn_output);
    Outputs f;
    DrawnTerminal drawn(f.terminal);
    PlainPages plain(f.terminal);
    ScreenOutput& output = drawn_output ? static_cast<ScreenOutput&>(drawn) : plain;
    f.calls.write_error = ENOSPC;
    output.result_page_waits(f.screen);
    EXPECT_EQ(output.flush(f.screen), WriteStatus::kFailed);
    EXPECT_TRUE(output.dead());
    f.calls.write_error = 0;
    EXPECT_EQ(output.hand_back(f.screen, EndWrite::kWhole), WriteStatus::kWritten);
    EXPECT_EQ(f.calls.output, "");
  }
}

// An entry page: two rows of text, the prompt on row 4, the cursor shown
// after it, as the line entry leaves it while it waits.
struct EntryPages {
  // The plain form of rows 1 to 3: trailing blanks are dropped, so the empty row 2 becomes a bare
  // line feed. The blank that ends the prompt is kept, as the cursor stands after it.
  static constexpr std::string_view kAbove = "Title\n\n  Notes\n";
  static constexpr std::string_view kPrompt = "Freq? ";

  explicit EntryPages(EchoedPages::Erasing erasing = EchoedPages::Erasing::kBackspace,
                      bool one_stream = false)
      : echoed(f.terminal, erasing) {
    f.calls.output_is_terminal = one_stream;
    // With two streams the entry goes to the keys' descriptor and the pages to the output; with
    // one stream both go to the output, where their order can be checked.
    f.terminal.set_echo_fd(one_stream ? FakeSystemCalls::kOutput : FakeSystemCalls::kInput);
    show_entry_page();
  }
  void show_entry_page() {
    f.screen.clear_screen();
    f.screen.print_text("Title");
    f.screen.end_line();
    f.screen.end_line();
    f.screen.print_text("  Notes");
    f.screen.end_line();
    f.screen.write_text(kPrompt);
    f.screen.set_cursor_visible(true);
  }
  void type(std::string_view text) { f.screen.write_text(text); }
  // GS moves the cursor one column left. After "37" it steps back onto the 7, a blank overwrites
  // it, and the second GS returns to that column, leaving "3".
  void erase() { f.screen.write_text(std::string_view("\x1d \x1d", 3)); }
  // Enter, then the result page waiting for its key.
  void enter_and_show_result() {
    f.screen.set_cursor_visible(false);
    f.screen.end_line();
    f.screen.clear_screen();
    f.screen.print_text("Result 81.43 m.");
    echoed.result_page_waits(f.screen);
  }
  std::string page() const {
    std::string text;
    write_plain_page(f.screen, text);
    return text;
  }
  // The index operator creates a missing entry, so a test that expects nothing written outside the
  // output must not call this first.
  std::string& shown() { return f.calls.written[FakeSystemCalls::kInput]; }

  // Must stay above echoed, which is built over its terminal.
  Outputs f;
  EchoedPages echoed;
};

TEST(EchoedPages, EveryKeyTakenShowsWithoutAWait) {
  EntryPages e;
  // The keys came in one read: no flush between them, only the note before
  // each is acted on.
  std::string expected = std::string(EntryPages::kAbove) + std::string(EntryPages::kPrompt);
  ASSERT_EQ(e.echoed.key_taken(e.f.screen), WriteStatus::kWritten);
  EXPECT_EQ(e.shown(), expected);
  for (const char* typed : {"3", ".", "7"}) {
    e.type(typed);
    ASSERT_EQ(e.echoed.key_taken(e.f.screen), WriteStatus::kWritten);
    expected += typed;
    EXPECT_EQ(e.shown(), expected);
  }
  e.erase();
  ASSERT_EQ(e.echoed.key_taken(e.f.screen), WriteStatus::kWritten);
  EXPECT_EQ(e.shown(), expected + "\b \b");
  EXPECT_EQ(e.f.calls.output, "");  // the pages are not the keys' business
}

TEST(Outputs, TheDrawnAndThePlainOutputShowNothingAtAKey) {
  Outputs f;
  DrawnTerminal drawn(f.terminal);
  PlainPages plain(f.terminal);
  f.screen.print_text("3.7");
  EXPECT_EQ(drawn.key_taken(f.screen), WriteStatus::kWritten);
  EXPECT_EQ(plain.key_taken(f.screen), WriteStatus::kWritten);
  EXPECT_EQ(f.calls.output, "");  // drawn at the next flush, as every change
}

TEST(EchoedPages, TheEntryOnTheKeysTerminalAndThePagesUnchanged) {
  EntryPages e;
  ASSERT_EQ(e.echoed.flush(e.f.screen), WriteStatus::kWritten);
  std::string expected = std::string(EntryPages::kAbove) + std::string(EntryPages::kPrompt);
  EXPECT_EQ(e.shown(), expected);
  for (const char* typed : {"3", ".", "7"}) {
    e.type(typed);
    ASSERT_EQ(e.echoed.flush(e.f.screen), WriteStatus::kWritten);
    expected += typed;
    EXPECT_EQ(e.shown(), expected);
  }
  // Nothing new, nothing written.
  ASSERT_EQ(e.echoed.flush(e.f.screen), WriteStatus::kWritten);
  EXPECT_EQ(e.shown(), expected);
  EXPECT_EQ(e.f.calls.output, "");
  e.enter_and_show_result();
  ASSERT_EQ(e.echoed.flush(e.f.screen), WriteStatus::kWritten);
  EXPECT_EQ(e.shown(), expected + "\n");
  EXPECT_EQ(e.f.calls.output, e.page());
  // The end: the page is written already, the entry's line ended.
  EXPECT_EQ(e.echoed.hand_back(e.f.screen, EndWrite::kWhole), WriteStatus::kWritten);
  EXPECT_EQ(e.f.calls.output, e.page());
  EXPECT_EQ(e.shown(), expected + "\n");
  // The next pass shows its entry page afresh.
  e.show_entry_page();
  ASSERT_EQ(e.echoed.flush(e.f.screen), WriteStatus::kWritten);
  EXPECT_EQ(e.shown(),
            expected + "\n" + std::string(EntryPages::kAbove) + std::string(EntryPages::kPrompt));
}

// Each case types "37" after the six-column prompt, erases the 7 and types an 8. The erase is
// either done in place by backspace, blank, backspace, or by writing the line again on a new row.
TEST(EchoedPages, AnErasedCharacterIsTakenBackAsTheTerminalAllows) {
  struct Case {
    const char* name;
    EchoedPages::Erasing erasing;
    int columns;
    std::string_view after_erase;  // written when the 7 of "37" is erased
  };
  const Case cases[] = {
      {"backspace on one row", EchoedPages::Erasing::kBackspace, 80, "\b \b"},
      // "Freq? 37" fills the terminal's row: the cursor may stand past it.
      {"backspace at the row's end", EchoedPages::Erasing::kBackspace, 8, "\nFreq? 3"},
      {"dumb terminal", EchoedPages::Erasing::kFreshLine, 80, "\nFreq? 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EntryPages e(c.erasing);
    // The width has to be known before the first flush, since it decides whether a backspace can
    // be used.
    e.echoed.terminal_changed(TerminalSize{25, c.columns});
    e.type("37");
    ASSERT_EQ(e.echoed.flush(e.f.screen), WriteStatus::kWritten);
    const std::size_t before = e.shown().size();
    e.erase();
    ASSERT_EQ(e.echoed.flush(e.f.screen), WriteStatus::kWritten);
    EXPECT_EQ(e.shown().substr(before), c.after_erase);
    // Typing goes on after what is shown.
    e.type("8");
    ASSERT_EQ(e.echoed.flush(e.f.screen), WriteStatus::kWritten);
    EXPECT_EQ(e.shown().substr(before), std::string(c.after_erase) + "8");
  }
}

TEST(EchoedPages, AResizeDecidesHowAnErasedCharacterIsTakenBack) {
  struct Case {
    const char* name;
    int columns_before;  // the width while "Freq? 37" is typed
    int columns_after;   // the width when the 7 is erased
    std::string_view after_erase;
  };
  const Case cases[] = {
      // "Freq? 37" fills 8 columns without passing them.
      {"widened: the line fits its row", 8, 20, "\b \b"},
      {"narrowed: the line is longer than the row", 80, 6, "\nFreq? 3"},
      {"narrowed to the line's length: the cursor past the row's end", 80, 8, "\nFreq? 3"},
      // Wrapped at 6 columns: widening does not join the rows again.
      {"wrapped, then widened", 6, 80, "\nFreq? 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EntryPages e;
    e.echoed.terminal_changed(TerminalSize{25, c.columns_before});
    e.type("37");
    ASSERT_EQ(e.echoed.flush(e.f.screen), WriteStatus::kWritten);
    e.echoed.terminal_changed(TerminalSize{25, c.columns_after});
    const std::size_t before = e.shown().size();
    e.erase();
    ASSERT_EQ(e.echoed.flush(e.f.screen), WriteStatus::kWritten);
    EXPECT_EQ(e.shown().substr(before), c.after_erase);
  }
}

TEST(EchoedPages, OnOneStreamTheLineEndsBeforeThePage) {
  EntryPages e(EchoedPages::Erasing::kFreshLine, true);
  ASSERT_EQ(e.echoed.flush(e.f.screen), WriteStatus::kWritten);
  e.type("3.7");
  ASSERT_EQ(e.echoed.flush(e.f.screen), WriteStatus::kWritten);
  e.enter_and_show_result();
  ASSERT_EQ(e.echoed.flush(e.f.screen), WriteStatus::kWritten);
  // The line feed after "3.7" keeps the first row of the result page from being joined to the
  // entry line.
  EXPECT_EQ(e.f.calls.output, std::string(EntryPages::kAbove) + std::string(EntryPages::kPrompt) +
                                  "3.7\n" + e.page());
  // Holds because this test never calls shown(), which would add an empty entry.
  EXPECT_TRUE(e.f.calls.written.empty());
}

TEST(EchoedPages, AStopEndsTheLineAndTheLineComesBackAfterIt) {
  EntryPages e;
  e.type("37");
  ASSERT_EQ(e.echoed.flush(e.f.screen), WriteStatus::kWritten);
  const std::size_t before = e.shown().size();
  EXPECT_EQ(e.echoed.hand_back_before_stop(e.f.screen), WriteStatus::kWritten);
  EXPECT_EQ(e.shown().substr(before), "\n");
  // Taken again: the line alone, from where the terminal's cursor stands.
  e.echoed.terminal_changed(TerminalSize{25, 80});
  ASSERT_EQ(e.echoed.flush(e.f.screen), WriteStatus::kWritten);
  EXPECT_EQ(e.shown().substr(before), "\nFreq? 37");
  // Resized while the line is open: the text stays where it is; typing
  // goes on after it.
  e.echoed.terminal_changed(TerminalSize{30, 100});
  e.type("5");
  ASSERT_EQ(e.echoed.flush(e.f.screen), WriteStatus::kWritten);
  EXPECT_EQ(e.shown().substr(before), "\nFreq? 375");
  EXPECT_EQ(e.f.calls.output, "");
}

TEST(EchoedPages, AnEndingSignalStopsTheEchoThatGoesOnWithTheRest) {
  EntryPages e;
  e.f.calls.write_limits = {4};
  e.f.calls.signal_at_write = {{1, SIGTERM}};
  EXPECT_EQ(e.echoed.flush(e.f.screen), WriteStatus::kInterrupted);
  // The flush after this one goes on with the "e" of "Title", so the text appears once.
  EXPECT_EQ(e.shown(), EntryPages::kAbove.substr(0, 4));
  e.f.terminal.take_signals();
  EXPECT_EQ(e.echoed.flush(e.f.screen), WriteStatus::kWritten);
  EXPECT_EQ(e.shown(), std::string(EntryPages::kAbove) + std::string(EntryPages::kPrompt));
}

TEST(EchoedPages, AFailedEchoIsToldAndLosesNoPage) {
  // Failing while typing: told at once; the end still writes the page.
  {
    EntryPages e;
    ASSERT_EQ(e.echoed.flush(e.f.screen), WriteStatus::kWritten);
    e.f.calls.fd_write_error[FakeSystemCalls::kInput] = EIO;
    e.type("3");
    EXPECT_EQ(e.echoed.flush(e.f.screen), WriteStatus::kFailed);
    EXPECT_EQ(e.f.terminal.last_error(), EIO);
    EXPECT_FALSE(e.echoed.dead());
    EXPECT_EQ(e.echoed.hand_back(e.f.screen, EndWrite::kWhole), WriteStatus::kWritten);
    EXPECT_EQ(e.f.calls.output, e.page());
  }
  // Failing at the end's line feed: the page first, then the failure.
  {
    EntryPages e;
    ASSERT_EQ(e.echoed.flush(e.f.screen), WriteStatus::kWritten);
    e.f.calls.fd_write_error[FakeSystemCalls::kInput] = EIO;
    EXPECT_EQ(e.echoed.hand_back(e.f.screen, EndWrite::kWhole), WriteStatus::kFailed);
    EXPECT_TRUE(e.echoed.dead());
    EXPECT_EQ(e.f.calls.output, e.page());
  }
}

TEST(EchoedPages, APagesOutputThatFailsStillEndsTheEntryLine) {
  struct Case {
    const char* name;
    int error;
    WriteStatus status;
  };
  const Case cases[] = {
      {"a reader that went away", EPIPE, WriteStatus::kBrokenPipe},
      {"a full disk", ENOSPC, WriteStatus::kFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EntryPages e;
    e.type("-1");
    ASSERT_EQ(e.echoed.flush(e.f.screen), WriteStatus::kWritten);
    const std::size_t before = e.shown().size();
    e.f.calls.fd_write_error[FakeSystemCalls::kOutput] = c.error;
    EXPECT_EQ(e.echoed.hand_back(e.f.screen, EndWrite::kWhole), c.status);
    EXPECT_EQ(e.shown().substr(before), "\n");  // the shell's prompt on a line of its own
  }
}

}  // namespace
}  // namespace console
