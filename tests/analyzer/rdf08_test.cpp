// Reading the histogram file of an MD run.
#include "analyzer/rdf08.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include "fake_console.h"
#include "md/file_names.h"

namespace korb::analyzer {
namespace {

using test::FakeConsole;

const std::string kDir = std::string(KORB_TEST_DATA) + "/analyzer/rdf08/";

// What one read left behind: the record and tables it filled, the console output, the layout
// number and the result. The mode starts at -1, a value that neither layout gives, so a mode of 1
// or 2 must have come from the reader.
struct Read {
  std::unique_ptr<md::RunRecord> run = std::make_unique<md::RunRecord>();
  std::unique_ptr<Histograms> h = std::make_unique<Histograms>();
  md::FileNames fn;
  FakeConsole con;
  int mode = -1;
  bool ok = false;
};

// Fills the outputs with nonzero marks before reading, so a test can tell three results apart: a
// count of 0 was cleared, a 9 in IHIST was never touched, and another value came from the file.
std::unique_ptr<Read> rdf08(const std::string& path) {
  auto r = std::make_unique<Read>();
  r->fn.FNTAB(5) = path;
  // What an earlier data set left: must be cleared or kept as documented.
  r->h->IHIST.fill(9);
  // 77, 66 and 55 differ from one another and from the values the accepted files yield, so finding
  // them again after a refusal shows that the header was not taken over.
  r->h->NRCUT(2) = 77;
  r->run->NRECRD(2) = 66;
  r->run->NPCOL = 55;
  r->ok = Rdf08(r->mode, *r->run, *r->h, r->fn.FNTAB(5), r->con);
  return r;
}

TEST(Rdf08, EightColumnLayout) {
  const std::string path = kDir + "layout1.dat";
  auto r = rdf08(path);
  ASSERT_TRUE(r->ok);
  EXPECT_EQ(r->mode, 1);
  EXPECT_EQ(r->con.lines, (std::vector<std::string>{"mode :  1", "Reading [" + path + "]."}));
  EXPECT_EQ(r->h->NRCUT(2), 5);
  EXPECT_EQ(r->run->NRECRD(2), 10);
  EXPECT_EQ(r->run->NPCOL, 3);
  const int rows[5][3] = {{0, 0, 0}, {1, 0, 2}, {10, 4, 7}, {25, 13, 30}, {40, 22, 51}};
  for (int k = 1; k <= 5; ++k)
    for (int ip = 1; ip <= 3; ++ip) EXPECT_EQ(r->h->IHIST(k, ip), rows[k - 1][ip - 1]);
  // Everything else was cleared.
  long long rest = 0;
  // Sums every cell outside boxes 1 to 5 of pairs 1 to 3, box 0 included. One cell left uncleared
  // would add its 9 to the total.
  for (int ip = 1; ip <= LCOL; ++ip)
    for (int k = 0; k <= LTB; ++k)
      if (ip > 3 || k == 0 || k > 5) rest += r->h->IHIST(k, ip);
  EXPECT_EQ(rest, 0);
}

TEST(Rdf08, TenColumnLayoutContinuesOverRecordsFromBoxZero) {
  auto r = rdf08(kDir + "layout2.dat");
  ASSERT_TRUE(r->ok);
  EXPECT_EQ(r->mode, 2);
  EXPECT_EQ(r->con.lines.at(0), "mode :  2");
  EXPECT_EQ(r->h->NRCUT(2), 3);
  EXPECT_EQ(r->run->NRECRD(2), 7);
  EXPECT_EQ(r->run->NPCOL, 12);
  // The expected count encodes its own place: box 2 of pair 11 must hold 2011. A shifted column or
  // a continuation record joined wrongly therefore shows at once. NRCUT(2) is the last box index,
  // 3, although four boxes are read.
  for (int k = 0; k <= 3; ++k)
    for (int ip = 1; ip <= 12; ++ip) EXPECT_EQ(r->h->IHIST(k, ip), 1000 * k + ip) << k << "," << ip;
  EXPECT_EQ(r->con.lines.size(), 2u);
}

TEST(Rdf08, ShortFileCutsTheBoxesInUse) {
  // 3 columns, 1001 boxes announced, 500 written; CRLF line ends as a DOS
  // run would write them.
  const auto dir =
      std::filesystem::temp_directory_path() / ("rdf08_short_" + std::to_string(::getpid()));
  // The process id in the name keeps test processes running at the same time out of each other's
  // directory.
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "file08.dat").string();
  {
    // Binary mode keeps the \r\n exactly as written. The enclosing block closes the stream, so all
    // the records are on disk before the reader opens the file.
    std::ofstream f(path, std::ios::binary);
    char line[128];
    // Eight fields of eight characters make 64 columns, so the final 3 ends in column 64, inside
    // the columns 63-64 that tell the layouts apart.
    std::snprintf(line, sizeof line, "%8d%8d%8d%8d%8d%8d%8d%8d\r\n", 1, 1001, 4, 0, 0, 0, 0, 3);
    f << line;
    for (int k = 1; k <= 500; ++k) {
      std::snprintf(line, sizeof line, "%8d%8d%8d\r\n", k, 2 * k, 3 * k);
      f << line;
    }
  }
  auto r = rdf08(path);
  // Removed before the assertions, since a failing ASSERT leaves the test at once and would leave
  // the directory behind.
  std::filesystem::remove_all(dir);
  ASSERT_TRUE(r->ok);
  EXPECT_EQ(r->mode, 1);
  EXPECT_EQ(r->h->NRCUT(2), 500);
  const std::vector<std::string> want = {
      "mode :  1",
      "Reading [" + path + "].",
      "file08 RDF data is too short or over the counter max!",
      "NRCUT(2)=  1001, but data size is    500",
  };
  EXPECT_EQ(r->con.lines, want);
  EXPECT_EQ(r->h->IHIST(500, 3), 1500);
  // The first box past the data is 0 and not the 9 put there beforehand, so a short file leaves no
  // old counts above the cut.
  EXPECT_EQ(r->h->IHIST(501, 1), 0);
}

// A box record that cannot be parsed ends the data as an early end of file does: the read still
// succeeds and keeps the two boxes before it, with one extra line naming the bad text.
TEST(Rdf08, UnreadableBoxRecordCutsTheBoxesToo) {
  auto r = rdf08(kDir + "not_a_number.dat");
  ASSERT_TRUE(r->ok);
  EXPECT_EQ(r->h->NRCUT(2), 2);
  ASSERT_EQ(r->con.lines.size(), 5u);
  // What was wrong, where: the file, the record and the text.
  EXPECT_NE(r->con.lines[2].find("not_a_number.dat"), std::string::npos) << r->con.lines[2];
  EXPECT_NE(r->con.lines[2].find("12x45"), std::string::npos) << r->con.lines[2];
  EXPECT_EQ(r->con.lines[3], "file08 RDF data is too short or over the counter max!");
  EXPECT_EQ(r->con.lines[4], "NRCUT(2)=     5, but data size is      2");
  EXPECT_EQ(r->h->IHIST(2, 3), 2);
  EXPECT_EQ(r->h->IHIST(3, 1), 0);
}

TEST(Rdf08, HeadersTheTablesCannotHoldAreRefused) {
  struct Case {
    std::string file, says;
  } cases[] = {
      {"too_many_columns.dat", "NPCOL = 40 pair columns asked for"},
      {"negative_columns.dat", "NPCOL = -1 pair columns asked for"},
      {"too_many_boxes.dat", "boxes 1 .. 20000 asked for"},
      {"negative_first_box.dat", "boxes -3 .. 5 asked for"},
  };
  for (const Case& c : cases) {
    auto r = rdf08(kDir + c.file);
    EXPECT_FALSE(r->ok) << c.file;
    // The mode and the file name are reported before the limits are checked, so the refusal is the
    // third line.
    ASSERT_EQ(r->con.lines.size(), 3u) << c.file;
    const std::string& m = r->con.lines[2];
    EXPECT_NE(m.find(c.file), std::string::npos) << m;
    EXPECT_NE(m.find(c.says), std::string::npos) << m;
    EXPECT_NE(m.find("The file is not read."), std::string::npos) << m;
    // Nothing of the header was taken.
    EXPECT_EQ(r->h->NRCUT(2), 77);
    EXPECT_EQ(r->run->NRECRD(2), 66);
    EXPECT_EQ(r->run->NPCOL, 55);
  }
}

TEST(Rdf08, FilesThatAreNoHistogramsAreRefused) {
  struct Case {
    std::string path, says;
  } cases[] = {
      {kDir + "no_such_file.dat", "no_such_file.dat"},
      {kDir + "not_histograms.dat", "columns 63-64: \"ab\" is not a number"},
      {kDir + "empty.dat", " " + kDir + "empty.dat: the file is empty; no histograms to read."},
  };
  for (const Case& c : cases) {
    auto r = rdf08(c.path);
    EXPECT_FALSE(r->ok) << c.path;
    // A single line means the refusal came before any mode was reported.
    ASSERT_EQ(r->con.lines.size(), 1u) << c.path;
    EXPECT_NE(r->con.lines[0].find(c.says), std::string::npos) << r->con.lines[0];
    EXPECT_EQ(r->h->IHIST(1, 1), 9);  // refused before anything was cleared
  }
}

TEST(Rdf08, HeaderThatIsNoNumbersIsRefused) {
  // Columns 63-64 hold a number (layout 1), the first field does not.
  const std::string path = kDir + "header_not_numbers.dat";
  auto r = rdf08(path);
  EXPECT_FALSE(r->ok);
  ASSERT_EQ(r->con.lines.size(), 4u);
  EXPECT_EQ(r->con.lines[1], "Reading [" + path + "].");
  EXPECT_EQ(r->con.lines[3],
            " " + path + ": the header record cannot be read. The file is not read.");
  EXPECT_EQ(r->h->NRCUT(2), 77);
  EXPECT_EQ(r->run->NRECRD(2), 66);
  EXPECT_EQ(r->run->NPCOL, 55);
}

}  // namespace
}  // namespace korb::analyzer
