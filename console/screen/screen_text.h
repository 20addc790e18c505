// Screen text: the byte strings in code page 437 that the program prints and
// keeps in its text variables, and their comparison.
#pragma once

#include <string_view>

namespace console {

// A byte string in code page 437, as printed on the screen.
using ScreenText = std::string_view;

// Byte-wise, unsigned, case-sensitive comparison: negative, 0 or positive.
int compare_text(ScreenText left, ScreenText right);

}  // namespace console
