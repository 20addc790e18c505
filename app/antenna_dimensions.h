// The three lengths of the curtain antenna for a frequency, in whole
// centimetres, and the stored metres they are rounded from.
#pragma once

#include "runtime/arithmetic/arithmetic.h"

namespace app {

struct AntennaDimensions {
  runtime::Single section_cm = 0;   // one top-wire section, between two verticals
  runtime::Single vertical_cm = 0;  // one vertical element
  runtime::Single top_wire_cm = 0;  // the whole top wire (two sections)
  // The same lengths in metres as they are stored, before the rounding to
  // centimetres: what the lengths in feet are converted from.
  runtime::Single section_m = 0;
  runtime::Single vertical_m = 0;
  runtime::Single top_wire_m = 0;
};

// Computes the lengths for a frequency above zero, with an arithmetic check
// after each of its six stores.
AntennaDimensions compute_dimensions(runtime::Single frequency_mhz);

}  // namespace app
