// A small owner of an MPFR number, for the reference computations of the
// tests (MPFR itself is independent of the code under test).
#pragma once

#include <mpfr.h>

namespace test_support {

class MpfrNumber {
 public:
  explicit MpfrNumber(mpfr_prec_t precision) { mpfr_init2(value_, precision); }
  ~MpfrNumber() { mpfr_clear(value_); }
  MpfrNumber(const MpfrNumber&) = delete;
  MpfrNumber& operator=(const MpfrNumber&) = delete;

  mpfr_ptr get() { return value_; }
  mpfr_srcptr get() const { return value_; }
  operator mpfr_ptr() { return value_; }
  operator mpfr_srcptr() const { return value_; }

 private:
  mpfr_t value_;
};

// Extended and Single as MPFR formats: significand bits and exponent range
// (emin/emax of mpfr_subnormalize: the value is m * 2^e with 0.5 <= m < 1).
inline constexpr mpfr_prec_t kExtendedBits = 64;
inline constexpr mpfr_prec_t kSingleBits = 24;
inline constexpr mpfr_exp_t kSingleEmin = -148;  // smallest subnormal 2^-149
inline constexpr mpfr_exp_t kSingleEmax = 128;
inline constexpr mpfr_exp_t kExtendedEmin = -16444;  // smallest subnormal 2^-16445
inline constexpr mpfr_exp_t kExtendedEmax = 16384;

}  // namespace test_support
