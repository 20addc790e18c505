// The key decoder: terminal bytes in, key strings out.

#include "console/keys/key_decoder.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace console {
namespace {

using Keys = std::vector<std::string>;

// The key string of an extended key: byte 0, then its code.
std::string ext(int code) { return std::string{'\0', static_cast<char>(code)}; }

// A press carries its value in one of two fields, and a character of 0 marks an extended key.
// KeyPress{13, 0} becomes the one-byte text "\r", while KeyPress{0, 72} becomes two bytes, 0 and
// then 72. The second form keeps Up apart from the letter H, whose character code is also 72.
std::string key_string(const KeyPress& key) {
  // The cast keeps one byte, so a code page character such as 0x82 stays a single byte of text
  // even where char is signed.
  if (key.character != 0) return std::string(1, static_cast<char>(key.character));
  return ext(key.key_code);
}

// Feeds every byte, then settles as the keyboard does after the Esc pause,
// and returns the key strings in the order delivered.
Keys decode(std::string_view bytes) {
  // A new decoder for each call means that no case inherits a half-read sequence from the one
  // before it.
  KeyDecoder decoder;
  Keys keys;
  // The decoder writes its keys through this variable, so it is read only after a call has
  // reported a key. At other times it may still hold an older press.
  KeyPress key;
  for (const char byte : bytes) {
    // One byte can complete two keys. In ESC [ followed by Enter, the Enter shows that ESC [ was
    // Alt+[, so both ext(26) and "\r" must come out. The key from feed is stored first and the
    // ready keys are drained before the next byte goes in, because the tests compare the order
    // too.
    if (decoder.feed(static_cast<std::uint8_t>(byte), key) == KeyDecoder::Result::kKey) {
      keys.push_back(key_string(key));
    }
    while (decoder.take_ready(key)) keys.push_back(key_string(key));
  }
  // Settling decides what the held bytes mean when no more will come: ESC becomes the Esc key, ESC
  // O becomes Alt+O, and a half-read ESC [1;5 becomes no key. It must wait until the last byte is
  // in. Settling inside the loop would turn the ESC of ESC [A into a key before its [ arrived.
  if (decoder.settle(key)) keys.push_back(key_string(key));
  // This has to be an EXPECT, since an ASSERT returns without a value and does not compile in a
  // function that returns one. A failure is recorded against the running test and the keys are
  // still returned.
  EXPECT_FALSE(decoder.pending());
  return keys;
}

// One row of the table: an input and the complete list of keys it must give. An empty list is a
// real expectation, meaning that the bytes are consumed and nothing is typed.
struct DecodeCase {
  const char* name;
  // A std::string holds byte 0 like any other byte, which the Ctrl+@ row needs; a plain C string
  // would end there.
  std::string bytes;
  // The comparison covers order and count, so an extra key fails a row just as a missing one does.
  Keys keys;
};

// Every case: the bytes a terminal sends and the keys the PC keyboard would
// have delivered.
std::vector<DecodeCase> decode_cases() {
  const std::string esc = "\x1b";
  return {
      // Characters and control keys.
      {"letter", "q", {"q"}},
      {"capital letter", "Q", {"Q"}},
      {"digit and punctuation", "7.", {"7", "."}},
      {"space", " ", {" "}},
      {"tilde", "~", {"~"}},
      {"Ctrl+A", "\x01", {"\x01"}},
      {"Ctrl+C", "\x03", {"\x03"}},
      {"Ctrl+Z", "\x1a", {"\x1a"}},
      {"Backspace as DEL", "\x7f", {"\x08"}},
      {"Backspace as Ctrl+H", "\x08", {"\x08"}},
      {"Enter", "\r", {"\r"}},
      {"Ctrl+J", "\n", {"\n"}},
      {"Tab", "\t", {"\t"}},
      {"Ctrl+@", std::string(1, '\0'), {ext(3)}},

      // UTF-8 characters of code page 437, and others.
      {"e acute", "\xc3\xa9", {"\x82"}},
      {"C cedilla", "\xc3\x87", {"\x80"}},
      {"box vertical", "\xe2\x94\x82", {"\xb3"}},
      {"full block", "\xe2\x96\x88", {"\xdb"}},
      {"alpha", "\xce\xb1", {"\xe0"}},
      {"no-break space", "\xc2\xa0", {"\xff"}},
      {"euro sign, not in the code page", "\xe2\x82\xac", {}},
      {"emoji, not in the code page", "\xf0\x9f\x98\x80", {}},
      {"smiley, typed only as a control byte", "\xe2\x98\xba", {}},
      {"broken character, then a letter",
       "\xc3"
       "a",
       {"a"}},
      {"broken character, then a character", "\xc3\xc3\xa9", {"\x82"}},
      {"stray continuation byte", "\x80", {}},
      {"overlong two-byte form", "\xc0\xaf", {}},
      {"overlong three-byte form", "\xe0\x80\xaf", {}},
      {"overlong three-byte form of e acute", "\xe0\x83\xa9", {}},
      {"overlong four-byte form of e acute", "\xf0\x80\x83\xa9", {}},
      {"overlong four-byte form of box vertical", "\xf0\x82\x94\x82", {}},
      {"surrogate", "\xed\xa0\x80", {}},
      {"byte UTF-8 never uses", "\xff", {}},
      {"character cut short at the end", "\xe2\x94", {}},

      // F1 to F12: xterm, VTE, tmux and screen.
      {"F1 xterm", esc + "OP", {ext(59)}},
      {"F2 xterm", esc + "OQ", {ext(60)}},
      {"F3 xterm", esc + "OR", {ext(61)}},
      {"F4 xterm", esc + "OS", {ext(62)}},
      {"F5", esc + "[15~", {ext(63)}},
      {"F6", esc + "[17~", {ext(64)}},
      {"F7", esc + "[18~", {ext(65)}},
      {"F8", esc + "[19~", {ext(66)}},
      {"F9", esc + "[20~", {ext(67)}},
      {"F10", esc + "[21~", {ext(68)}},
      {"F11", esc + "[23~", {ext(133)}},
      {"F12", esc + "[24~", {ext(134)}},
      {"F1 CSI form", esc + "[P", {ext(59)}},
      // rxvt and PuTTY.
      {"F1 rxvt", esc + "[11~", {ext(59)}},
      {"F2 rxvt", esc + "[12~", {ext(60)}},
      {"F3 rxvt", esc + "[13~", {ext(61)}},
      {"F4 rxvt", esc + "[14~", {ext(62)}},
      // The Linux console.
      {"F1 Linux console", esc + "[[A", {ext(59)}},
      {"F2 Linux console", esc + "[[B", {ext(60)}},
      {"F3 Linux console", esc + "[[C", {ext(61)}},
      {"F4 Linux console", esc + "[[D", {ext(62)}},
      {"F5 Linux console", esc + "[[E", {ext(63)}},

      // Modified function keys.
      {"Shift+F1 xterm", esc + "[1;2P", {ext(84)}},
      {"Alt+F1 xterm", esc + "[1;3P", {ext(104)}},
      {"Ctrl+F1 xterm", esc + "[1;5P", {ext(94)}},
      {"Shift+F4 xterm", esc + "[1;2S", {ext(87)}},
      {"Shift+F1 older xterm", esc + "O2P", {ext(84)}},
      {"Ctrl+F2 older xterm", esc + "O5Q", {ext(95)}},
      {"Shift+F5", esc + "[15;2~", {ext(88)}},
      {"Ctrl+F5", esc + "[15;5~", {ext(98)}},
      {"Alt+F5", esc + "[15;3~", {ext(108)}},
      {"Shift+F10", esc + "[21;2~", {ext(93)}},
      {"Ctrl+F10", esc + "[21;5~", {ext(103)}},
      {"Alt+F10", esc + "[21;3~", {ext(113)}},
      {"Shift+F11", esc + "[23;2~", {ext(135)}},
      {"Shift+F12", esc + "[24;2~", {ext(136)}},
      {"Ctrl+F11", esc + "[23;5~", {ext(137)}},
      {"Ctrl+F12", esc + "[24;5~", {ext(138)}},
      {"Alt+F11", esc + "[23;3~", {ext(139)}},
      {"Alt+F12", esc + "[24;3~", {ext(140)}},
      {"Shift+F3 rxvt (F13)", esc + "[25~", {ext(86)}},
      {"Shift+F10 rxvt (F20)", esc + "[34~", {ext(93)}},
      {"Shift+F11 rxvt", esc + "[23$", {ext(135)}},
      {"Shift+F12 rxvt", esc + "[24$", {ext(136)}},
      {"Ctrl+F1 rxvt", esc + "[11^", {ext(94)}},
      {"Ctrl+F12 rxvt", esc + "[24^", {ext(138)}},
      {"Alt+F1 rxvt", esc + esc + "[11~", {ext(104)}},
      {"Alt+F1 xterm without modifier parameter", esc + esc + "OP", {ext(104)}},
      {"Alt+F2 Linux console", esc + esc + "[[B", {ext(105)}},

      // Cursor and editing keys, CSI and SS3 (application cursor) forms.
      {"Up", esc + "[A", {ext(72)}},
      {"Down", esc + "[B", {ext(80)}},
      {"Right", esc + "[C", {ext(77)}},
      {"Left", esc + "[D", {ext(75)}},
      {"Up application mode", esc + "OA", {ext(72)}},
      {"Down application mode", esc + "OB", {ext(80)}},
      {"Right application mode", esc + "OC", {ext(77)}},
      {"Left application mode", esc + "OD", {ext(75)}},
      {"Home xterm", esc + "[H", {ext(71)}},
      {"End xterm", esc + "[F", {ext(79)}},
      {"Home application mode", esc + "OH", {ext(71)}},
      {"End application mode", esc + "OF", {ext(79)}},
      {"Home Linux console, screen, tmux", esc + "[1~", {ext(71)}},
      {"End Linux console, screen, tmux", esc + "[4~", {ext(79)}},
      {"Home rxvt", esc + "[7~", {ext(71)}},
      {"End rxvt", esc + "[8~", {ext(79)}},
      {"Insert", esc + "[2~", {ext(82)}},
      {"Delete", esc + "[3~", {ext(83)}},
      {"Page Up", esc + "[5~", {ext(73)}},
      {"Page Down", esc + "[6~", {ext(81)}},
      {"Shift+Tab", esc + "[Z", {ext(15)}},

      // Modified cursor and editing keys.
      {"Ctrl+Left", esc + "[1;5D", {ext(115)}},
      {"Ctrl+Right", esc + "[1;5C", {ext(116)}},
      {"Ctrl+End", esc + "[1;5F", {ext(117)}},
      {"Ctrl+Page Down", esc + "[6;5~", {ext(118)}},
      {"Ctrl+Home", esc + "[1;5H", {ext(119)}},
      {"Ctrl+Page Up", esc + "[5;5~", {ext(132)}},
      {"Ctrl+Up", esc + "[1;5A", {ext(141)}},
      {"Ctrl+Down", esc + "[1;5B", {ext(145)}},
      {"Ctrl+Insert", esc + "[2;5~", {ext(146)}},
      {"Ctrl+Delete", esc + "[3;5~", {ext(147)}},
      {"Alt+Home", esc + "[1;3H", {ext(151)}},
      {"Alt+Up", esc + "[1;3A", {ext(152)}},
      {"Alt+Page Up", esc + "[5;3~", {ext(153)}},
      {"Alt+Left", esc + "[1;3D", {ext(155)}},
      {"Alt+Right", esc + "[1;3C", {ext(157)}},
      {"Alt+End", esc + "[1;3F", {ext(159)}},
      {"Alt+Down", esc + "[1;3B", {ext(160)}},
      {"Alt+Page Down", esc + "[6;3~", {ext(161)}},
      {"Alt+Insert", esc + "[2;3~", {ext(162)}},
      {"Alt+Delete", esc + "[3;3~", {ext(163)}},
      {"Shift+Up gives Up", esc + "[1;2A", {ext(72)}},
      {"Shift+Down gives Down", esc + "[1;2B", {ext(80)}},
      {"Shift+Right gives Right", esc + "[1;2C", {ext(77)}},
      {"Shift+Left gives Left", esc + "[1;2D", {ext(75)}},
      {"Shift+Home gives Home", esc + "[1;2H", {ext(71)}},
      {"Shift+End gives End", esc + "[1;2F", {ext(79)}},
      {"Shift+Page Up gives Page Up", esc + "[5;2~", {ext(73)}},
      {"Shift+Page Down gives Page Down", esc + "[6;2~", {ext(81)}},
      {"Shift+Insert gives Insert", esc + "[2;2~", {ext(82)}},
      {"Shift+Delete gives Delete", esc + "[3;2~", {ext(83)}},
      {"Shift+Alt+Left is Alt+Left", esc + "[1;4D", {ext(155)}},
      {"Shift+Ctrl+Left is Ctrl+Left", esc + "[1;6D", {ext(115)}},
      {"Ctrl+Alt+Delete is Alt+Delete", esc + "[3;7~", {ext(163)}},
      {"Shift+Ctrl+Alt+Up is Alt+Up", esc + "[1;8A", {ext(152)}},
      {"Meta+Up is Alt+Up", esc + "[1;9A", {ext(152)}},
      // A sub-parameter after the modifier (the event type of a press) is ignored.
      {"Ctrl+Up with a sub-parameter", esc + "[1;5:1A", {ext(141)}},
      {"Ctrl+Delete with a sub-parameter", esc + "[3;5:1~", {ext(147)}},
      {"Shift+Up rxvt", esc + "[a", {ext(72)}},
      {"Shift+Left rxvt", esc + "[d", {ext(75)}},
      {"Ctrl+Up rxvt", esc + "Oa", {ext(141)}},
      {"Ctrl+Down rxvt", esc + "Ob", {ext(145)}},
      {"Ctrl+Right rxvt", esc + "Oc", {ext(116)}},
      {"Ctrl+Left rxvt", esc + "Od", {ext(115)}},
      {"Ctrl+Home rxvt", esc + "[7^", {ext(119)}},
      {"Ctrl+End rxvt", esc + "[8^", {ext(117)}},
      {"Shift+Insert rxvt", esc + "[2$", {ext(82)}},
      {"Ctrl+Delete rxvt", esc + "[3^", {ext(147)}},
      {"Ctrl+Shift+Page Up rxvt", esc + "[5@", {ext(132)}},
      {"Alt+Up rxvt", esc + esc + "[A", {ext(152)}},
      {"Alt+Page Up rxvt", esc + esc + "[5~", {ext(153)}},

      // The keypad in application mode.
      {"keypad Enter", esc + "OM", {"\r"}},
      {"keypad 0", esc + "Op", {"0"}},
      {"keypad 9", esc + "Oy", {"9"}},
      {"keypad +", esc + "Ok", {"+"}},
      {"keypad .", esc + "On", {"."}},

      // Alt with a character key: ESC, then the key.
      {"Alt+q", esc + "q", {ext(16)}},
      {"Alt+Q", esc + "Q", {ext(16)}},
      {"Alt+Backspace", esc + "\x7f", {ext(14)}},
      {"Alt+Backspace as Ctrl+H", esc + "\x08", {ext(14)}},
      {"Alt+Enter", esc + "\r", {ext(28)}},
      {"Alt+Esc", esc + esc, {ext(1)}},
      {"Alt+[", esc + "[", {ext(26)}},
      {"Alt+O", esc + "O", {ext(24)}},
      {"Alt+]", esc + "]", {ext(27)}},
      {"Alt+;", esc + ";", {ext(39)}},
      {"Alt+'", esc + "'", {ext(40)}},
      {"Alt+`", esc + "`", {ext(41)}},
      {"Alt+backslash", esc + "\\", {ext(43)}},
      {"Alt+,", esc + ",", {ext(51)}},
      {"Alt+.", esc + ".", {ext(52)}},
      {"Alt+/", esc + "/", {ext(53)}},
      {"Alt+- and Alt+=", esc + "-" + esc + "=", {ext(130), ext(131)}},
      {"Alt with a key without an Alt code gives the key", esc + "!", {"!"}},
      {"Alt with a character above 127 gives the character", esc + "\xc3\xa9", {"\x82"}},
      {"Alt+Esc, then a letter", esc + esc + "x", {ext(1), "x"}},
      {"Alt+Esc, then Up", esc + esc + esc + "[A", {ext(1), ext(72)}},

      // xterm's modifyOtherKeys and the CSI u form.
      {"Alt+q as CSI u", esc + "[113;3u", {ext(16)}},
      {"Alt+Q as CSI u", esc + "[81;4u", {ext(16)}},
      {"Ctrl+a as CSI u", esc + "[97;5u", {"\x01"}},
      {"Shift+a as CSI u", esc + "[97;2u", {"A"}},
      {"Shift+Tab as CSI u", esc + "[9;2u", {ext(15)}},
      {"Alt+Enter as CSI u", esc + "[13;3u", {ext(28)}},
      {"Backspace as CSI u", esc + "[127u", {"\x08"}},
      {"e acute as CSI u", esc + "[233u", {"\x82"}},
      {"euro sign as CSI u", esc + "[8364u", {}},
      {"Alt+q as modifyOtherKeys", esc + "[27;3;113~", {ext(16)}},
      {"Ctrl+Enter as modifyOtherKeys", esc + "[27;5;13~", {"\r"}},

      // The lone Esc and the sequences that are no key.
      {"lone Esc", esc, {"\x1b"}},
      {"Esc then a broken sequence at the end", esc + "[1;5", {}},
      {"keypad centre", esc + "[E", {}},
      {"unknown number", esc + "[99~", {}},
      {"unknown number, then a letter", esc + "[99~a", {"a"}},
      {"unknown letter", esc + "[1;5Y", {}},
      {"unknown Linux console letter", esc + "[[Z", {}},
      {"bracketed paste marks", esc + "[200~x" + esc + "[201~", {"x"}},
      {"SGR mouse report", esc + "[<0;12;7M" + "k", {"k"}},
      {"device attributes report", esc + "[?1;2c" + "k", {"k"}},
      {"focus report with intermediate byte", esc + "[ A" + "k", {"k"}},
      {"too many parameters", esc + "[1;2;3;4;5A" + "k", {"k"}},
      {"over-long sequence", esc + "[" + std::string(100, '1') + "~" + "k", {"k"}},
      {"over-long sequence with intermediates", esc + "[" + std::string(60, ' ') + "~k", {"k"}},
      {"huge parameter", esc + "[99999999999999999999A" + "k", {"k"}},
      {"sequence broken by Enter", esc + "[1;5\r", {"\r"}},
      {"sequence broken by a new sequence", esc + "[1;" + esc + "[B", {ext(80)}},
      {"Alt+[ then Enter", esc + "[\r", {ext(26), "\r"}},
      {"Alt+O then Esc", esc + "O" + esc, {ext(24), "\x1b"}},
      {"Alt+O then space", esc + "O ", {ext(24), " "}},

      // Strings a terminal sends (OSC, DCS, SOS, PM, APC), ended by BEL or ST
      // (ESC backslash): one event that is no key.
      {"OSC colour reply, BEL", esc + "]11;rgb:0000/0000/0000\x07k", {"k"}},
      {"OSC colour reply, ST", esc + "]10;rgb:ffff/ffff/ffff" + esc + "\\k", {"k"}},
      {"DCS status reply, ST", esc + "P1$r0m" + esc + "\\k", {"k"}},
      {"DCS version reply, BEL", esc + "P>|xterm(390)\x07k", {"k"}},
      {"SOS, ST", esc + "Xabc" + esc + "\\k", {"k"}},
      {"SOS, BEL", esc + "Xabc\x07k", {"k"}},
      {"PM, ST", esc + "^abc" + esc + "\\k", {"k"}},
      {"PM, BEL", esc + "^abc\x07k", {"k"}},
      {"APC graphics reply, ST", esc + "_Gi=1;OK" + esc + "\\k", {"k"}},
      {"APC, BEL", esc + "_abc\x07k", {"k"}},
      {"empty OSC", esc + "]\x07k", {"k"}},
      {"string with control, UTF-8 and C1-valued bytes",
       esc + "]2;\r\t\x01\xc2\x9c\x9d\xff\x07k",
       {"k"}},
      {"string over the longest counted",
       esc + "]2;" + std::string(KeyDecoder::kMaxStringLength + 100, 'x') + "\x07k",
       {"k"}},
      {"keys before and after a string", "7" + esc + "]11;rgb:0000/0000/0000\x07\r", {"7", "\r"}},
      {"string after Alt+Esc", esc + esc + "]11;rgb:0000/0000/0000\x07k", {ext(1), "k"}},
      {"string cut off by a key sequence", esc + "]11;rgb:00" + esc + "[A", {ext(72)}},
      {"string cut off by Alt+q", esc + "P1$r" + esc + "q", {ext(16)}},
      {"over-long string cut off by a key sequence",
       esc + "_" + std::string(2 * KeyDecoder::kMaxStringLength, 'y') + esc + "[B",
       {ext(80)}},
      {"string aborted by CAN", esc + "]11;rgb\x18k", {"k"}},
      {"string aborted by SUB", esc + "P1$r\x1ak", {"k"}},
      {"string cut short at the pause", esc + "]11;rgb:00", {}},
      {"string cut short at the pause after an ESC", esc + "]11;rgb:00" + esc, {"\x1b"}},
      // A string introducer with nothing after it is the Alt key it was typed as.
      {"Alt+P at the pause", esc + "P", {ext(25)}},
      {"Alt+X at the pause", esc + "X", {ext(45)}},
      {"Alt+^ gives ^ at the pause", esc + "^", {"^"}},
      {"Alt+_ gives _ at the pause", esc + "_", {"_"}},
      {"Alt+] then Up", esc + "]" + esc + "[A", {ext(27), ext(72)}},
      {"Alt+] then Esc", esc + "]" + esc, {ext(27), "\x1b"}},
      {"Alt+Esc then ] at the pause", esc + esc + "]", {ext(1), "]"}},
      {"Alt+P with keys after it opens a string", esc + "P12\r", {}},
      {"Alt+p in lower case opens no string", esc + "p12", {ext(25), "1", "2"}},
      // The 8-bit introducers and ST are UTF-8 continuation bytes, read as such.
      {"0x9D alone is no OSC",
       "\x9d"
       "0;t",
       {"0", ";", "t"}},
      {"U with diaeresis ends in 0x9C", "\xc3\x9c", {"\x9a"}},
      {"double box corner ends in 0x9D", "\xe2\x95\x9d", {"\xbc"}},
      {"N with tilde ends in 0x91", "\xc3\x91", {"\xa5"}},

      // Mouse and focus reports: no key.
      {"X10 mouse press", esc + "[M !!k", {"k"}},
      {"X10 mouse with control bytes", esc + "[M\x1b\r\x03k", {"k"}},
      {"X10 mouse with high bytes", esc + "[M\xc3\xa9\xffk", {"k"}},
      {"X10 mouse with button byte q", esc + "[Mq!!", {}},
      {"X10 mouse between keys", "7" + esc + "[M#\x7f\x80\r", {"7", "\r"}},
      {"X10 mouse cut short at the pause", esc + "[M !", {}},
      {"M with parameters is no mouse report", esc + "[1;5Mk", {"k"}},
      {"SGR mouse release", esc + "[<0;12;7mk", {"k"}},
      {"urxvt mouse report", esc + "[32;12;7Mk", {"k"}},
      {"focus in", esc + "[Ik", {"k"}},
      {"focus out", esc + "[Ok", {"k"}},

      // Mouse reports in the UTF-8 form (mode 1005): a column or row past 95
      // is a two-byte character, read whole; the button byte is raw.
      {"UTF-8 mouse, far column", esc + "[M \xc3\xa8%k", {"k"}},
      {"UTF-8 mouse, far row", esc + "[M %\xc3\xa8k", {"k"}},
      {"UTF-8 mouse, both far", esc + "[M#\xdf\xbf\xc2\x80k", {"k"}},
      {"UTF-8 mouse, then a character", esc + "[M \xc3\xa8%\xc3\xa9", {"\x82"}},
      {"UTF-8 mouse cut short at the pause", esc + "[M \xc3", {}},
      {"raw lead byte as a column", esc + "[M \xc3%k", {"k"}},
      {"raw lead byte as the row", esc + "[M !\xc3k", {"k"}},
      {"raw lead byte as the row, then a character", esc + "[M !\xc3\xc3\xa9", {"\x82"}},
      {"raw lead byte as the row at the pause", esc + "[M !\xc3", {}},

      // Reports are read to their final byte by ECMA-48's rules (parameter
      // bytes, intermediate bytes such as "$", the final byte): no key.
      {"mode report (DECRPM), private mode", esc + "[?2004;2$yk", {"k"}},
      {"mode report (DECRPM), ANSI mode", esc + "[2004;2$yk", {"k"}},
      {"mode report of a mode numbered as a key", esc + "[4;2$yk", {"k"}},
      {"mode report of a private mode numbered as a key", esc + "[?2;1$yk", {"k"}},
      {"one unknown parameter before $", esc + "[99$yk", {"k"}},
      {"$ after no parameter", esc + "[$yk", {"k"}},
      {"$ after a sub-parameter", esc + "[2:1$yk", {"k"}},
      {"two intermediate bytes", esc + "[1;2$ yk", {"k"}},
      {"cursor style report with a space", esc + "[2 qk", {"k"}},
      {"parameter byte after an intermediate", esc + "[1 2yk", {"k"}},
      {"rxvt's Shift suffix ends its key", esc + "[3$y", {ext(83), "y"}},
      {"rxvt's Shift+F12, then a key", esc + "[24$k", {ext(136), "k"}},
      {"rxvt's Alt+Shift+Insert", esc + esc + "[2$", {ext(162)}},
      {"cursor position report", esc + "[12;40Rk", {"k"}},
      {"cursor position report on row 2", esc + "[2;1Rk", {"k"}},
      {"cursor position report at the bottom corner", esc + "[24;80R", {}},
      {"extended cursor position report", esc + "[?12;40;1Rk", {"k"}},
      {"F3 as CSI R", esc + "[R", {ext(61)}},
      {"Shift+F3 as CSI 1;2 R", esc + "[1;2R", {ext(86)}},
      {"Ctrl+F3 as CSI 1;5 R", esc + "[1;5R", {ext(96)}},
      {"Ctrl+F3 with the 1 left out", esc + "[;5R", {ext(96)}},
      {"Alt+F3 as CSI 1;3 R", esc + "[1;3R", {ext(106)}},
      {"status report", esc + "[0nk", {"k"}},
      {"window size report", esc + "[8;25;80tk", {"k"}},

      // A sequence or string whose rest never comes is dropped, never typed.
      {"control sequence cut after its parameters", "7" + esc + "[12;40", {"7"}},
      {"DCS cut short at the pause", "7" + esc + "P1$r0", {"7"}},
      {"character cut short after a report", esc + "[0n\xc3", {}},
  };
}

// Many rows put a plain "k" after a report that is no key. It checks where the report ends: a
// decoder that stops one byte early types a stray character before the k, and one that reads a
// byte too many swallows the k.
TEST(KeyDecoder, DecodesTheTableOfSequences) {
  for (const DecodeCase& c : decode_cases()) {
    // The row's name is printed on failure, since the raw bytes alone are hard to recognise.
    // EXPECT lets the remaining rows run after a mismatch.
    EXPECT_EQ(decode(c.bytes), c.keys) << c.name;
  }
}

// Codes run on without a gap inside a row of letters but jump between rows, so each row needs its
// own starting number. The three rows cover 16 to 25, 30 to 38 and 44 to 50, which is 26 letters
// in all.
TEST(KeyDecoder, AltWithEveryLetterGivesItsPcCodeInEitherCase) {
  // The PC's Alt codes follow the rows of the keyboard.
  struct Row {
    // Letters are in lower case and in keyboard order, left to right, because the position in this
    // text is added to the first code.
    const char* letters;
    // This is the code of the leftmost letter. For example, d stands at index 2 of the second row,
    // so Alt+d is 30 + 2 = 32.
    int first_code;
  };
  for (const Row row : {Row{"qwertyuiop", 16}, Row{"asdfghjkl", 30}, Row{"zxcvbnm", 44}}) {
    // The loop ends at the literal's terminating zero, so the row needs no separate length.
    for (int i = 0; row.letters[i] != '\0'; ++i) {
      const char lower = row.letters[i];
      // In ASCII both cases lie at a fixed distance: for q this is 113 - 97 + 65 = 81, which is Q.
      // The arithmetic is done in int, hence the cast back.
      const char upper = static_cast<char>(lower - 'a' + 'A');
      // The ESC must be a std::string before the letter is added; adding a char to a bare literal
      // would move a pointer instead of joining text.
      EXPECT_EQ(decode(std::string("\x1b") + lower), Keys{ext(row.first_code + i)})
          << "Alt+" << lower;
      // Upper case is the harder half, because ESC O, ESC P and ESC X also open longer sequences.
      // With nothing after them they stay held until decode settles, and then have to give 24, 25
      // and 45, the same codes as their lower-case letters.
      EXPECT_EQ(decode(std::string("\x1b") + upper), Keys{ext(row.first_code + i)})
          << "Alt+" << upper;
    }
  }
}

TEST(KeyDecoder, AltWithTheDigitRowGivesItsPcCode) {
  // The order is that of the keys, with 0 last, so the index gives the code: 1 is 120 + 0 and 0 is
  // 120 + 9 = 129. Sorting the digits by value would shift them all.
  const std::string digits = "1234567890";
  for (std::size_t i = 0; i < digits.size(); ++i) {
    EXPECT_EQ(decode(std::string("\x1b") + digits[i]), Keys{ext(120 + static_cast<int>(i))})
        << "Alt+" << digits[i];
  }
}

// Bounds are 32, the space, and 126, the tilde. Byte 127 is left out because it decodes to
// Backspace, character 8, and bytes below 32 are control keys with table rows of their own.
TEST(KeyDecoder, EveryPrintableByteIsItself) {
  for (int byte = 32; byte <= 126; ++byte) {
    // A separate decode for each byte shows that no printable byte alone is held back as the start
    // of something longer.
    EXPECT_EQ(decode(std::string(1, static_cast<char>(byte))),
              Keys{std::string(1, static_cast<char>(byte))});
  }
}

// This drives feed directly, because decode settles at its end and hides what the decoder reports
// between two bytes.
TEST(KeyDecoder, ASequenceSplitAcrossFeedsWaitsForItsRest) {
  KeyDecoder decoder;
  KeyPress key;
  EXPECT_EQ(decoder.feed(0x1b, key), KeyDecoder::Result::kNeedMore);
  EXPECT_TRUE(decoder.pending());
  // ESC O could already be Alt+O, yet it must be held, as the next byte may turn it into a cursor
  // or function key. Only settling or a byte that does not fit decides for Alt+O.
  EXPECT_EQ(decoder.feed('O', key), KeyDecoder::Result::kNeedMore);
  EXPECT_TRUE(decoder.pending());
  // ... the rest arrives later.
  ASSERT_EQ(decoder.feed('C', key), KeyDecoder::Result::kKey);
  // The final C makes this Right, an extended key: character 0 and code 77. Neither Alt+O nor a
  // capital C may appear.
  EXPECT_EQ(key, (KeyPress{0, 77}));
  // The final byte ends the sequence by itself, so no settling is needed before the next key.
  EXPECT_FALSE(decoder.pending());
}

TEST(KeyDecoder, ALoneEscSettledByThePauseIsTheEscKey) {
  KeyDecoder decoder;
  KeyPress key;
  EXPECT_FALSE(decoder.settle(key));  // nothing held, nothing to settle
  // An ESC cannot be reported at once, since the same byte starts the arrow keys and the Alt
  // combinations.
  EXPECT_EQ(decoder.feed(0x1b, key), KeyDecoder::Result::kNeedMore);
  // ASSERT stops the test here if no key comes, because the comparison after it would read a press
  // that was not written.
  ASSERT_TRUE(decoder.settle(key));
  EXPECT_EQ(key, (KeyPress{27, 0}));
  // Settling must also forget the ESC. If it stayed held, the q fed next would come out as Alt+q,
  // code 16.
  EXPECT_FALSE(decoder.pending());
  // The next byte is a key of its own, not Alt with it.
  ASSERT_EQ(decoder.feed('q', key), KeyDecoder::Result::kKey);
  EXPECT_EQ(key, (KeyPress{'q', 0}));
}

TEST(KeyDecoder, EscEscIsAltEscWhenSettled) {
  KeyDecoder decoder;
  KeyPress key;
  EXPECT_EQ(decoder.feed(0x1b, key), KeyDecoder::Result::kNeedMore);
  // Two ESC bytes are still not final: with [A after them they are Alt+Up, and with another ESC
  // they are Alt+Esc followed by something new.
  EXPECT_EQ(decoder.feed(0x1b, key), KeyDecoder::Result::kNeedMore);
  ASSERT_TRUE(decoder.settle(key));
  // Alt+Esc is extended code 1. Two separate Esc keys, or character 27, would be wrong here.
  EXPECT_EQ(key, (KeyPress{0, 1}));
}

TEST(KeyDecoder, AnUnknownSequenceIsConsumedAndTheNextKeyDecodes) {
  KeyDecoder decoder;
  KeyPress key;
  // The sequence is well formed but the number 99 belongs to no key, so the decoder finds this out
  // only at the final byte.
  const std::string unknown = "\x1b[99;5~";
  // Writing i + 1 < size stops one byte short, leaving the ~ to be fed by itself below with a
  // different expected result.
  for (std::size_t i = 0; i + 1 < unknown.size(); ++i) {
    EXPECT_EQ(decoder.feed(static_cast<std::uint8_t>(unknown[i]), key),
              KeyDecoder::Result::kNeedMore);
  }
  // kNothing differs from kNeedMore: the sequence is finished and simply has no key. A caller that
  // took the two for the same would go on waiting for a rest that is not coming.
  EXPECT_EQ(decoder.feed('~', key), KeyDecoder::Result::kNothing);
  EXPECT_FALSE(decoder.pending());
  // Nothing may be queued either; otherwise the 99;5 could later appear as typed characters.
  EXPECT_FALSE(decoder.has_ready());
  // Up follows with no settling in between, which shows that the final byte alone brought the
  // decoder back to its starting state.
  EXPECT_EQ(decoder.feed(0x1b, key), KeyDecoder::Result::kNeedMore);
  EXPECT_EQ(decoder.feed('[', key), KeyDecoder::Result::kNeedMore);
  ASSERT_EQ(decoder.feed('A', key), KeyDecoder::Result::kKey);
  EXPECT_EQ(key, (KeyPress{0, 72}));
}

TEST(KeyDecoder, AStringOrReportWaitsForItsEndAndIsNoKey) {
  // The reports end in different ways: BEL, ESC backslash, CAN, SUB, or the third byte after ESC
  // [M. In the last kind the bytes are counted, so ESC, BEL, CAN and SUB are coordinates there and
  // must not end or restart anything.
  const std::string esc = "\x1b";
  // clang-format off
  const std::string reports[] = {
      esc + "]11;rgb:0000/0000/0000\x07",
      esc + "]2;title" + esc + "\\",
      esc + "P1$r0m" + esc + "\\",
      esc + "Xabc\x07",
      esc + "^abc" + esc + "\\",
      esc + "_Gi=1;OK" + esc + "\\",
      esc + "]" + std::string(2 * KeyDecoder::kMaxStringLength, '9') + "\x07",
      esc + "]11;rgb\x18",
      esc + "P1$r\x1a",
      esc + "[Mq\x1b\xff",
      esc + "[M\x07\x18\x1a",
  };
  // clang-format on
  for (const std::string& report : reports) {
    // The trace names the failing report with its control bytes escaped. It is cut to 24 bytes
    // because one of the strings is twice kMaxStringLength long.
    SCOPED_TRACE(testing::PrintToString(report.substr(0, 24)));
    KeyDecoder decoder;
    KeyPress key;
    // Each byte comes on its own, as from a slow line.
    for (std::size_t i = 0; i + 1 < report.size(); ++i) {
      // Stopping at the first wrong byte keeps one early mistake from causing a failure for every
      // byte after it, thousands of them if the string is long. The index shows where the decoder
      // went off.
      ASSERT_EQ(decoder.feed(static_cast<std::uint8_t>(report[i]), key),
                KeyDecoder::Result::kNeedMore)
          << "byte " << i;
      // The held state has to last beyond kMaxStringLength too: an over-long string is still
      // swallowed up to its BEL rather than given up halfway and typed.
      ASSERT_TRUE(decoder.pending());
    }
    // Exactly the last byte completes the report. An earlier kNothing would already have failed in
    // the loop above.
    EXPECT_EQ(decoder.feed(static_cast<std::uint8_t>(report.back()), key),
              KeyDecoder::Result::kNothing);
    EXPECT_FALSE(decoder.pending());
    EXPECT_FALSE(decoder.has_ready());
    // A plain q proves that the report left nothing behind, such as an ESC that would make it
    // Alt+q.
    ASSERT_EQ(decoder.feed('q', key), KeyDecoder::Result::kKey);
    EXPECT_EQ(key, (KeyPress{'q', 0}));
  }
}

// Feeds the bytes one at a time and returns whether the decoder then holds
// a begun sequence, string, report or character that awaits its rest.
bool awaits_rest_after(std::string_view bytes) {
  KeyDecoder decoder;
  KeyPress key;
  // Results and keys are ignored on purpose, as only the state after the last byte counts. There
  // is no settling here, because that would clear the very state being asked about.
  for (const char byte : bytes) decoder.feed(static_cast<std::uint8_t>(byte), key);
  return decoder.awaits_rest();
}

// awaits_rest is narrower than pending. A lone ESC and ESC ESC are both held, but each is already
// a complete key if nothing follows, so the answer is false. ESC [ counts as begun, although
// settling it gives Alt+[.
TEST(KeyDecoder, AwaitsTheRestOfABegunKeyButNotOfALoneEsc) {
  struct Case {
    const char* name;
    std::string bytes;
    bool awaits_rest;
  };
  const std::string esc = "\x1b";
  // clang-format off
  const Case cases[] = {
      {"nothing", "", false},
      {"a whole key", "7", false},
      {"a whole sequence", esc + "[A", false},
      {"a lone ESC", esc, false},
      {"ESC ESC", esc + esc, false},
      {"ESC [", esc + "[", true},
      {"ESC O", esc + "O", true},
      {"ESC ESC [", esc + esc + "[", true},
      {"a sequence after its parameters", esc + "[12;40", true},
      {"a sequence after an intermediate byte", esc + "[?2004;2$", true},
      {"the Linux console's ESC [ [", esc + "[[", true},
      {"an over-long sequence", esc + "[" + std::string(40, '1'), true},
      {"an OSC string", esc + "]11;rgb:00", true},
      {"a DCS string", esc + "P1$r", true},
      {"an ESC inside a string", esc + "]2;t" + esc, true},
      {"a mouse report", esc + "[M ", true},
      {"a UTF-8 coordinate", esc + "[M \xc3", true},
      {"a UTF-8 character", "\xe2\x94", true},
  };
  // clang-format on
  for (const Case& c : cases) {
    // The name is printed because a mismatch of two booleans says nothing about which input caused
    // it.
    EXPECT_EQ(awaits_rest_after(c.bytes), c.awaits_rest) << c.name;
  }
}

TEST(KeyDecoder, TellsWhichByteBeganTheKeyItHolds) {
  // The byte at which the key held now began: where its one deadline runs
  // from. Each case feeds `before`, then `last`, and asks about `last`.
  struct Case {
    const char* name;
    std::string before;
    std::string last;
    bool began;
  };
  const std::string esc = "\x1b";
  // clang-format off
  const Case cases[] = {
      {"a lone ESC", "", esc, true},
      {"a UTF-8 lead byte", "", "\xe2", true},
      {"the byte after ESC", esc, "[", false},
      {"a parameter", esc + "[", "1", false},
      {"a continuation byte", "\xe2", "\x94", false},
      {"a whole key", "", "7", false},
      {"the key's last byte", esc + "[", "A", false},
      {"an ESC that breaks a character", "\xe2", esc, true},
      {"an ESC that breaks a sequence", esc + "[12", esc, true},
      {"a lead byte that breaks a character", "\xe2", "\xc3", true},
      {"an ESC that ends a string badly", esc + "]2;t" + esc, "[", true},
      {"an ESC right after a string introducer", esc + "]", esc, true},
      {"a string after Alt+Esc", esc + esc, "]", true},
      {"a string's byte", esc + "]2", ";", false},
  };
  // clang-format on
  for (const Case& c : cases) {
    KeyDecoder decoder;
    KeyPress key;
    for (const char byte : c.before) decoder.feed(static_cast<std::uint8_t>(byte), key);
    for (const char byte : c.last) decoder.feed(static_cast<std::uint8_t>(byte), key);
    EXPECT_EQ(decoder.began_key(), c.began) << c.name;
  }
}

TEST(KeyDecoder, ADroppedCharacterYieldsNothing) {
  KeyDecoder decoder;
  KeyPress key;
  // Lead byte 0xe2 announces a character of three bytes, so the decoder has to hold it and the one
  // after it.
  EXPECT_EQ(decoder.feed(0xe2, key), KeyDecoder::Result::kNeedMore);
  EXPECT_EQ(decoder.feed(0x82, key), KeyDecoder::Result::kNeedMore);
  // The three bytes carry 0x2, 0x02 and 0x2c, which join to U+20AC. The character is valid but has
  // no place in code page 437, so it is dropped whole, with no substitute and no leftover bytes.
  EXPECT_EQ(decoder.feed(0xac, key), KeyDecoder::Result::kNothing);  // the euro sign
  EXPECT_FALSE(decoder.pending());
}

// The extended codes a key string may carry: those of the PC keyboard for
// the keys a terminal reports.
std::set<int> valid_extended_codes() {
  // These codes stand alone or in short groups, such as 1 for Alt+Esc, 3 for Ctrl+@ and 15 for
  // Shift+Tab. Numbers missing from both lists, for example 29, 76 or 142, count as errors in the
  // random test.
  std::set<int> codes = {1,   3,   14,  15,  26,  27,  28,  39,  40,  41,  43,  51,  52,
                         53,  71,  72,  73,  75,  77,  79,  80,  81,  82,  83,  132, 141,
                         145, 146, 147, 151, 152, 153, 155, 157, 159, 160, 161, 162, 163};
  // Each pair holds the first and last code, both included. Examples are 59 to 68 for F1 to F10,
  // 120 to 131 for Alt with the digit row, - and =, and 133 to 140 for F11 and F12 with their
  // modifiers. A new key needs its code here or in the set above, or the random test will reject
  // it.
  const std::array<std::array<int, 2>, 10> ranges = {{
      {16, 25},
      {30, 38},
      {44, 50},
      {59, 68},
      {84, 93},
      {94, 103},
      {104, 113},
      {115, 119},
      {120, 131},
      {133, 140},
  }};
  for (const auto& range : ranges) {
    // The comparison is <= because the second number belongs to the range; with < the code 68 of
    // F10 would be missing.
    for (int code = range[0]; code <= range[1]; ++code) codes.insert(code);
  }
  return codes;
}

// No expected output exists for random bytes, so the test checks rules instead: a delivered key is
// well formed, and after settling the decoder is empty and reads a plain key correctly.
TEST(KeyDecoder, RandomBytesGiveOnlyValidKeysAndNeverStick) {
  const std::set<int> valid = valid_extended_codes();
  // Bytes that build sequences, mixed with any byte at all.
  const std::string parts =
      "\x1b\x1b\x1b[[[OOO;;;0123456789~$^@ABCDEFHPQRSZabcdu:<? \r\x7f\xc3\xe2\x94\x82"
      "]]PX_M\\\x07\x18\x1a";
  // A fixed seed repeats the same bytes on each run with the same standard library, so a failure
  // can be reproduced from its run number.
  std::mt19937 random(20240611);
  // The distribution uses int because the standard does not define it for 8-bit types. Both bounds
  // are included.
  std::uniform_int_distribution<int> any_byte(0, 255);
  // The upper bound is included, hence size() - 1. Characters repeated in the text, such as ESC
  // and [, are drawn more often, which makes whole sequences more likely.
  std::uniform_int_distribution<std::size_t> any_part(0, parts.size() - 1);
  // About seven bytes in ten come from the building blocks. Purely random bytes would seldom get
  // past the start of a sequence.
  std::bernoulli_distribution from_parts(0.7);
  // Run lengths average 0.92 / 0.08 = 11.5 bytes, with some runs empty and a few much longer.
  // Settling is thus tried at many different depths of a sequence.
  std::geometric_distribution<int> run_length(0.08);

  // One decoder serves all the runs, so anything left over from one run would disturb the next.
  KeyDecoder decoder;
  KeyPress key;
  auto check = [&](const KeyPress& k) {
    // Exactly one field may carry the key. An extended press needs a listed code, so KeyPress{0,
    // 0} fails because 0 is not in the set, and a character press must have key code 0.
    if (k.character == 0) {
      // Converting to int makes the code print as a number instead of a character.
      EXPECT_TRUE(valid.count(k.key_code)) << "extended code " << int(k.key_code);
    } else {
      EXPECT_EQ(k.key_code, 0);
    }
  };
  for (int run = 0; run < 20000; ++run) {
    const int length = run_length(random);
    for (int i = 0; i < length; ++i) {
      // Both branches of the conditional become int. Where char is signed, the byte 0xc3 from the
      // text arrives as -61, and the cast to eight bits turns it back into 195.
      const auto byte = static_cast<std::uint8_t>(from_parts(random) ? parts[any_part(random)]
                                                                     : any_byte(random));
      // Ready keys are drained after each byte, as in decode, so that no key escapes the check.
      if (decoder.feed(byte, key) == KeyDecoder::Result::kKey) check(key);
      while (decoder.take_ready(key)) check(key);
    }
    // The pause after the run: nothing stays held, and a plain key decodes
    // as itself.
    if (decoder.settle(key)) check(key);
    // These are ASSERTs because a decoder that is stuck once would make all later runs fail as
    // well.
    ASSERT_FALSE(decoder.pending());
    ASSERT_FALSE(decoder.has_ready());
    // If a begun string or sequence had survived the settling, this k would be swallowed or would
    // come out changed.
    ASSERT_EQ(decoder.feed('k', key), KeyDecoder::Result::kKey) << "run " << run;
    ASSERT_EQ(key, (KeyPress{'k', 0}));
  }
}

// A parameter is read up to 65535, the largest a terminal sends; a larger
// one makes the sequence no key. 65535 as a modifier is 1 + 65534: Alt,
// Ctrl and Meta, which give Alt+Up.
TEST(KeyDecoder, AParameterIsReadUpTo65535) {
  const std::string esc = "\x1b";
  // This is the last accepted value: 65534 has the Alt, Ctrl and Meta bits set and the Shift bit
  // clear.
  EXPECT_EQ(decode(esc + "[1;65535A"), Keys{ext(152)});
  // One more than the limit must be refused, not wrapped: in 16 bits 65536 would become 0. The k
  // shows that the refused sequence was still read up to its A.
  EXPECT_EQ(decode(esc + "[1;65536A" + "k"), Keys{"k"});
  // This number does not fit in 32 bits either, so reading digits must not overflow on the way to
  // refusing it.
  EXPECT_EQ(decode(esc + "[1;99999999999A" + "k"), Keys{"k"});
}

}  // namespace
}  // namespace console
