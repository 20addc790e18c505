// The software form of Extended against the x87 unit, operation by
// operation: random and edge operands, the bit pattern of every result and
// the fault flags (invalid operation, division by zero, overflow) compared.
// Prints one line per operation with its operand count and mismatches, and
// fails when there is any mismatch.
//   extended_differential [OPERANDS_PER_OPERATION]
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "runtime/arithmetic/extended.h"
#include "runtime/arithmetic/extended_format.h"
#include "runtime/arithmetic/software_extended.h"

namespace {

using runtime::SoftwareExtended;

constexpr unsigned kFaults = 0x0D;  // invalid, division by zero, overflow

// ---------------------------------------------------------------------------
// The x87 unit and the SSE status: flags cleared before and read after.

void clear_hardware_flags() {
  asm volatile("fnclex" : : : "memory");
#if defined(__SSE__)
  unsigned sse = 0;
  asm volatile("stmxcsr %0" : "=m"(sse) : : "memory");
  sse &= ~0x3Fu;
  asm volatile("ldmxcsr %0" : : "m"(sse) : "memory");
#endif
}

unsigned hardware_flags() {
  std::uint16_t status = 0;
  asm volatile("fnstsw %0" : "=am"(status) : : "memory");
  unsigned sse = 0;
#if defined(__SSE__)
  asm volatile("stmxcsr %0" : "=m"(sse) : : "memory");
#endif
  return (status | sse) & kFaults;
}

void set_hardware_mode() {
  const std::uint16_t control = 0x037F;  // 64 bits, to nearest, all masked
  asm volatile("fnclex\n\tfldcw %0" : : "m"(control) : "memory");
#if defined(__SSE__)
  const unsigned sse = 0x1F80;
  asm volatile("ldmxcsr %0" : : "m"(sse) : "memory");
#endif
}

// The fields of a value and back.
struct Fields {
  std::uint64_t significand = 0;
  std::uint16_t sign_exponent = 0;
  bool operator==(const Fields&) const = default;
};

// The x87 side reads and writes its fields as the program does (Extended is
// long double in this build).
static_assert(!BOBTALE_SOFTWARE_EXTENDED);

Fields fields_of(long double x) {
  const runtime::ExtendedFields f = runtime::extended_fields(x);
  return Fields{f.significand, f.sign_exponent};
}

long double hardware_value(Fields f) {
  return runtime::extended_from_fields(runtime::ExtendedFields{f.significand, f.sign_exponent});
}

SoftwareExtended software_value(Fields f) {
  return SoftwareExtended::from_fields(f.significand, f.sign_exponent);
}

Fields fields_of(SoftwareExtended x) { return Fields{x.significand(), x.sign_exponent()}; }

// One result: its bits (up to 80) and the fault flags.
struct Outcome {
  std::uint64_t low = 0;
  std::uint16_t high = 0;
  unsigned flags = 0;
  bool operator==(const Outcome&) const = default;
};

// ---------------------------------------------------------------------------
// Operands.

std::mt19937_64 the_random(19);

std::uint64_t random_bits() { return the_random(); }

// The edge values of the format: zeros, the ends of the subnormal and normal
// ranges, infinities, not-a-numbers of both kinds, the indefinite, values
// around 1 and 2^63, pseudo-subnormals and unnormals.
std::vector<Fields> edge_values() {
  const std::uint64_t lead = std::uint64_t{1} << 63;
  std::vector<Fields> values;
  const Fields positive[] = {
      {0, 0},
      {1, 0},
      {lead - 1, 0},
      {lead >> 1, 0},
      {lead, 1},
      {lead | 1, 1},
      {~std::uint64_t{0}, 0x7FFE},
      {lead, 0x7FFE},
      {lead, 0x7FFF},                 // infinity
      {0xC000000000000000u, 0x7FFF},  // quiet not-a-number
      {0xC000000000000001u, 0x7FFF},
      {0xA000000000000000u, 0x7FFF},  // signalling not-a-number
      {lead | 1, 0x7FFF},
      {0xFFFFFFFFFFFFFFFFu, 0x7FFF},
      {lead, 16383},  // 1
      {lead | 1, 16383},
      {~std::uint64_t{0}, 16382},
      {lead, 16383 + 63},  // 2^63
      {~std::uint64_t{0}, 16383 + 63},
      {lead, 16383 + 31},
      {lead | (lead >> 1), 16382},  // 0.75
      {lead, 16382},                // 0.5
      {lead, 16383 + 127},          // around the Single range
      {0xFFFFFF0000000000u, 16383 + 127},
      {0xFFFFFF8000000000u, 16383 + 127},
      {lead, 16383 - 126},
      {lead, 16383 - 149},
      {lead, 16383 - 150},
      {0xC000000000000000u, 16383 - 150},
      {lead, 16383 + 1023},
      {lead, 16383 - 1074},
      {0xFFFFFFFFFFFFF800u, 16383 + 1023},
      {lead | 0x8000000000u, 0},      // pseudo-subnormal
      {0x4000000000000000u, 16383},   // unnormal
      {0x4000000000000000u, 0x7FFF},  // pseudo-not-a-number
      {0, 0x7FFF},                    // pseudo-infinity
      {0, 5},                         // unnormal zero
  };
  for (const Fields& f : positive) {
    values.push_back(f);
    values.push_back(Fields{f.significand, static_cast<std::uint16_t>(f.sign_exponent | 0x8000)});
  }
  return values;
}

const std::vector<Fields>& edges() {
  static const std::vector<Fields> values = edge_values();
  return values;
}

// A canonical finite value with a biased exponent near `centre`.
Fields value_near(int centre, int spread) {
  int e = centre + static_cast<int>(random_bits() % (2 * spread + 1)) - spread;
  if (e < 0) e = 0;
  if (e > 0x7FFE) e = 0x7FFE;
  std::uint64_t s = random_bits();
  // A short significand now and then: exact products, ties in sums.
  if (random_bits() % 4 == 0) s &= ~std::uint64_t{0} << (random_bits() % 64);
  s = e == 0 ? s >> 1 : s | (std::uint64_t{1} << 63);
  const std::uint16_t sign = random_bits() % 2 != 0 ? 0x8000 : 0;
  return Fields{s, static_cast<std::uint16_t>(sign | e)};
}

// One operand of an operation: an edge, a random pattern of 80 bits, or a
// canonical value around the ends of the range or around `centre`.
Fields operand(int centre) {
  switch (random_bits() % 10) {
    case 0: return edges()[random_bits() % edges().size()];
    case 1: return Fields{random_bits(), static_cast<std::uint16_t>(random_bits())};
    case 2: return value_near(0, 70);
    case 3: return value_near(0x7FFE, 70);
    case 4: return value_near(16383, 200);
    default: return value_near(centre, 70);
  }
}

Fields first_operand() { return operand(static_cast<int>(random_bits() % 0x7FFF)); }

// ---------------------------------------------------------------------------
// The operations, each on both forms.

long double volatile_value(long double x) {
  volatile long double v = x;
  return v;
}

template <typename HardwareOp>
Outcome on_hardware(HardwareOp op) {
  clear_hardware_flags();
  const auto result = op();
  asm volatile("" : : : "memory");
  return Outcome{result.low, result.high, hardware_flags()};
}

template <typename SoftwareOp>
Outcome on_software(SoftwareOp op) {
  SoftwareExtended::clear_flags();
  const auto result = op();
  return Outcome{result.low, result.high, SoftwareExtended::raised_flags() & kFaults};
}

struct Bits {
  std::uint64_t low = 0;
  std::uint16_t high = 0;
};

Bits bits_of(long double x) {
  const Fields f = fields_of(x);
  return Bits{f.significand, f.sign_exponent};
}
Bits bits_of(SoftwareExtended x) { return Bits{x.significand(), x.sign_exponent()}; }

std::string describe(const Outcome& o) {
  char text[64];
  std::snprintf(text, sizeof text, "%04x:%016" PRIx64 " flags %x", o.high, o.low, o.flags);
  return text;
}

struct Tally {
  const char* name;
  long operands = 0;
  long mismatches = 0;
  double seconds = 0;
};

// Counts one comparison; describe_operands() names the operands of a mismatch.
template <typename Describe>
void compare(Tally& tally, const Outcome& hardware, const Outcome& software,
             Describe describe_operands) {
  ++tally.operands;
  if (hardware == software) return;
  if (++tally.mismatches <= 5) {
    std::printf("  %s %s: x87 %s, software %s\n", tally.name, describe_operands().c_str(),
                describe(hardware).c_str(), describe(software).c_str());
  }
}

std::string hex(Fields f) {
  char text[32];
  std::snprintf(text, sizeof text, "%04x:%016" PRIx64, f.sign_exponent, f.significand);
  return text;
}

using Clock = std::chrono::steady_clock;

// Runs `count` operand pairs through a binary operation of both forms.
template <typename HardwareOp, typename SoftwareOp>
Tally run_binary(const char* name, long count, HardwareOp hardware_op, SoftwareOp software_op) {
  Tally tally{name};
  const auto start = Clock::now();
  for (long i = 0; i < count; ++i) {
    const Fields a = first_operand();
    const Fields b = operand(a.sign_exponent & 0x7FFF);
    const long double ha = hardware_value(a);
    const long double hb = hardware_value(b);
    const Outcome h = on_hardware([&] { return hardware_op(ha, hb); });
    const Outcome s =
        on_software([&] { return software_op(software_value(a), software_value(b)); });
    compare(tally, h, s, [&] { return hex(a) + " " + hex(b); });
  }
  tally.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return tally;
}

// The same for an operation of one Extended operand.
template <typename HardwareOp, typename SoftwareOp>
Tally run_unary(const char* name, long count, HardwareOp hardware_op, SoftwareOp software_op) {
  Tally tally{name};
  const auto start = Clock::now();
  for (long i = 0; i < count; ++i) {
    const Fields a = first_operand();
    const long double ha = hardware_value(a);
    const Outcome h = on_hardware([&] { return hardware_op(ha); });
    const Outcome s = on_software([&] { return software_op(software_value(a)); });
    compare(tally, h, s, [&] { return hex(a); });
  }
  tally.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return tally;
}

// Loads of a narrower format: random bit patterns of it, all classes.
template <typename Narrow, typename Raw>
Tally run_load(const char* name, long count) {
  Tally tally{name};
  const auto start = Clock::now();
  for (long i = 0; i < count; ++i) {
    Raw raw = static_cast<Raw>(random_bits());
    // Now and then an exponent at the ends: subnormals, infinities, not-a-numbers.
    if (random_bits() % 4 == 0) {
      constexpr int kFractionBits = sizeof(Raw) == 4 ? 23 : 52;
      const Raw exponent_mask = static_cast<Raw>(~Raw{0} << kFractionBits) &
                                static_cast<Raw>(~(Raw{1} << (sizeof(Raw) * 8 - 1)));
      raw = random_bits() % 2 != 0 ? static_cast<Raw>(raw | exponent_mask)
                                   : static_cast<Raw>(raw & ~exponent_mask);
    }
    Narrow value;
    std::memcpy(&value, &raw, sizeof value);
    const Outcome h = on_hardware([&] {
      volatile Narrow v = value;
      return bits_of(volatile_value(static_cast<long double>(v)));
    });
    const Outcome s = on_software([&] { return bits_of(SoftwareExtended(value)); });
    compare(tally, h, s, [&] {
      char text[32];
      std::snprintf(text, sizeof text, "%" PRIx64, static_cast<std::uint64_t>(raw));
      return std::string(text);
    });
  }
  tally.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return tally;
}

template <typename Narrow>
Bits narrow_bits(Narrow x) {
  Bits b;
  std::memcpy(&b.low, &x, sizeof x);
  return b;
}

Bits integer_bits(long long x) { return Bits{static_cast<std::uint64_t>(x), 0}; }

// The integer of the number text, nearest_integer, on the values of its
// range: zeros, subnormals and normal values whose nearest integer is of the
// 64-bit range (half of them from 2^-2 to 2^64, where the ties are), and
// the edges among them.
Tally run_nearest_integer(long count) {
  Tally tally{"nearest integer"};
  constexpr int kBias = 16383;
  const auto start = Clock::now();
  for (long i = 0; i < count; ++i) {
    Fields a = i % 2 == 0 ? value_near(kBias + 31, 33) : operand(kBias);
    const int biased = a.sign_exponent & 0x7FFF;
    const bool canonical = biased == 0 ? (a.significand >> 63) == 0 : (a.significand >> 63) != 0;
    // Beyond the range: from 2^63 - 1/2 up (the tie goes to 2^63) and below -2^63.
    const bool beyond =
        biased > kBias + 62 || (biased == kBias + 62 && (a.sign_exponent & 0x8000) == 0 &&
                                a.significand == ~std::uint64_t{0});
    if (!canonical || beyond) continue;
    const long double ha = hardware_value(a);
    const Outcome h = on_hardware([&] {
      volatile long double x = ha;
      volatile long long n = runtime::nearest_integer(static_cast<long double>(x));
      return integer_bits(n);
    });
    const Outcome s =
        on_software([&] { return integer_bits(runtime::nearest_integer(software_value(a))); });
    compare(tally, h, s, [&] { return hex(a); });
  }
  tally.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return tally;
}

// The n of a * 2^n, drawn from the operand's bits: mostly from -64 to 64,
// now and then from -16500 to 16500.
int shift_of(Fields a) {
  std::uint64_t h = (a.significand ^ (std::uint64_t{a.sign_exponent} << 48)) * 0x9E3779B97F4A7C15u;
  h ^= h >> 29;
  return (h & 1) != 0 ? static_cast<int>((h >> 8) % 129) - 64
                      : static_cast<int>((h >> 8) % 33001) - 16500;
}

Bits truth(bool x) { return Bits{x ? 1u : 0u, 0}; }

// The limits of both forms, member by member: each constant, and the bits
// of each value. A member the software form lacks does not compile.
Tally run_limits() {
  using H = std::numeric_limits<long double>;
  using S = std::numeric_limits<SoftwareExtended>;
  Tally tally{"numeric_limits"};
  const auto constant = [&](const char* member, auto hardware, auto software) {
    compare(tally, Outcome{static_cast<std::uint64_t>(hardware)},
            Outcome{static_cast<std::uint64_t>(software)}, [&] { return std::string(member); });
  };
  const auto value = [&](const char* member, long double hardware, SoftwareExtended software) {
    const Bits h = bits_of(hardware);
    const Bits s = bits_of(software);
    compare(tally, Outcome{h.low, h.high}, Outcome{s.low, s.high},
            [&] { return std::string(member); });
  };
  constant("is_specialized", H::is_specialized, S::is_specialized);
  constant("is_signed", H::is_signed, S::is_signed);
  constant("is_integer", H::is_integer, S::is_integer);
  constant("is_exact", H::is_exact, S::is_exact);
  constant("has_infinity", H::has_infinity, S::has_infinity);
  constant("has_quiet_NaN", H::has_quiet_NaN, S::has_quiet_NaN);
  constant("has_signaling_NaN", H::has_signaling_NaN, S::has_signaling_NaN);
  constant("has_denorm", H::has_denorm, S::has_denorm);
  constant("has_denorm_loss", H::has_denorm_loss, S::has_denorm_loss);
  constant("round_style", H::round_style, S::round_style);
  constant("is_iec559", H::is_iec559, S::is_iec559);
  constant("is_bounded", H::is_bounded, S::is_bounded);
  constant("is_modulo", H::is_modulo, S::is_modulo);
  constant("digits", H::digits, S::digits);
  constant("digits10", H::digits10, S::digits10);
  constant("max_digits10", H::max_digits10, S::max_digits10);
  constant("radix", H::radix, S::radix);
  constant("min_exponent", H::min_exponent, S::min_exponent);
  constant("min_exponent10", H::min_exponent10, S::min_exponent10);
  constant("max_exponent", H::max_exponent, S::max_exponent);
  constant("max_exponent10", H::max_exponent10, S::max_exponent10);
  constant("traps", H::traps, S::traps);
  constant("tinyness_before", H::tinyness_before, S::tinyness_before);
  value("min()", H::min(), S::min());
  value("lowest()", H::lowest(), S::lowest());
  value("max()", H::max(), S::max());
  value("epsilon()", H::epsilon(), S::epsilon());
  value("round_error()", H::round_error(), S::round_error());
  value("infinity()", H::infinity(), S::infinity());
  value("quiet_NaN()", H::quiet_NaN(), S::quiet_NaN());
  value("signaling_NaN()", H::signaling_NaN(), S::signaling_NaN());
  value("denorm_min()", H::denorm_min(), S::denorm_min());
  return tally;
}

}  // namespace

