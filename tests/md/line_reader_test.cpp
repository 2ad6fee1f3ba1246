// The block-wise line reader of large files: line ends, a last line
// without LF, lines longer than a block, and files that cannot be read.

#include "md/line_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support.h"

namespace korb::md {
namespace {

std::vector<std::string> allLines(LineReader& f) {
  std::vector<std::string> lines;
  std::string_view s;
  while (f.next(s)) lines.emplace_back(s);
  return lines;
}

TEST(LineReader, LineEnds) {
  struct Case {
    const char* text;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"", {}},
      {"\n", {""}},
      {"a\nbb\n", {"a", "bb"}},
      {"a\r\nbb\r\n\r\nccc", {"a", "bb", "", "ccc"}},  // CRLF, and no LF at the end
      {"x\r", {"x"}},
      {"\n\n", {"", ""}},
  };
  test::ScratchDir dir;
  for (const Case& c : cases) {
    LineReader f;
    std::string why;
    ASSERT_TRUE(f.open(dir.file("lines.dat", c.text), why)) << why;
    EXPECT_EQ(allLines(f), c.lines) << c.text;
    EXPECT_EQ(f.lineNumber(), static_cast<long>(c.lines.size()));
    EXPECT_TRUE(f.atEnd());
  }
}

TEST(LineReader, PeekDoesNotConsume) {
  test::ScratchDir dir;
  LineReader f;
  std::string why;
  ASSERT_TRUE(f.open(dir.file("lines.dat", "first\nsecond\n"), why));
  std::string_view s;
  ASSERT_TRUE(f.peekFirst(s));
  EXPECT_EQ(s, "first");
  EXPECT_EQ(f.lineNumber(), 0);
  EXPECT_EQ(allLines(f), (std::vector<std::string>{"first", "second"}));
}

// Lines that cross block boundaries, and one longer than a block.
TEST(LineReader, LongFileAndLongLine) {
  std::string text, longLine(1500000, 'L');
  std::vector<std::string> want;
  for (int i = 0; i < 30000; ++i)
    want.push_back("line " + std::to_string(i) + std::string(i % 97, '.'));
  want.insert(want.begin() + 12345, longLine);
  for (const auto& l : want) text += l + (want.size() % 2 ? "\n" : "\r\n");
  test::ScratchDir dir;
  LineReader f;
  std::string why;
  ASSERT_TRUE(f.open(dir.file("long.dat", text), why));
  EXPECT_EQ(allLines(f), want);
  EXPECT_TRUE(f.error().empty());
}

TEST(LineReader, FilesThatCannotBeRead) {
  LineReader f;
  std::string why;
  EXPECT_FALSE(f.open("no_such_history.dat", why));
  EXPECT_EQ(why, "cannot open no_such_history.dat: No such file or directory");
  EXPECT_FALSE(f.open(KORB_TEST_DATA, why));
  EXPECT_EQ(why, std::string("cannot read ") + KORB_TEST_DATA + ": Is a directory");
  // A device opens, and would give bytes without end.
  EXPECT_FALSE(f.open("/dev/zero", why));
  EXPECT_EQ(why, "cannot read /dev/zero: it is not a regular file (a device, pipe or socket)");
}

TEST(LineReader, LargerThanTheFormatHolds) {
  test::ScratchDir dir;
  const std::string path = dir.file("ten.dat", "0123456789");
  LineReader f;
  std::string why;
  EXPECT_FALSE(f.open(path, why, 9));
  EXPECT_EQ(why, "cannot read " + path + ": it has 10 bytes, more than such a file can hold (9)");
  EXPECT_TRUE(f.open(path, why, 10)) << why;
}

TEST(LineReader, TellsALastLineWithoutLineEnd) {
  test::ScratchDir dir;
  for (const char* text : {"a\nbb", "a\nbb\n", "a\r\nbb\r"}) {
    LineReader f;
    std::string why;
    ASSERT_TRUE(f.open(dir.file("end.dat", text), why)) << why;
    std::string_view line;
    ASSERT_TRUE(f.next(line));
    EXPECT_FALSE(f.lastUnterminated());
    ASSERT_TRUE(f.next(line));
    EXPECT_EQ(line, "bb");
    EXPECT_EQ(f.lastUnterminated(), std::string(text).back() != '\n') << text;
  }
}

// With a limit, a longer line is given only by its start and the read ends
// there; a CRLF right at the limit is still a line of its size.
TEST(LineReader, LinesBeyondTheLimitAreNotTakenWhole) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;  // taken before the long one
    std::string start;               // what the long line shows; "" for none
  };
  const std::string big(3 << 20, 'x');  // three blocks of the reader
  const Case cases[] = {
      {"12345\r\n1234\n", {"12345", "1234"}, ""},     {"12345", {"12345"}, ""},
      {"ok\n123456\nnot reached\n", {"ok"}, "12345"}, {"ok\n123456", {"ok"}, "12345"},
      {"ok\n" + big + "\n", {"ok"}, "xxxxx"},
  };
  for (const Case& c : cases) {
    test::ScratchDir dir;
    LineReader f;
    std::string why;
    ASSERT_TRUE(f.open(dir.file("lines.dat", c.text), why));
    f.limitLines(5);
    std::vector<std::string> got;
    std::string_view line;
    std::string start;
    while (f.next(line)) {
      if (f.tooLong()) {
        start = std::string(line);
        break;
      }
      got.emplace_back(line);
    }
    EXPECT_EQ(got, c.lines) << c.text.substr(0, 20);
    EXPECT_EQ(start, c.start);
    if (!c.start.empty()) {
      EXPECT_EQ(f.lineNumber(), static_cast<long>(c.lines.size()) + 1);
    }
  }
}

}  // namespace
}  // namespace korb::md
