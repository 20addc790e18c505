// The two pages as a person reads them on the terminal: rows 1 to 25 as
// UTF-8, blanks at the ends of rows left out. Shared by the model tests, the
// end-to-end tests and the benchmarks.
#pragma once

#include <string>
#include <vector>

namespace test_support {

// The introduction page, waiting for the frequency with an empty entry.
// clang-format off
inline const std::vector<std::string> kIntroPagePicture = {
    "",
    "                        The BOBTALE CURTAIN antenna.",
    "",
    "",
    "     This antenna is producing a broadside, bidirectional pattern and a low",
    "     angle radiation. The antenna is excelent for 40 - 80 meter DX'ing.",
    "",
    "              The antenna is suppose to have a Gain of appr. 6 dB.",
    "",
    "",
    "         !!!WARNING!!! Be very careful with the HF-burning !!!WARNING!!!",
    "",
    "",
    "",
    "",
    "                    What frequensy in MHz do you want ?",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
};
// clang-format on

// The result page for 3.7 MHz.
// clang-format off
inline const std::vector<std::string> kResultPage37Picture = {
    "                        The BOBTALE CURTAIN antenna.",
    "",
    "                                81.43 m.",
    "",
    "                  40.71 m.                   40.71 m.",
    "       ┌──────────────────────────┬──────────────────────────┐",
    "       │                          │                          │",
    "       │                          │                          │",
    "       │                          │                          │",
    "       │ 19.76 m.                 │ 19.76 m.                 │ 19.76 m.",
    "       │                          │                          │",
    "       │                          │                          │",
    "                                  ┼ Variable condenser of minimum 6 mm.",
    "                                  │┌───┤├───┐ plate-spacing. 50-200 pF.",
    "         Tap from 9 turns 90 mm.  └┤        ├──┐",
    "         coil of 50 mm. length.    └╕╕╕╕╕╕╕╕┤ ─┴─",
    "                                         │ ┌┘ GND",
    "                                         └=████████████ 50 Ohm to TX/RX",
    "",
    "   The antenna is to be tuned for minimal SWR by the coil and condencer unit.",
    "",
    "         Push Q to end, or any other button for a new calculation.",
    "",
    "",
    "",
};
// clang-format on

}  // namespace test_support