int main(int argc, char** argv) {
  const long count = argc > 1 ? std::atol(argv[1]) : 1000000;
  set_hardware_mode();
  using LD = long double;
  using SE = SoftwareExtended;
  std::vector<Tally> tallies;
  const auto volatile_pair = [](LD a, LD b, auto op) {
    volatile LD x = a;
    volatile LD y = b;
    return bits_of(volatile_value(op(LD{x}, LD{y})));
  };
  tallies.push_back(run_binary(
      "a + b", count,
      [&](LD a, LD b) { return volatile_pair(a, b, [](LD x, LD y) { return x + y; }); },
      [](SE a, SE b) { return bits_of(a + b); }));
  tallies.push_back(run_binary(
      "a - b", count,
      [&](LD a, LD b) { return volatile_pair(a, b, [](LD x, LD y) { return x - y; }); },
      [](SE a, SE b) { return bits_of(a - b); }));
  tallies.push_back(run_binary(
      "a * b", count,
      [&](LD a, LD b) { return volatile_pair(a, b, [](LD x, LD y) { return x * y; }); },
      [](SE a, SE b) { return bits_of(a * b); }));
  tallies.push_back(run_binary(
      "a / b", count,
      [&](LD a, LD b) { return volatile_pair(a, b, [](LD x, LD y) { return x / y; }); },
      [](SE a, SE b) { return bits_of(a / b); }));
  tallies.push_back(run_binary(
      "a == b", count,
      [](LD a, LD b) {
        volatile LD x = a;
        volatile LD y = b;
        volatile bool r = LD{x} == LD{y};
        return truth(r);
      },
      [](SE a, SE b) { return truth(a == b); }));
  tallies.push_back(run_binary(
      "a < b", count,
      [](LD a, LD b) {
        volatile LD x = a;
        volatile LD y = b;
        volatile bool r = LD{x} < LD{y};
        return truth(r);
      },
      [](SE a, SE b) { return truth(a < b); }));
  tallies.push_back(run_binary(
      "a <= b", count,
      [](LD a, LD b) {
        volatile LD x = a;
        volatile LD y = b;
        volatile bool r = LD{x} <= LD{y};
        return truth(r);
      },
      [](SE a, SE b) { return truth(a <= b); }));
  tallies.push_back(run_unary(
      "round to whole", count,
      [](LD a) {
        volatile LD x = a;
        LD y = x;
        asm("frndint" : "+t"(y));
        return bits_of(volatile_value(y));
      },
      [](SE a) { return bits_of(runtime::round_to_whole(a)); }));
  // The scaling by 2^n with n mostly small, now and then across the range.
  tallies.push_back(run_unary(
      "a * 2^n", count,
      [](LD a) {
        const int n = shift_of(fields_of(a));
        volatile LD x = a;
        return bits_of(volatile_value(runtime::scale_by_two(LD{x}, n)));
      },
      [](SE a) {
        const int n = shift_of(fields_of(a));
        return bits_of(runtime::scale_by_two(a, n));
      }));
  // The unit's FSCALE, which the program uses, against the C library's
  // ldexpl on the same operands.
  tallies.push_back(run_unary(
      "a * 2^n, ldexpl", count,
      [](LD a) {
        const int n = shift_of(fields_of(a));
        volatile LD x = a;
        return bits_of(volatile_value(std::ldexp(LD{x}, n)));
      },
      [](SE a) {
        const int n = shift_of(fields_of(a));
        return bits_of(runtime::scale_by_two(a, n));
      }));
  tallies.push_back(run_unary(
      "store to float", count,
      [](LD a) {
        volatile LD x = a;
        volatile float f = static_cast<float>(LD{x});
        return narrow_bits(float{f});
      },
      [](SE a) { return narrow_bits(static_cast<float>(a)); }));
  tallies.push_back(run_unary(
      "store to double", count,
      [](LD a) {
        volatile LD x = a;
        volatile double d = static_cast<double>(LD{x});
        return narrow_bits(double{d});
      },
      [](SE a) { return narrow_bits(static_cast<double>(a)); }));
  tallies.push_back(run_unary(
      "truncate to int32", count,
      [](LD a) {
        volatile LD x = a;
        volatile int i = static_cast<int>(LD{x});
        return integer_bits(i);
      },
      [](SE a) { return integer_bits(static_cast<int>(a)); }));
  tallies.push_back(run_unary(
      "truncate to int64", count,
      [](LD a) {
        volatile LD x = a;
        volatile long long i = static_cast<long long>(LD{x});
        return integer_bits(i);
      },
      [](SE a) { return integer_bits(static_cast<long long>(a)); }));
  tallies.push_back(run_nearest_integer(count));
  tallies.push_back(run_load<float, std::uint32_t>("load float", count));
  tallies.push_back(run_load<double, std::uint64_t>("load double", count));
  tallies.push_back(run_limits());

  long mismatches = 0;
  long operands = 0;
  double seconds = 0;
  std::printf("%-18s %10s %10s %9s\n", "operation", "operands", "mismatches", "seconds");
  for (const Tally& t : tallies) {
    std::printf("%-18s %10ld %10ld %9.2f\n", t.name, t.operands, t.mismatches, t.seconds);
    mismatches += t.mismatches;
    operands += t.operands;
    seconds += t.seconds;
  }
  std::printf("%-18s %10ld %10ld %9.2f\n", "all", operands, mismatches, seconds);
  return mismatches == 0 ? 0 : 1;
}
