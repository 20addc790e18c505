// A set of signal numbers, and which of them end a process by default.
#pragma once

#include <cstdint>
#include <initializer_list>

namespace console {

// A set of signal numbers, 1 to 127, as two words of bits.
class SignalSet {
 public:
  constexpr SignalSet() = default;
  constexpr SignalSet(std::uint64_t low, std::uint64_t high) : words_{low, high} {}
  // The set of the given signals.
  static SignalSet of(std::initializer_list<int> signal_numbers) {
    SignalSet set;
    for (const int n : signal_numbers) set.add(n);
    return set;
  }

  // Where a signal number, 1 to 127, lies in the two words: the one layout
  // of the set, also of the record the signal handlers write.
  struct Place {
    unsigned word;
    std::uint64_t bit;
  };
  static constexpr unsigned kWords = 2;
  static constexpr Place place_of(unsigned signal_number) {
    return {signal_number / 64, std::uint64_t{1} << (signal_number % 64)};
  }

  void add(int signal_number) {
    const auto n = static_cast<unsigned>(signal_number);
    if (n >= 1 && n < 128) words_[place_of(n).word] |= place_of(n).bit;
  }
  bool contains(int signal_number) const {
    const auto n = static_cast<unsigned>(signal_number);
    return n >= 1 && n < 128 && (words_[place_of(n).word] & place_of(n).bit) != 0;
  }
  bool empty() const { return words_[0] == 0 && words_[1] == 0; }
  std::uint64_t low() const { return words_[0]; }
  std::uint64_t high() const { return words_[1]; }

  SignalSet& operator|=(const SignalSet& other) {
    words_[0] |= other.words_[0];
    words_[1] |= other.words_[1];
    return *this;
  }
  friend SignalSet operator|(SignalSet left, const SignalSet& right) { return left |= right; }
  friend SignalSet operator&(const SignalSet& left, const SignalSet& right) {
    return {left.words_[0] & right.words_[0], left.words_[1] & right.words_[1]};
  }
  friend bool operator==(const SignalSet&, const SignalSet&) = default;

  // The lowest-numbered signal of the set whose default action ends the
  // process, or 0 when there is none.
  int first_ending() const;

 private:
  std::uint64_t words_[kWords] = {0, 0};
};

// Whether the default action of a signal ends the process (the crash
// signals aside): every such signal restores the terminal and ends the
// program with 128 + its number.
bool is_ending_signal(int signal_number);

// The set of every such signal.
SignalSet ending_signals();

}  // namespace console
