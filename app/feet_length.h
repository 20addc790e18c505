// The lengths of the table in feet: each stored length in metres converted
// exactly (a foot is 0.3048 m) and rounded once to hundredths of a foot.
#pragma once

#include <string>

#include "runtime/arithmetic/arithmetic.h"

namespace app {

// Appends a length of `metres` (finite, not below zero) in feet: its exact
// value divided by 0.3048, rounded to hundredths with ties to even, in plain
// decimal with every digit of the whole feet and two decimals ("267.16",
// "0.98", "0.00"), however large or small the length.
void append_feet(runtime::Single metres, std::string& out);

}  // namespace app
