/*
 * Checks the text-file routines on small files in a TestFolder: line reads with each kind of line
 * end and chunk size, multi-line and stripped reads, CR LF writes with their byte counts, position
 * moves, and FEVAL's numbering.
 */
#include "lib/dir/textfile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/os/test_folder.h"

namespace {

using platform::core::Value;
using platform::os::File;
using platform::os::testing::TestFolder;

// Each call rewrites testo.txt, so every case replaces the bytes of the one before.
File open_with(const TestFolder& t, const std::string& bytes) {
  t.write("testo.txt", bytes);
  return File::open(t / "testo.txt", File::Mode::read);
}

std::string contents(const TestFolder& t, const std::string& name) {
  std::ifstream in(t / name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(Freadln, ReadsLinesWithTheirEnds) {
  TestFolder t;
  using V = std::vector<std::string>;
  const struct {
    std::string bytes;
    int max;
    V lines;
  } cases[] = {
      {"uno\r\ndue\r\n", 80, {"uno\r\n", "due\r\n"}},
      {"uno\ndue\n", 80, {"uno\n", "due\n"}},
      {"uno\r\ndue", 80, {"uno\r\n", "due"}},
      {"\r\n\r\nx", 80, {"\r\n", "\r\n", "x"}},
      {"", 80, {}},
      // Lines longer than the chunk, and a CR LF split between two chunks.
      {"abcdefghij\r\nkl\r\n", 3, {"abcdefghij\r\n", "kl\r\n"}},
      {"abc\r\ndef", 4, {"abc\r\n", "def"}},
      {"a\rb\r\n", 80, {"a\rb\r\n"}},
  };
  for (const auto& c : cases) {
    File f = open_with(t, c.bytes);
    V lines;
    // Reads until the empty answer that means end of file; the next check confirms nothing was
    // left unread.
    for (std::string l; !(l = FREADLN(f, 1, c.max)).empty();) lines.push_back(l);
    EXPECT_EQ(lines, c.lines) << c.bytes;
    EXPECT_TRUE(FEOF(f));
  }
}

TEST(Freadln, SeveralLinesOtherDelimitersAndWithoutDelimiters) {
  TestFolder t;
  File f = open_with(t, "a\r\nb\nc\r\nd");
  EXPECT_EQ(FREADLN(f, 2), "a\r\nb\n");
  // "a\r\nb\n" is 5 bytes, so the seek back left the position just past the LF.
  EXPECT_EQ(FILEPOS(f), 5);
  // Five lines are asked for, but only the 2 that remain come back.
  EXPECT_EQ(FREADLN(f, 5), "c\r\nd");
  EXPECT_EQ(FREADLN(f), "");

  FILETOP(f);
  // Both the CR LF and the lone LF go: "a\r\nb\nc\r\n" becomes "abc".
  EXPECT_EQ(FREADLNNODELIM(f, 3), "abc");
  EXPECT_EQ(FGETS(f), "d");

  File g = open_with(t, "x|y||z");
  // A single '|' is not the delimiter, so the line runs to the first "||".
  EXPECT_EQ(FREADLN(g, 1, 80, "||"), "x|y||");
  EXPECT_EQ(FREADLNNODELIM(g, 1, 80, "||"), "z");
}

TEST(Fwriteln, WritesTheTextOrItsFirstBytesThenCrLf) {
  TestFolder t;
  {
    File f = File::create(t / "out.txt");
    // Each count includes the 2 bytes of CR LF: 11 + 2 = 13. A length of 3 writes "abc" (5 bytes),
    // a length past the text writes all of it, and 0 writes CR LF alone.
    EXPECT_EQ(FWRITELN(f, "riga intera"), 13);
    EXPECT_EQ(FWRITELN(f, "abcdef", 3), 5);
    EXPECT_EQ(FPUTS(f, "xy", 10), 4);
    EXPECT_EQ(FWRITELN(f, ""), 2);
    EXPECT_EQ(FWRITELN(f, "zz", 0), 2);
  }
  EXPECT_EQ(contents(t, "out.txt"), "riga intera\r\nabc\r\nxy\r\n\r\n\r\n");
  File closed;
  // A default-constructed File takes no write, and the answer is 0.
  EXPECT_EQ(FWRITELN(closed, "x"), 0);
}

TEST(FilePositions, TopBottomLengthAndEnd) {
  TestFolder t;
  File f = open_with(t, "12345\r\n");
  EXPECT_EQ(FILEPOS(f), 0);
  EXPECT_FALSE(FEOF(f));
  EXPECT_EQ(FILEBOTTOM(f), 7);
  EXPECT_TRUE(FEOF(f));
  EXPECT_EQ(FILETOP(f), 0);
  f.seek(3);
  EXPECT_EQ(FILELEN(f), 7);
  EXPECT_EQ(FILEPOS(f), 3);
}

TEST(Feval, NumbersLinesFromOneInEveryCall) {
  TestFolder t;
  File f = open_with(t, "uno\r\ndue\ntre");
  std::vector<std::string> calls;
  const FevalAction action = [&](const std::string& line, int n, const Value& extra) {
    calls.push_back(std::to_string(n) + ":" + line + ":" + extra.as_text());
    return Value(n * 10);
  };
  // There are four calls, three lines and the closing empty one, so the last result is 4 * 10.
  EXPECT_EQ(FEVAL(f, action, Value("x")), Value(40));
  EXPECT_EQ(calls, (std::vector<std::string>{"1:uno\r\n:x", "2:due\n:x", "3:tre:x", "4::x"}));
  calls.clear();
  // A new FEVAL call numbers from 1 again.
  FILETOP(f);
  FEVAL(f, action, Value("y"));
  EXPECT_EQ(calls.front(), "1:uno\r\n:y");
}

}  // namespace
