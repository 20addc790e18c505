// Text read from the command line or standard input, made safe to quote in
// a message on the terminal: nothing of it can drive the terminal, and a
// long text is cut.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace runtime {

// At most this many characters of a text are shown; a longer text is cut
// there and "..." follows.
inline constexpr std::size_t kShownCharacters = 40;

// Returns `text` as a message shows it: printable ASCII and well-formed
// UTF-8 characters as they are; every other byte (the control bytes 0 to 31
// and 127, the bytes of the C1 controls U+0080 to U+009F, and each byte of
// invalid UTF-8) as a C octal escape of three digits, such as \033; the
// backslash and the single quote as \\ and \'. Only the first
// kShownCharacters characters are shown (a byte of invalid UTF-8 counts as
// one character, a C1 control too, as any other character, though both its
// bytes are escaped); when more follow, "..." is added.
std::string shown_input(std::string_view text);

}  // namespace runtime
