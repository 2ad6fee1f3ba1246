// Text files: InFile's records (LF, CRLF, a last record without newline)
// and messages; OutFile's temporary file, commit and discard.

#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "records/records.h"

namespace korb::rec {
namespace {

const std::string kData = std::string(KORB_TEST_DATA) + "/records/";

std::vector<std::string> allRecords(InFile& f) {
  std::vector<std::string> r;
  std::string_view rec;
  while (f.next(rec)) r.emplace_back(rec);
  return r;
}

TEST(InFile, SplitsRecordsOnLFAndCRLF) {
  InFile f(kData + "crlf.dat");
  EXPECT_TRUE(f.isOpen());
  EXPECT_EQ(f.where(), kData + "crlf.dat");
  EXPECT_EQ(allRecords(f),
            (std::vector<std::string>{"first", "second", "", "last without newline"}));
  EXPECT_EQ(f.recordNumber(), 4);
  EXPECT_TRUE(f.atEnd());
  EXPECT_EQ(f.where(), kData + "crlf.dat, record 4");

  f.rewind();
  std::string_view rec;
  ASSERT_TRUE(f.next(rec));
  EXPECT_EQ(rec, "first");
  EXPECT_EQ(f.recordNumber(), 1);
}

TEST(InFile, EmptyFileAndLoneNewline) {
  InFile f(kData + "empty.dat");
  std::string_view rec;
  EXPECT_FALSE(f.next(rec));
  EXPECT_EQ(f.recordNumber(), 0);

  InFile g(kData + "newline.dat");  // one empty record
  EXPECT_EQ(allRecords(g), std::vector<std::string>{""});
}

TEST(InFile, MissingFile) {
  std::string name = kData + "no such file.dat";
  try {
    InFile f(name);
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()), "cannot open " + name + ": No such file or directory");
  }
  InFile g;
  std::string why;
  EXPECT_FALSE(g.open(name, &why));
  EXPECT_FALSE(g.isOpen());
  EXPECT_EQ(why, "cannot open " + name + ": No such file or directory");
}

TEST(InFile, OnlyRegularFilesOfAPlausibleSize) {
  // Refused before any byte is read: a directory, a device that never ends,
  // a file larger than the caller's format can hold.
  struct Case {
    std::string name;
    std::size_t most;
    std::string why;
  } cases[] = {
      {kData, std::size_t(-1), "cannot read " + kData + ": it is a directory, not a data file"},
      {"/dev/zero", std::size_t(-1),
       "cannot read /dev/zero: it is not a regular file (a device, pipe or socket)"},
      {kData + "counts.dat", 10, "more than such a file can hold (10)"},
  };
  for (const Case& c : cases) {
    InFile f;
    std::string why;
    EXPECT_FALSE(f.open(c.name, &why, c.most)) << c.name;
    EXPECT_FALSE(f.isOpen());
    EXPECT_NE(why.find(c.why), std::string::npos) << why;
  }
  InFile ok;
  EXPECT_TRUE(ok.open(kData + "counts.dat", nullptr, 1000));
}

TEST(InFile, KnowsWhenTheLastRecordHasNoLineEnd) {
  // newline.dat ends with its line end; a record taken from a string
  // without one is what a truncated file looks like.
  InFile f(kData + "newline.dat");
  std::string_view rec;
  while (f.next(rec)) EXPECT_FALSE(f.lastUnterminated());
  const std::string cut = ::testing::TempDir() + "cut.dat";
  {
    std::FILE* out = std::fopen(cut.c_str(), "wb");
    std::fputs("  1.0  2.0\n  3.0  4", out);
    std::fclose(out);
  }
  InFile g(cut);
  ASSERT_TRUE(g.next(rec));
  EXPECT_FALSE(g.lastUnterminated());
  ASSERT_TRUE(g.next(rec));
  EXPECT_TRUE(g.lastUnterminated());
  EXPECT_EQ(g.lastLength(), 8u);
  std::remove(cut.c_str());
}

