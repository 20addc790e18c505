// A key source for tests: a fixed script of key presses, as if typed ahead,
// and keys that arrive only while the program waits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "console/base/key_source.h"

namespace test_support {

// Thrown when the program waits for a key that will never come: the script
// has run out and no input end was set.
struct KeysExhausted : std::runtime_error {
  KeysExhausted() : std::runtime_error("the program waited for a key after the script ended") {}
};

class ScriptedKeys : public console::KeySource {
 public:
  ScriptedKeys() = default;
  // Types each byte of `text` as a character key.
  explicit ScriptedKeys(std::string_view text) { type(text); }

  // Keys typed ahead: waiting from the start, in order.
  void type(std::string_view text) {
    for (unsigned char c : text) press({c, 0});
  }
  void press_extended(std::uint8_t key_code) { press({0, key_code}); }
  void press(console::KeyPress key) { waiting_.push_back(key); }
  // A key that joins the waiting ones only when the program waits for one.
  void arrive_on_wait(console::KeyPress key) { arriving_.push_back(key); }

  std::optional<console::KeyPress> take_key() override {
    ++takes_;
    if (waiting_.empty()) return std::nullopt;
    const console::KeyPress key = waiting_.front();
    waiting_.pop_front();
    return key;
  }
  bool wait_for_key() override {
    ++waits_;
    if (waiting_.empty() && !arriving_.empty()) {
      waiting_.push_back(arriving_.front());
      arriving_.pop_front();
    }
    if (waiting_.empty()) {
      if (end_ != console::InputEnd::kOpen) return false;
      throw KeysExhausted();
    }
    return true;
  }
  console::InputEnd input_end() const override {
    return waiting_.empty() && arriving_.empty() ? end_ : console::InputEnd::kOpen;
  }
  // After the script, the input ends this way instead of the test failing.
  void end_input(console::InputEnd end) { end_ = end; }

  // The keys waiting, not yet taken.
  std::size_t remaining() const { return waiting_.size(); }
  int takes() const { return takes_; }
  int waits() const { return waits_; }

 private:
  std::deque<console::KeyPress> waiting_;
  std::deque<console::KeyPress> arriving_;
  int takes_ = 0;
  int waits_ = 0;
  console::InputEnd end_ = console::InputEnd::kOpen;
};

}  // namespace test_support
