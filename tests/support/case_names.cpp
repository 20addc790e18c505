#include "tests/support/case_names.h"

#include <cctype>
#include <cstdio>

namespace test_support {

std::string case_name(std::string_view typed) {
  if (typed.empty()) return "Empty";
  std::string name;
  for (char c : typed) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte)) {
      name += c;
      continue;
    }
    switch (c) {
      case '.': name += "_point_"; break;
      case '-': name += "_minus_"; break;
      case '+': name += "_plus_"; break;
      case ' ': name += "_"; break;
      case '&': name += "_amp_"; break;
      // A typed underscore lands here too and becomes _x5F_, which keeps it apart from a typed
      // blank.
      default: {
        char hex[8];
        std::snprintf(hex, sizeof hex, "_x%02X_", byte);
        name += hex;
      }
    }
  }
  return name;
}

std::string quoted(std::string_view typed) {
  std::string out = "\"";
  for (char c : typed) {
    unsigned char byte = static_cast<unsigned char>(c);
    // The quote and the backslash are escaped as well, so a typed quote shows as \x22.
    if (byte >= 32 && byte < 127 && c != '"' && c != '\\') {
      out += c;
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", byte);
      out += hex;
    }
  }
  return out + "\"";
}

std::string row_name(std::size_t index, std::string_view typed) {
  // Built by appending: GCC 12 at -O3 misreads "r" + std::string as an
  // overlapping copy (-Wrestrict), which the cross builds make an error.
  std::string name = "r";
  name += std::to_string(index);
  name += '_';
  name += case_name(typed);
  return name;
}

}  // namespace test_support