// A streamed read gives the records of a whole read: across the blocks it
// reads, through a record longer than its buffer, after a rewind.
TEST(InFile, StreamedReadGivesTheRecordsOfAWholeRead) {
  std::string big;
  for (int i = 0; big.size() < 200000; ++i) big += std::to_string(i) + (i % 3 ? "\r\n" : "\n");
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"lines over several blocks", big},
      {"a record longer than a block", "head\n" + std::string(150000, 'x') + "\ntail"},
      {"no line end at all", "one record"},
      {"empty", ""},
  };
  const std::string path = ::testing::TempDir() + "streamed.dat";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(path, std::ios::binary) << c.text;
    InFile whole, streamed;
    ASSERT_TRUE(whole.open(path));
    ASSERT_TRUE(
        streamed.open(path, nullptr, static_cast<std::size_t>(-1), InFile::Reading::Streamed));
    const std::vector<std::string> expected = allRecords(whole);
    EXPECT_EQ(allRecords(streamed), expected);
    EXPECT_EQ(streamed.recordNumber(), whole.recordNumber());
    EXPECT_EQ(streamed.lastUnterminated(), whole.lastUnterminated());
    EXPECT_TRUE(streamed.atEnd());
    streamed.rewind();
    EXPECT_EQ(allRecords(streamed), expected);
  }
  std::remove(path.c_str());
}

TEST(InFile, ErrorsNameFileAndRecord) {
  InFile f(kData + "bad_number.dat");
  double v[3];
  Layout l("(3F10.3)");
  read(f, l, {in(v, 3)});
  read(f, l, {in(v, 3)});
  EXPECT_EQ(v[2], 6.0);
  try {
    read(f, l, {in(v, 3)});
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()), kData +
                                         "bad_number.dat, record 3, columns 11-20: \"  1.2.3   \" "
                                         "is not a number (F10.3)");
  }
}

TEST(InFile, ReuseAcrossRecordsOfAFile) {
  // One box of 25 counts over three (10I8) records; the next box follows.
  InFile f(kData + "counts.dat");
  int box1[25], box2[10];
  Layout l("(10I8)");
  read(f, l, {in(box1, 25)});
  read(f, l, {in(box2, 10)});
  EXPECT_EQ(box1[24], 25);
  EXPECT_EQ(box2[9], 1000);
  EXPECT_TRUE(f.atEnd());
}

// A fresh directory per test, removed with its content afterwards.
class OutFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = ::testing::TempDir() + "korb-outfile-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern + "/";
  }
  void TearDown() override {
    for (const auto& n : entries()) std::remove((dir_ + n).c_str());
    rmdir(dir_.c_str());
  }
  std::vector<std::string> entries() const {
    std::vector<std::string> r;
    if (DIR* d = opendir(dir_.c_str())) {
      while (dirent* e = readdir(d))
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") r.push_back(e->d_name);
      closedir(d);
    }
    std::sort(r.begin(), r.end());
    return r;
  }
  static std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string dir_;
};

TEST_F(OutFileTest, WritesBesideAndRenamesOnCommit) {
  OutFile f;
  ASSERT_TRUE(f.create(dir_ + "pcf.dat"));
  f.put("record 1");
  f.putRaw("record 2\nrecord 3\n");
  // Before the commit only the temporary file exists, in the same directory.
  auto names = entries();
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0].rfind("pcf.dat.tmp-", 0), 0u);
  std::string why;
  ASSERT_TRUE(f.commit(&why)) << why;
  EXPECT_EQ(entries(), std::vector<std::string>{"pcf.dat"});
  EXPECT_EQ(contents(dir_ + "pcf.dat"), "record 1\nrecord 2\nrecord 3\n");
  EXPECT_FALSE(f.isActive());
}

