/*
 * Checks the code page 437 layer. The upper half of the table is compared with Python's codec, and
 * every non-zero byte must round-trip through its glyph. _cp literals must convert at compile
 * time. Control bytes stay raw unless glyphs are asked for, and unmappable or malformed UTF-8
 * becomes the replacement character. fit, pad_right, put_text, case change and trimming are each
 * run against a table of inputs and expected outputs.
 */
#include "platform/core/cp437.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>

namespace platform::core {
namespace {

// Python's cp437 codec is the independent oracle for the upper half.
TEST(Cp437, UpperHalfMatchesPythonCodec) {
  // The command prints the code points of bytes 128-255 separated by spaces. The interpreter path
  // comes from the PLANZOTI_PYTHON3 build macro.
  const std::string cmd = std::string(PLANZOTI_PYTHON3) +
                          " -c \"import sys; sys.stdout.write(' '.join(str(ord(bytes([b]).decode("
                          "'cp437'))) for b in range(128, 256)))\"";
  // pclose as deleter closes the pipe on every exit, including an early return from a failed
  // ASSERT.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(cmd.c_str(), "r"), pclose);
  ASSERT_NE(pipe, nullptr);
  for (int b = 0x80; b <= 0xFF; ++b) {
    unsigned long cp = 0;
    // Reads one number per byte in order. A short output stops the test and names the byte where
    // it ended.
    ASSERT_EQ(std::fscanf(pipe.get(), "%lu", &cp), 1) << "python output ended at byte " << b;
    EXPECT_EQ(kCp437ToUnicode[static_cast<std::size_t>(b)], cp) << "byte 0x" << std::hex << b;
  }
}

TEST(Cp437, EveryByteRoundTripsThroughItsGlyph) {
  // Byte 0 is skipped: its glyph is a blank, which maps back to 0x20 instead of 0x00.
  for (int b = 1; b < 256; ++b) {
    const std::string one(1, static_cast<char>(b));
    EXPECT_EQ(utf8_to_cp437(cp437_to_utf8(one, /*glyphs=*/true)), one) << "byte " << b;
  }
}

TEST(Cp437, LiteralConvertsAtCompileTime) {
  constexpr auto lunedi = "Lunedì"_cp;
  // static_assert proves the conversion is finished at compile time.
  static_assert(lunedi.view() == std::string_view("Luned\x8D"));
  static_assert("à"_cp.view() == std::string_view("\x85"));
  static_assert("┌─┐│┘─└│"_cp.view() == std::string_view("\xDA\xC4\xBF\xB3\xD9\xC4\xC0\xB3"));
  // CR and LF are ASCII and map to themselves, so the length stays 4.
  static_assert("a\r\nb"_cp.view().size() == 4);
  EXPECT_EQ(std::string("Luned\x8D"), std::string(lunedi));
}

TEST(Cp437, ControlBytesStayRawUnlessGlyphsAreAsked) {
  // Without glyphs CR LF stay raw while the high byte is still converted; with glyphs the control
  // bytes become their symbols.
  EXPECT_EQ(cp437_to_utf8("a\r\n\x85"), "a\r\n\xC3\xA0");
  EXPECT_EQ(cp437_to_utf8("\x01\x7F", true), "\xE2\x98\xBA\xE2\x8C\x82");
}

TEST(Cp437, BlankControlsKeepsLettersAndAccentsAndBlanksTheControlRange) {
  // The length 11 is given because the literal holds a NUL. The split literal keeps 'b' out of the
  // hex escape. Bytes 0x80 and above survive, while NUL, ESC, DEL, CR and LF become blanks.
  EXPECT_EQ(blank_controls(std::string("a\x00" "b\x1b(s\x7f\x80\xe9\r\n", 11)),
            std::string("a b (s \x80\xe9  "));
}

TEST(Cp437, UnmappableAndMalformedUtf8BecomeReplacement) {
  EXPECT_EQ(utf8_to_cp437("\xE2\x82\xAC"), "?");  // euro sign
  // A lead byte with too few bytes after it consumes one byte and becomes the replacement.
  EXPECT_EQ(utf8_to_cp437("a\xC3"), "a?");         // truncated sequence
  EXPECT_EQ(utf8_to_cp437("\xFF" "b", '_'), "_b");
}

TEST(Cp437Text, FitCutsOrPadsAndPadRightOnlyPads) {
  struct Case {
    const char* in;
    std::size_t width;
    const char* fitted;
    const char* padded;
  };
  const Case cases[] = {
      {"", 3, "   ", "   "},          {"ab", 4, "ab  ", "ab  "}, {"abc", 3, "abc", "abc"},
      {"abcdef", 3, "abc", "abcdef"}, {"abc", 0, "", "abc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(fit(c.in, c.width), c.fitted);
    EXPECT_EQ(pad_right(c.in, c.width), c.padded);
  }
}

TEST(Cp437Text, PutTextOverwritesAndLengthens) {
  struct Case {
    const char* line;
    int column;
    const char* text;
    const char* out;
  };
  const Case cases[] = {
      {"..........", 3, "ab", "..ab......"},
      {"....", 3, "abcd", "..abcd"},
      {"", 4, "x", "   x"},
      {"....", 1, "", "...."},
      {"....", 0, "ab", "ab.."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(put_text(c.line, c.column, c.text), c.out);
  }
}

}  // namespace
}  // namespace platform::core

namespace platform::core {
namespace {

TEST(Cp437Text, CaseChangesAsciiLettersOnlyAndTrimTakesBlanksOnly) {
  struct Case {
    std::string in, up, low, both, left, right;
  };
  const Case cases[] = {
      {"", "", "", "", "", ""},
      {"   ", "   ", "   ", "", "", ""},
      {" Città è ", " CITTà è ", " città è ", "Città è", "Città è ", " Città è"},
      {"\tab\t", "\tAB\t", "\tab\t", "\tab\t", "\tab\t", "\tab\t"},
      {std::string("\0x ", 3), std::string("\0X ", 3), std::string("\0x ", 3),
       std::string("\0x", 2), std::string("\0x ", 3), std::string("\0x", 2)},
      {"Zz@[`{", "ZZ@[`{", "zz@[`{", "Zz@[`{", "Zz@[`{", "Zz@[`{"},
  };
  for (const Case& c : cases) {
    // Cases are written in UTF-8 and converted, so accented letters become real code page 437
    // bytes that must not change case.
    const std::string in = utf8_to_cp437(c.in);
    SCOPED_TRACE(c.in);
    EXPECT_EQ(upper(in), utf8_to_cp437(c.up));
    EXPECT_EQ(lower(in), utf8_to_cp437(c.low));
    EXPECT_EQ(trim(in), utf8_to_cp437(c.both));
    EXPECT_EQ(trim_left(in), utf8_to_cp437(c.left));
    EXPECT_EQ(trim_right(in), utf8_to_cp437(c.right));
  }
}

}  // namespace
}  // namespace platform::core
