// The three lengths of the curtain antenna for a frequency, in whole
// centimetres.
#pragma once

#include "runtime/arithmetic/arithmetic.h"

namespace app {

struct AntennaDimensions {
  runtime::Single section_cm = 0;   // one top-wire section, between two verticals
  runtime::Single vertical_cm = 0;  // one vertical element
  runtime::Single top_wire_cm = 0;  // the whole top wire (two sections)
};

// Computes the lengths for a frequency above zero, with an arithmetic check
// after each of its six stores.
AntennaDimensions compute_dimensions(runtime::Single frequency_mhz);

}  // namespace app
