// A key source for tests: a fixed script of key presses, as if typed ahead.
#pragma once

#include <deque>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "console/key_source.h"

namespace test_support {

// Thrown when the program waits for a key after the script has run out.
struct KeysExhausted : std::runtime_error {
  KeysExhausted() : std::runtime_error("the program waited for a key after the script ended") {}
};

class ScriptedKeys : public console::KeySource {
 public:
  ScriptedKeys() = default;
  // Types each byte of `text` as a character key.
  explicit ScriptedKeys(std::string_view text) { type(text); }

  void type(std::string_view text) {
    for (unsigned char c : text) keys_.push_back({c, 0});
  }
  void press_extended(std::uint8_t key_code) { keys_.push_back({0, key_code}); }

  std::optional<console::KeyPress> take_key() override {
    if (keys_.empty()) return std::nullopt;
    const console::KeyPress key = keys_.front();
    keys_.pop_front();
    return key;
  }
  bool wait_for_key() override {
    ++waits_;
    if (keys_.empty()) {
      if (end_ != console::InputEnd::kOpen) return false;
      throw KeysExhausted();
    }
    return true;
  }
  console::InputEnd input_end() const override {
    return keys_.empty() ? end_ : console::InputEnd::kOpen;
  }
  // After the script, the input ends this way instead of the test failing.
  void end_input(console::InputEnd end) { end_ = end; }

  std::size_t remaining() const { return keys_.size(); }
  int waits() const { return waits_; }

 private:
  std::deque<console::KeyPress> keys_;
  int waits_ = 0;
  console::InputEnd end_ = console::InputEnd::kOpen;
};

}  // namespace test_support
