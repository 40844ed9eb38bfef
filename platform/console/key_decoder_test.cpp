/*
 * Table and property tests for KeyDecoder. The table feeds each byte string at time 0 to a fresh
 * decoder and compares the codes produced. Further tests cover sequences split across reads, the
 * Esc timeout, mouse presses told apart by time and place, out-of-range report parameters, and
 * random input that must neither crash nor leave bytes pending. codes() drops row and column so
 * tables compare codes only, and names() spells them out in failure messages.
 */
#include "platform/console/key_decoder.h"

#include <random>

#include <gtest/gtest.h>

namespace platform::console {
namespace {

std::vector<int> codes(const std::vector<KeyEvent>& events) {
  std::vector<int> out;
  for (const auto& e : events) out.push_back(e.code);
  return out;
}

std::string names(const std::vector<int>& c) {
  std::string s;
  for (int k : c) s += key::name(k) + " ";
  return s;
}

TEST(KeyDecoder, TerminalSequences) {
  struct Case {
    const char* bytes;
    std::vector<int> keys;
  };
  // Literals split as "\x1b" "c" keep the following letter from being read as part of the hex
  // escape. In the bracketed-paste case the cursor sequence and the Ctrl-C are dropped while
  // printable characters stay. In the last case the control byte is not a parameter byte, so the
  // introducer is dropped and the rest decodes as Ctrl-A, then 'x'.
  const Case cases[] = {
      {"\x1b[1;5D", {key::CtrlLeft}},
      {"\x1b[1;5C", {key::CtrlRight}},
      {"\x1bOP", {key::F1}},
      {"\x1b[11~", {key::F1}},
      {"\x1b[[A", {key::F1}},
      {"\x1bOQ", {key::F2}},
      {"\x1b[21~", {key::F10}},
      {"\x1b[21;3~", {key::function_key(10, false, false, true)}},
      {"\x1b[21;2~", {-19}},
      {"\x1b[15;5~", {-24}},
      {"\x1b[1;2P", {key::ShiftF1}},
      {"\x1b[1;5P", {key::CtrlF1}},
      {"\x1bO5P", {key::CtrlF1}},
      {"\x1b[23~", {key::F11}},
      {"\x1b[24;5~", {key::CtrlF12}},
      {"\x1b[24;3~", {key::AltF12}},
      {"\x1b[A\x1b[B\x1bOC\x1bOD", {key::Up, key::Down, key::Right, key::Left}},
      {"\x1b[H\x1b[F\x1b[1~\x1b[4~", {key::Home, key::End, key::Home, key::End}},
      {"\x1b[1;5H\x1b[1;5F", {key::CtrlHome, key::CtrlEnd}},
      {"\x1b[5~\x1b[6~\x1b[5;5~\x1b[6;5~", {key::PgUp, key::PgDn, key::CtrlPgUp, key::CtrlPgDn}},
      {"\x1b[2~\x1b[3~\x1b[3;5~", {key::Ins, key::Del, key::CtrlDel}},
      {"\x1b[1;3A", {key::AltUp}},
      {"\x1b[Z", {key::ShiftTab}},
      {"\x1bx\x1bX\x1b"
       "c\x1bv\x1bs",
       {key::AltX, key::AltX, key::AltC, key::AltV, key::AltS}},
      {"\x1b"
       "1",
       {key::Alt1}},
      {"\x1b\r", {key::AltEnter}},
      {"\x7f", {key::Backspace}},
      {"\x08", {key::Backspace}},
      {"\x03\x13\x1a\x16\x17", {key::CtrlC, key::CtrlS, key::CtrlZ, key::CtrlV, key::CtrlW}},
      {"\r\t\n", {key::Enter, key::Tab, key::CtrlEnter}},
      {"\xc3\xa0\xc3\xa8\xc3\xb2", {0x85, 0x8A, 0x95}},
      {"\xe2\x82\xac", {}},  // the euro sign has no code page 437 form
      {"\x1b[99;5u\x1b[120;3u", {key::CtrlC, key::AltX}},
      {"\x1b[I\x1b[O\x1b[?1;2c", {}},
      {"\x1b[200~a\x1b[Ab\x03\x1b[201~", {'a', 'b'}},
      {"\x1b[1;5", {}},  // unfinished: waits
      {"\x1b[\x01x", {key::CtrlA, 'x'}},
  };
  for (const auto& c : cases) {
    KeyDecoder d;
    // At time 0 with a fresh decoder, the flush at the start of feed finds nothing old enough to
    // settle.
    const auto got = codes(d.feed(c.bytes, 0));
    EXPECT_EQ(got, c.keys) << "bytes " << ::testing::PrintToString(std::string(c.bytes)) << " gave "
                           << names(got);
  }
}

TEST(KeyDecoder, SequencesSplitAcrossReads) {
  KeyDecoder d;
  // The unfinished CSI stays buffered. In the next feed, the trailing lead byte waits for its
  // continuation byte.
  EXPECT_TRUE(d.feed("\x1b[1;", 0).empty());
  EXPECT_EQ(codes(d.feed("5D\xc3", 5)), std::vector<int>{key::CtrlLeft});
  EXPECT_EQ(codes(d.feed("\xa0", 6)), std::vector<int>{0x85});
}

TEST(KeyDecoder, LoneEscComesOutAfterTheTimeout) {
  KeyDecoder d({.esc_timeout_ms = 40});
  EXPECT_TRUE(d.feed("\x1b", 100).empty());
  // 100 + 40 - 110 = 30 ms left.
  EXPECT_EQ(d.time_to_flush(110), 30);
  // Only 20 ms have passed, under the 40 ms timeout, so nothing comes out.
  EXPECT_TRUE(d.flush(120).empty());
  // 140 - 100 = 40 is no longer under the timeout, so the Esc is settled.
  EXPECT_EQ(codes(d.flush(140)), std::vector<int>{key::Esc});
  EXPECT_FALSE(d.pending());
  // Esc then a letter typed later is two keys, not Alt+letter.
  EXPECT_TRUE(d.feed("\x1b", 200).empty());
  // The feed at 300 first flushes the Esc bytes from 200, 100 ms old, and only then decodes 'x' on
  // its own.
  EXPECT_EQ(codes(d.feed("x", 300)), (std::vector<int>{key::Esc, 'x'}));
  // Esc Esc [A: an Esc, then Up.
  EXPECT_EQ(codes(d.feed("\x1b\x1b[A", 400)), (std::vector<int>{key::Esc, key::Up}));
}

TEST(KeyDecoder, MouseReportsWithDoubleClicks) {
  KeyDecoder d({.double_click_ms = 400});
  // SGR reports are 1-based: column 10, row 5 become row 4, column 9.
  auto ev = d.feed("\x1b[<0;10;5M", 0);
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0], (KeyEvent{key::LeftDown, 4, 9}));
  EXPECT_EQ(d.feed("\x1b[<0;10;5m", 50), (std::vector<KeyEvent>{{key::LeftUp, 4, 9}}));
  // Same button and cell, 200 ms after the last press, within 400, so a double. The stored press
  // is then cleared.
  EXPECT_EQ(d.feed("\x1b[<0;10;5M", 200), (std::vector<KeyEvent>{{key::LeftDouble, 4, 9}}));
  // A third click, or one too late or elsewhere, is a plain press.
  EXPECT_EQ(d.feed("\x1b[<0;10;5M", 300), (std::vector<KeyEvent>{{key::LeftDown, 4, 9}}));
  // Another column, so a plain press, now recorded at 350.
  EXPECT_EQ(d.feed("\x1b[<0;11;5M", 350), (std::vector<KeyEvent>{{key::LeftDown, 4, 10}}));
  // 900 - 350 = 550 is over 400, so again a plain press.
  EXPECT_EQ(d.feed("\x1b[<0;11;5M", 900), (std::vector<KeyEvent>{{key::LeftDown, 4, 10}}));
  // Two right presses in one feed share a time and a cell, so the second is a double.
  EXPECT_EQ(d.feed("\x1b[<2;1;1M\x1b[<2;1;1M", 1000),
            (std::vector<KeyEvent>{{key::RightDown, 0, 0}, {key::RightDouble, 0, 0}}));
  // 64 and 65 are wheel up and down, 32 is a move at column 7, row 8, giving row 7, column 6, and
  // button 1, the middle one, gives nothing.
  EXPECT_EQ(d.feed("\x1b[<64;3;3M\x1b[<65;3;3M\x1b[<32;7;8M\x1b[<1;2;2M", 2000),
            (std::vector<KeyEvent>{
                {key::WheelUp, 2, 2}, {key::WheelDown, 2, 2}, {key::MouseMove, 7, 6}}));
  // The legacy report: ESC [ M and three bytes.
  EXPECT_EQ(d.feed("\x1b[M !!", 5000), (std::vector<KeyEvent>{{key::LeftDown, 0, 0}}));
}

