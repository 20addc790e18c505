// Keys typed before raw input: the bytes the terminal queued under its
// earlier modes, read back as the keys that were typed.

#include "console/keys/typed_ahead.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace console {
namespace {

constexpr std::uint8_t kCr = '\r';
constexpr std::uint8_t kLf = '\n';

// What a terminal queues for a typed byte under the input flags, as termios
// defines them: IGNCR drops CR, else ICRNL turns it into LF; INLCR turns LF
// into CR.
std::optional<std::uint8_t> queued_for(std::uint8_t typed, tcflag_t flags) {
  if (typed == kCr) {
    if (flags & IGNCR) return std::nullopt;
    if (flags & ICRNL) return kLf;
  }
  if (typed == kLf && (flags & INLCR)) return kCr;
  return typed;
}

// Every combination of the three flags that translate line ends.
std::vector<tcflag_t> flag_combinations() {
  std::vector<tcflag_t> all;
  for (int bits = 0; bits < 8; ++bits) {
    all.push_back(((bits & 1) ? ICRNL : 0) | ((bits & 2) ? INLCR : 0) | ((bits & 4) ? IGNCR : 0));
  }
  return all;
}

TEST(TypedAhead, AnEnterQueuedUnderAnyModesIsReadAsEnter) {
  for (const tcflag_t flags : flag_combinations()) {
    SCOPED_TRACE(testing::Message() << "c_iflag 0" << std::oct << flags);
    if (const std::optional<std::uint8_t> queued = queued_for(kCr, flags)) {
      EXPECT_EQ(byte_as_typed(*queued, flags), kCr);
    }
  }
}

TEST(TypedAhead, ACtrlJIsReadBackWhereTheModesKeepItApartFromEnter) {
  for (const tcflag_t flags : flag_combinations()) {
    SCOPED_TRACE(testing::Message() << "c_iflag 0" << std::oct << flags);
    const std::optional<std::uint8_t> enter = queued_for(kCr, flags);
    const std::uint8_t ctrl_j = *queued_for(kLf, flags);
    if (enter && *enter != ctrl_j) {
      EXPECT_EQ(byte_as_typed(ctrl_j, flags), kLf);
    }
  }
}

TEST(TypedAhead, ALineFeedIsEnterWhereTheModesDropTheCarriageReturn) {
  // A terminal that sends CR LF for Enter leaves only the LF under IGNCR.
  EXPECT_EQ(byte_as_typed(kLf, IGNCR), kCr);
  EXPECT_EQ(byte_as_typed(kLf, IGNCR | ICRNL), kCr);
  // Without a translation a line feed stays Ctrl+J.
  EXPECT_EQ(byte_as_typed(kLf, 0), kLf);
  EXPECT_EQ(byte_as_typed(kLf, IXON | BRKINT | IUTF8), kLf);
}

TEST(TypedAhead, EveryOtherByteIsQueuedAsTyped) {
  for (const tcflag_t flags : flag_combinations()) {
    for (int byte = 0; byte <= 255; ++byte) {
      if (byte == kCr || byte == kLf) continue;
      const auto b = static_cast<std::uint8_t>(byte);
      EXPECT_EQ(byte_as_typed(b, flags | ISTRIP | IXON), b) << "byte " << byte;
    }
  }
}

TEST(TypedAhead, TranslatesOnlyTheBytesQueuedBeforeRawInput) {
  TypedAhead typed_ahead(ICRNL, 2);
  std::string read;
  for (const char byte : std::string("7\n\n\r")) {
    read += static_cast<char>(typed_ahead.as_typed(static_cast<std::uint8_t>(byte)));
  }
  EXPECT_EQ(read, "7\r\n\r");
  EXPECT_EQ(typed_ahead.bytes_left(), 0u);

  TypedAhead nothing_queued;
  EXPECT_EQ(nothing_queued.as_typed(kLf), kLf);
}

}  // namespace
}  // namespace console
