// Key strings, the key poll, the waiting key read and the text comparison.

#include "console/keys/key_polling.h"

#include <gtest/gtest.h>

#include <string>

#include "console/screen/screen_text.h"
#include "tests/support/scripted_keys.h"

namespace console {
namespace {

using test_support::ScriptedKeys;

// Two comparisons are subtracted as 0 or 1, giving 1, 0 or -1. The tests can then check the
// direction of compare_text without depending on the size of its result.
int sign(int value) { return (value > 0) - (value < 0); }

TEST(CompareText, OrdersBytewiseUnsignedThenByLength) {
  using namespace std::string_literals;
  // Byte 0 occurs in some of these texts, so their literals carry the s suffix, which keeps the
  // full length. Without it "\0\x10" would turn into an empty string.
  struct Case {
    std::string left;
    std::string right;
    int expected_sign;
  };
  // clang-format off
  const Case cases[] = {
      {"", "", 0},
      {"Q", "", 1},
      {"", "Q", -1},
      {"Q", "Q", 0},
      {"q", "q", 0},
      {"Q", "q", -1},
      {"q", "Q", 1},
      {"\0\x10"s, "Q", -1},  // Alt+Q against "Q"
      {"\0\x10"s, "q", -1},  // Alt+Q against "q"
      {"\0\x10"s, "", 1},
      {"\0"s, "", 1},  // byte 0 counts like any other
      {"\0\x10"s, "\0\x10"s, 0},
      {"\xff", "a", 1},  // bytes are unsigned
      {"\x82", "\x7f", 1},
      {"ab", "b", -1},  // the first difference decides, not the length
      {"Q ", "Q", 1},   // a blank counts
      {"Q", "Q ", -1},
  };
  // clang-format on
  for (const Case& c : cases) {
    // PrintToString escapes control bytes, so a failing pair stays readable in the message.
    EXPECT_EQ(sign(compare_text(c.left, c.right)), c.expected_sign)
        << testing::PrintToString(c.left) << " against " << testing::PrintToString(c.right);
  }
}

TEST(PollKey, ReturnsTheEmptyTextAtOnceWhenNothingWaits) {
  ScriptedKeys keys;
  // The scripted key is a trap: a poll that waited would receive x instead of the empty text.
  keys.arrive_on_wait(KeyPress{'x', 0});  // would come only by waiting
  for (int i = 0; i < 5; ++i) EXPECT_EQ(poll_key(keys), "");
  EXPECT_EQ(keys.waits(), 0);
  // Five polls make five attempts to take a key, so the empty answer comes from asking the queue
  // each time.
  EXPECT_EQ(keys.takes(), 5);
}

TEST(PollKey, MakesTheKeyStringOfEachPress) {
  using namespace std::string_literals;
  struct Case {
    KeyPress key;
    std::string expected;
  };
  // clang-format off
  const Case cases[] = {
      {{'q', 0}, "q"},          {{'Q', 0}, "Q"},          {{13, 0}, "\r"},
      {{27, 0}, "\x1b"},        {{32, 0}, " "},           {{3, 0}, "\x03"},
      {{0x82, 0}, "\x82"},      {{0xff, 0}, "\xff"},      {{0, 59}, "\0;"s},
      {{0, 134}, "\0\x86"s},    {{0, 72}, "\0H"s},        {{0, 16}, "\0\x10"s},
  };
  // clang-format on
  for (const Case& c : cases) {
    // A new queue for each row keeps a key left over from one row out of the next.
    ScriptedKeys keys;
    keys.press(c.key);
    const std::string text = poll_key(keys);
    EXPECT_EQ(text, c.expected) << int(c.key.character) << "," << int(c.key.key_code);
    // The second poll must find nothing, which shows that the press was removed and not just
    // looked at.
    EXPECT_EQ(poll_key(keys), "");
  }
}

TEST(PollKey, ReturnsThreeTypedKeysInOrderThenTheEmptyText) {
  using namespace std::string_literals;
  ScriptedKeys keys;
  for (const KeyPress key : {KeyPress{'a', 0}, KeyPress{0, 80}, KeyPress{'Q', 0}}) keys.press(key);
  EXPECT_EQ(poll_key(keys), "a");
  // An extended key in the middle must arrive whole as two bytes, 0 and 80, and 80 is the letter
  // P.
  EXPECT_EQ(poll_key(keys), "\0P"s);
  EXPECT_EQ(poll_key(keys), "Q");
  EXPECT_EQ(poll_key(keys), "");
  EXPECT_EQ(keys.waits(), 0);
}

TEST(ReadKey, WaitsUntilAKeyIsThereAndReturnsItUnchanged) {
  ScriptedKeys keys;
  // The queue starts empty and the key appears only when read_key waits, so exactly one wait is
  // expected.
  keys.arrive_on_wait(KeyPress{0, 75});
  EXPECT_EQ(read_key(keys), (KeyPress{0, 75}));
  EXPECT_EQ(keys.waits(), 1);
  EXPECT_EQ(keys.remaining(), 0u);
}

TEST(ReadKey, TakesAWaitingKeyWithoutWaiting) {
  ScriptedKeys keys;
  keys.type("7\r");
  EXPECT_EQ(read_key(keys), (KeyPress{'7', 0}));
  EXPECT_EQ(read_key(keys), (KeyPress{13, 0}));
  // A key that is already there must be taken first; waiting before looking would raise this
  // count.
  EXPECT_EQ(keys.waits(), 0);
}

TEST(ReadKeyAndPollKey, ShareOneQueueAndDeliverEachPressOnce) {
  ScriptedKeys keys;
  keys.type("123");
  EXPECT_EQ(poll_key(keys), "1");
  // Mixing both functions shows that neither keeps a private buffer: the read continues where the
  // poll stopped, and the next poll gets the 3.
  EXPECT_EQ(read_key(keys), (KeyPress{'2', 0}));
  EXPECT_EQ(poll_key(keys), "3");
  EXPECT_EQ(poll_key(keys), "");
}

}  // namespace
}  // namespace console