// Reports no terminal sends: negative, overflowing or absurd parameters give
// no key (the most negative one used to overflow when made 0-based), and
// the decoder reads on normally after them.
TEST(KeyDecoder, HostileParametersGiveNoKey) {
  const char* const cases[] = {
      "\x1b[<0;-2147483648;5M", "\x1b[<0;5;-2147483648m",
      "\x1b[<0;2147483648;5M",  "\x1b[<0;99999999999999999999;1M",
      "\x1b[<0;70000;5M",       "\x1b[<-1;3;3M",
      "\x1b[<2147483647;3;3M",  "\x1b[<0;0;5M",
      "\x1b[<0;1-2;5M",         "\x1b[-5u",
      "\x1b[4294967309u",
  };
  for (const char* text : cases) {
    KeyDecoder d;
    EXPECT_EQ(codes(d.feed(text, 0)), std::vector<int>{}) << text + 1;
    EXPECT_FALSE(d.pending()) << text + 1;
    // 65535 is the largest parameter accepted, so this report decodes, and the decoder reads on
    // after each bad case.
    EXPECT_EQ(d.feed("\x1b[<0;65535;2M", 10), (std::vector<KeyEvent>{{key::LeftDown, 1, 65534}}))
        << text + 1;
  }
}

TEST(KeyDecoder, RandomBytesNeverCrashOrPileUp) {
  // A fixed seed makes any failing round repeat.
  std::mt19937 rng(12345);
  KeyDecoder d;
  std::int64_t now = 0;
  const std::string alphabet = "\x1b[O;<~0123456789ABCDMPZmu\x7f\xc3\xa0\x80\xff";
  for (int round = 0; round < 20000; ++round) {
    std::string chunk;
    const int n = static_cast<int>(rng() % 12);
    for (int i = 0; i < n; ++i) {
      // One byte in four is fully random, and the rest come from sequence pieces, so partial and
      // broken sequences occur often.
      chunk += rng() % 4 == 0 ? static_cast<char>(rng() % 256) : alphabet[rng() % alphabet.size()];
    }
    // Steps of 0 to 59 ms put some chunks past the 40 ms Esc timeout and keep others within it.
    now += rng() % 60;
    for (const auto& e : d.feed(chunk, now)) {
      EXPECT_NE(e.code, 0);
      if (key::is_mouse(e.code)) {
        EXPECT_GE(e.row, 0);
      }
    }
    // 100 ms after the last byte always exceeds the timeout, so the flush must leave the buffer
    // empty.
    d.flush(now + 100);
    ASSERT_FALSE(d.pending()) << "round " << round;
  }
}

}  // namespace
}  // namespace platform::console