TEST_F(OutFileTest, ReplacesAnExistingFileKeepingItsPermissions) {
  std::string name = dir_ + "history1.dat";
  std::ofstream(name) << "old\n";
  chmod(name.c_str(), 0640);
  OutFile f;
  ASSERT_TRUE(f.create(name));
  f.put("new");
  EXPECT_EQ(contents(name), "old\n");  // untouched until the commit
  ASSERT_TRUE(f.commit());
  EXPECT_EQ(contents(name), "new\n");
  struct stat st {};
  ASSERT_EQ(stat(name.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(OutFileTest, DiscardAndDestructorLeaveTheOldFile) {
  std::string name = dir_ + "rcn.dat";
  std::ofstream(name) << "old\n";
  {
    OutFile f;
    ASSERT_TRUE(f.create(name));
    f.put("half written");
  }  // abandoned: discarded
  EXPECT_EQ(entries(), std::vector<std::string>{"rcn.dat"});
  EXPECT_EQ(contents(name), "old\n");

  OutFile g;
  ASSERT_TRUE(g.create(name));
  g.put("x");
  g.discard();
  EXPECT_EQ(entries(), std::vector<std::string>{"rcn.dat"});
  EXPECT_EQ(contents(name), "old\n");
  EXPECT_THROW(g.put("after discard"), Error);
  std::string why;
  EXPECT_FALSE(g.commit(&why));
}

TEST_F(OutFileTest, LargeOutputIsFlushedInBlocks) {
  OutFile f;
  ASSERT_TRUE(f.create(dir_ + "big.dat"));
  std::string expected;
  for (int i = 0; i < 20000; ++i) {
    std::string r = format(Layout("(I8,F12.4)"), {i, i * 0.5});
    f.put(r);
    expected += r + "\n";
  }
  ASSERT_TRUE(f.commit());
  EXPECT_EQ(contents(dir_ + "big.dat"), expected);
}

TEST_F(OutFileTest, FailuresNameTheFile) {
  OutFile f;
  std::string why;
  std::string name = dir_ + "missing/sub/pcf.dat";
  EXPECT_FALSE(f.create(name, &why));
  EXPECT_EQ(why, "cannot create " + name + ": No such file or directory");
  EXPECT_FALSE(f.create(dir_ + ".", &why));
  EXPECT_NE(why.find("is a directory"), std::string::npos);

  // The target turns into a directory before the commit: the rename fails,
  // the temporary file goes, nothing else changes.
  std::string target = dir_ + "late.dat";
  ASSERT_TRUE(f.create(target));
  f.put("data");
  ASSERT_EQ(mkdir(target.c_str(), 0755), 0);
  EXPECT_FALSE(f.commit(&why));
  EXPECT_EQ(why.rfind("cannot write " + target + ": ", 0), 0u) << why;
  EXPECT_EQ(entries(), std::vector<std::string>{"late.dat"});
  rmdir(target.c_str());
}

// Files written as a set: one that cannot be written (here the middle
// one) leaves no temporary file and keeps nobody else from being written;
// the old files are replaced whole, keeping their permissions.
TEST_F(OutFileTest, SeveralFilesAtOnce) {
  for (const char* n : {"a.dat", "c.dat"}) std::ofstream(dir_ + n) << "old\n";
  chmod((dir_ + "c.dat").c_str(), 0640);
  const std::string a = "new a\n", b = "new b\n", c = std::string(100000, 'c') + "\n";
  std::vector<OutFile::Whole> files(3);
  files[0].name = dir_ + "a.dat", files[0].text = a;
  files[1].name = dir_ + "missing/b.dat", files[1].text = b;
  files[2].name = dir_ + "c.dat", files[2].text = c;
  OutFile::writeWholeAll(files);
  EXPECT_TRUE(files[0].written);
  EXPECT_FALSE(files[1].written);
  EXPECT_EQ(files[1].why, "cannot create " + dir_ + "missing/b.dat: No such file or directory");
  EXPECT_TRUE(files[2].written) << files[2].why;
  EXPECT_EQ(entries(), (std::vector<std::string>{"a.dat", "c.dat"}));
  EXPECT_EQ(contents(dir_ + "a.dat"), a);
  EXPECT_EQ(contents(dir_ + "c.dat"), c);
  struct stat st {};
  ASSERT_EQ(stat((dir_ + "c.dat").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);

  // Every one fails: every old file stays as it was.
  files[0].name = dir_ + "missing/a.dat";
  files[2].name = dir_ + "c.dat/x";
  OutFile::writeWholeAll(files);
  for (const auto& f : files) EXPECT_FALSE(f.written) << f.name;
  EXPECT_EQ(entries(), (std::vector<std::string>{"a.dat", "c.dat"}));
  EXPECT_EQ(contents(dir_ + "a.dat"), a);
  EXPECT_EQ(contents(dir_ + "c.dat"), c);
}

// A name that is a directory, a FIFO or a device (or a link to one) is
// refused before anything is created: replacing it by a regular file would
// break what uses it. Nothing is left behind and the name keeps its kind.
TEST_F(OutFileTest, SpecialFilesAreRefused) {
  ASSERT_EQ(mkfifo((dir_ + "fifo").c_str(), 0644), 0);
  ASSERT_EQ(mkdir((dir_ + "folder").c_str(), 0755), 0);
  ASSERT_EQ(symlink("fifo", (dir_ + "to_fifo").c_str()), 0);
  ASSERT_EQ(symlink("folder", (dir_ + "to_folder").c_str()), 0);
  ASSERT_EQ(symlink("loop", (dir_ + "loop").c_str()), 0);
  struct Case {
    const char* name;
    const char* why;
  };
  const Case cases[] = {
      {"fifo", "it is not a regular file (a FIFO, a device or a socket)"},
      {"to_fifo", "it is not a regular file (a FIFO, a device or a socket)"},
      {"folder", "it is a directory"},
      {"to_folder", "it is a directory"},
      {"loop", "Too many levels of symbolic links"},
  };
  for (const Case& c : cases) {
    OutFile f;
    std::string why;
    EXPECT_FALSE(f.create(dir_ + c.name, &why)) << c.name;
    EXPECT_EQ(why, "cannot create " + dir_ + c.name + ": " + c.why);
  }
  struct stat st {};
  ASSERT_EQ(lstat((dir_ + "fifo").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(entries(),
            (std::vector<std::string>{"fifo", "folder", "loop", "to_fifo", "to_folder"}));
  rmdir((dir_ + "folder").c_str());
}

// A symbolic link is written through, as editors do: its final target is
// replaced (atomically, beside it, keeping its permissions) and the link
// stays a link. A link to a file not there yet creates the file.
TEST_F(OutFileTest, SymbolicLinksAreWrittenThrough) {
  ASSERT_EQ(mkdir((dir_ + "sub").c_str(), 0755), 0);
  std::ofstream(dir_ + "sub/table.dat") << "old\n";
  chmod((dir_ + "sub/table.dat").c_str(), 0600);
  ASSERT_EQ(symlink("sub/table.dat", (dir_ + "link").c_str()), 0);
  ASSERT_EQ(symlink((dir_ + "link").c_str(), (dir_ + "link2").c_str()), 0);  // absolute, chained
  ASSERT_EQ(symlink("sub/new.dat", (dir_ + "dangling").c_str()), 0);
  for (const char* name : {"link", "link2"}) {
    std::string why;
    ASSERT_TRUE(OutFile::writeWhole(dir_ + name, std::string("via ") + name + "\n", &why)) << why;
    EXPECT_EQ(contents(dir_ + "sub/table.dat"), std::string("via ") + name + "\n");
  }
  ASSERT_TRUE(OutFile::writeWhole(dir_ + "dangling", "fresh\n"));
  EXPECT_EQ(contents(dir_ + "sub/new.dat"), "fresh\n");
  struct stat st {};
  for (const char* name : {"link", "link2", "dangling"}) {
    ASSERT_EQ(lstat((dir_ + name).c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << name;
  }
  ASSERT_EQ(stat((dir_ + "sub/table.dat").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(entries(), (std::vector<std::string>{"dangling", "link", "link2", "sub"}));
  std::remove((dir_ + "sub/table.dat").c_str());
  std::remove((dir_ + "sub/new.dat").c_str());
  rmdir((dir_ + "sub").c_str());
}

// A program ended by SIGINT, SIGTERM or SIGHUP in the middle of a write
// leaves the old file as it was and no temporary file, and still ends by
// that signal (a shell or a batch system sees why it ended).
TEST_F(OutFileTest, SignalsDuringAWriteLeaveNoTemporaryFile) {
  const std::string name = dir_ + "table.dat";
  std::ofstream(name) << "old\n";
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    // A signal this process was started to ignore (nohup) stays ignored.
    struct sigaction now {};
    sigaction(sig, nullptr, &now);
    if (now.sa_handler == SIG_IGN) continue;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      OutFile f;
      if (!f.create(name)) _exit(10);
      for (int i = 0; i < 100000; ++i) f.put("a record of the table being written");
      raise(sig);
      _exit(11);  // not reached: the signal ends the program
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << sig << ": status " << status;
    EXPECT_EQ(WTERMSIG(status), sig);
    EXPECT_EQ(entries(), std::vector<std::string>{"table.dat"}) << sig;
    EXPECT_EQ(contents(name), "old\n");
  }
}

}  // namespace
}  // namespace korb::rec
