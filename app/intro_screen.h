// The introduction page: the title, three lines about the antenna, the
// warning, and the frequency prompt.
#pragma once

#include <string_view>

#include "console/screen/text_screen.h"

namespace app {

// The title, shared with the result page: from column 25.
inline constexpr std::string_view kTitleText =
    "                        The BOBTALE CURTAIN antenna.";

// The question for the frequency; the operator types from column 57.
inline constexpr std::string_view kFrequencyPrompt =
    "                    What frequensy in MHz do you want ? ";

// Prints rows 1 to 15 on a cleared screen and leaves the output position at
// row 16, column 1.
void show_intro_screen(console::TextScreen& screen);

}  // namespace app
