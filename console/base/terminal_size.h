// A terminal's size in character cells.
#pragma once

namespace console {

// A terminal's size in character cells, rows and columns: the size of the
// window, or the size the size notice asks for.
struct TerminalSize {
  int rows;
  int columns;
  friend bool operator==(const TerminalSize&, const TerminalSize&) = default;
};

// The size taken for a terminal that reports none: the screen's own 25 x 80
// (the renderer holds the two to each other).
inline constexpr TerminalSize kUnreportedTerminalSize{25, 80};

}  // namespace console
