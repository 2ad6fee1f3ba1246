// The frame loop of korb-rdf on its own: which frames of several files it
// hands on, where it says they came from, the species carried from file to
// file, the frame counted staying intact while the next one is read, and
// errors of either side reaching the caller.
#include "rdf/frame_loop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "traj/options.h"

namespace korb::rdf {
namespace {

// One file of frames held in memory. Frame k (1-based) of the whole
// trajectory carries k as its timestep and in every coordinate, so a frame
// handed on can be told from any other. `kindsAfter[i]` are the species
// known once the file's frame i has been read (a species may appear late);
// `failAt` makes reading or skipping that frame of the file throw.
struct MemoryFile {
  std::string name;
  std::vector<long long> frames;  // the trajectory's numbers of its frames
  std::vector<std::vector<std::string>> kindsAfter;
  long long failAt = 0;  // 1-based in the file; 0: never
};

// What the readers were asked, for every test to look at.
struct Log {
  std::mutex m;
  std::condition_variable changed;
  long long reads = 0;          // next() and skip() calls, over all files
  long long lastFrame = 0;      // the trajectory's number of the last frame read or skipped
  std::vector<long long> read;  // frames read (not skipped), by their number
  std::vector<std::string> opened;
  std::vector<std::vector<std::string>> knownAtOpen;
  void note(long long frame, bool wasRead) {
    {
      const std::lock_guard<std::mutex> lock(m);
      ++reads;
      if (frame > 0) lastFrame = frame;
      if (frame > 0 && wasRead) read.push_back(frame);
    }
    changed.notify_all();
  }
};

class MemoryReader : public traj::Reader {
 public:
  MemoryReader(const MemoryFile& file, Log& log)
      : traj::Reader(file.name), file_(file), log_(log) {}
  bool next(traj::Frame& f) override {
    const bool more = step();
    if (more) {
      const double k = static_cast<double>(file_.frames[at_ - 1]);
      f.timestep = file_.frames[at_ - 1];
      f.kind.assign(4, 0);
      f.xyz.assign(12, k);
    }
    log_.note(more ? file_.frames[at_ - 1] : 0, true);
    return more;
  }
  bool skip() override {
    const bool more = step();
    log_.note(more ? file_.frames[at_ - 1] : 0, false);
    return more;
  }
  const traj::Kinds& kinds() const override { return kinds_; }

 private:
  bool step() {
    if (at_ >= file_.frames.size()) return false;
    ++at_;
    if (file_.failAt == static_cast<long long>(at_))
      throw traj::ReadError(file_.name, static_cast<long long>(at_), 7, "a broken frame");
    ++frames_;
    kinds_.names = file_.kindsAfter[at_ - 1];
    return true;
  }
  const MemoryFile& file_;
  Log& log_;
  std::size_t at_ = 0;
  traj::Kinds kinds_;
};

Trajectory memoryTrajectory(const std::vector<MemoryFile>& files, Log& log) {
  return Trajectory(files.size(),
                    [&files, &log](std::size_t k, const traj::OpenOptions& o) {
                      {
                        const std::lock_guard<std::mutex> lock(log.m);
                        log.opened.push_back(files[k].name);
                        log.knownAtOpen.push_back(o.knownKinds);
                      }
                      return std::make_unique<MemoryReader>(files[k], log);
                    },
                    {});
}

// Files of 2, 3 and 2 frames (7 in all); the second file meets a third
// species in its second frame.
std::vector<MemoryFile> threeFiles() {
  const std::vector<std::string> ab = {"A", "B"}, abc = {"A", "B", "C"};
  return {
      {"one", {1, 2}, {ab, ab}}, {"two", {3, 4, 5}, {ab, abc, abc}}, {"three", {6, 7}, {abc, abc}}};
}

// Where frame k of threeFiles() lies.
struct Place {
  const char* file;
  long long inFile;
};
const Place kPlaces[] = {{"one", 1}, {"one", 2},   {"two", 1},  {"two", 2},
                         {"two", 3}, {"three", 1}, {"three", 2}};

struct Seen {
  long long number, timestep;
  std::string file;
  long long inFile;
  std::vector<std::string> kinds;
};

std::vector<Seen> run(Trajectory& t, const Selection& sel, LoopStats* stats = nullptr) {
  std::vector<Seen> seen;
  const LoopStats st = forEachFrame(t, sel, [&](const traj::Frame& f, const FrameInfo& info) {
    seen.push_back({info.number, f.timestep, info.file, info.inFile, info.kinds.names});
  });
  if (stats) *stats = st;
  return seen;
}

// first, first + every, ... up to last, over the files as one trajectory:
// each frame handed on is the frame of its number, named by its file and
// its place there; the frames passed over are skipped (their numbers are
// never parsed) and counted; frames beyond `last` are never asked for, nor
// files that hold only such frames.
TEST(FrameLoop, SelectsFramesAcrossFiles) {
  struct Case {
    const char* name;
    Selection sel;
    std::vector<long long> want;
    long long lastAsked;  // the frame of the trajectory the readers went up to
  };
  const Case cases[] = {
      {"all", {1, 0, 1}, {1, 2, 3, 4, 5, 6, 7}, 7},
      {"every 3 from the second, across every file", {2, 0, 3}, {2, 5}, 7},
      {"every 2 from the third up to the sixth", {3, 6, 2}, {3, 5}, 6},
      {"up to the fourth: the third file is never opened", {1, 4, 1}, {1, 2, 3, 4}, 4},
      {"the first frame of the second file alone", {3, 3, 1}, {3}, 3},
      {"the very last frame", {7, 0, 1}, {7}, 7},
      {"every 10: the first frame only", {1, 0, 10}, {1}, 7},
      {"first beyond the end", {8, 0, 1}, {}, 7},
      {"last beyond the end", {6, 20, 1}, {6, 7}, 7},
  };
  const std::vector<MemoryFile> files = threeFiles();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Log log;
    Trajectory t = memoryTrajectory(files, log);
    LoopStats st;
    const std::vector<Seen> seen = run(t, c.sel, &st);
    ASSERT_EQ(seen.size(), c.want.size());
    for (std::size_t i = 0; i < seen.size(); ++i) {
      const long long k = c.want[i];
      EXPECT_EQ(seen[i].number, k);
      EXPECT_EQ(seen[i].timestep, k) << "frame " << k << " is not the frame read";
      EXPECT_EQ(seen[i].file, kPlaces[k - 1].file) << "frame " << k;
      EXPECT_EQ(seen[i].inFile, kPlaces[k - 1].inFile) << "frame " << k;
    }
    EXPECT_EQ(log.read, c.want) << "frames read rather than skipped";
    EXPECT_EQ(st.used, static_cast<long long>(c.want.size()));
    EXPECT_EQ(st.skipped, c.lastAsked - st.used);
    // The readers went up to lastAsked (and one call past it at the end of
    // the trajectory, to learn that it ended), no farther.
    const std::size_t filesOpened = c.lastAsked <= 2 ? 1 : c.lastAsked <= 5 ? 2 : 3;
    EXPECT_EQ(log.opened.size(), filesOpened);
    EXPECT_GE(log.reads, c.lastAsked);
    EXPECT_LE(log.reads, c.lastAsked + static_cast<long long>(files.size()));
  }
}

// Each file after the first is opened with the species the previous file
// ended with (including those it met late), and each frame carries the
// species known when it was read.
TEST(FrameLoop, SpeciesCarriedFromFileToFile) {
  const std::vector<MemoryFile> files = threeFiles();
  Log log;
  Trajectory t = memoryTrajectory(files, log);
  const std::vector<Seen> seen = run(t, {});
  ASSERT_EQ(log.knownAtOpen.size(), 3u);
  EXPECT_TRUE(log.knownAtOpen[0].empty());
  EXPECT_EQ(log.knownAtOpen[1], (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(log.knownAtOpen[2], (std::vector<std::string>{"A", "B", "C"}));
  ASSERT_EQ(seen.size(), 7u);
  for (const Seen& s : seen)
    EXPECT_EQ(s.kinds.size(), s.number <= 3 ? 2u : 3u) << "frame " << s.number;
  EXPECT_EQ(t.kinds().names, (std::vector<std::string>{"A", "B", "C"}));
}

// The same through real files: XYZ files that list their species in
// another order, and a species the first file lacks, keep one index per
// species name over the trajectory.
TEST(FrameLoop, SpeciesIndexKeptByNameInRealFiles) {
  const std::filesystem::path dir =
      std::filesystem::path(::testing::TempDir()) / "korb_frame_loop_species";
  std::filesystem::create_directories(dir);
  const auto write = [&](const char* name, const std::string& text) {
    std::ofstream(dir / name) << text;
    return (dir / name).string();
  };
  const std::string a =
      write("a.xyz", "2\nfirst\nK 1 1 1\nCl 2 2 2\n2\nsecond\nK 1 1 1\nCl 2 2 2\n");
  const std::string b = write("b.xyz", "3\nthird\nCl 3 3 3\nNa 4 4 4\nK 5 5 5\n");
  traj::OpenOptions o;
  o.box = traj::parseBox("10,10,10");
  Trajectory t = Trajectory::ofFiles({a, b}, traj::Format::Xyz, o);
  std::vector<std::vector<std::uint16_t>> kinds;
  std::vector<std::string> names;
  std::vector<long long> inFile;
  std::vector<double> read;
  forEachFrame(t, {}, [&](const traj::Frame& f, const FrameInfo& info) {
    kinds.push_back(f.kind);
    names.push_back(info.file);
    inFile.push_back(info.inFile);
    read.push_back(info.fractionRead);
  });
  // The share of the two files' 85 bytes read when each frame was: up to
  // the start of its last line (16 and 42 of a's 51 bytes, 26 of b's 34).
  EXPECT_EQ(read, (std::vector<double>{16.0 / 85, 42.0 / 85, 77.0 / 85}));
  ASSERT_EQ(kinds.size(), 3u);
  EXPECT_EQ(kinds[0], (std::vector<std::uint16_t>{0, 1}));
  EXPECT_EQ(kinds[1], (std::vector<std::uint16_t>{0, 1}));
  EXPECT_EQ(kinds[2], (std::vector<std::uint16_t>{1, 2, 0}));  // Cl, Na, K
  EXPECT_EQ(t.kinds().names, (std::vector<std::string>{"K", "Cl", "Na"}));
  EXPECT_EQ(names, (std::vector<std::string>{a, a, b}));
  EXPECT_EQ(inFile, (std::vector<long long>{1, 2, 1}));
  std::filesystem::remove_all(dir);
}

// While a frame is counted the next one is read into other memory: the
// frame and what is said of it stay those of their own number even once
// the reader has moved on (into the next file, past a new species).
TEST(FrameLoop, FrameAndInfoStayWhileTheNextIsRead) {
  const std::vector<MemoryFile> files = threeFiles();
  Log log;
  Trajectory t = memoryTrajectory(files, log);
  std::vector<long long> checked;
  forEachFrame(t, {}, [&](const traj::Frame& f, const FrameInfo& info) {
    const long long k = info.number;
    if (k < 7) {
      // Until the reader has read the next frame (a guard against a hang
      // where nothing is read ahead, not a measure of time).
      std::unique_lock<std::mutex> lock(log.m);
      ASSERT_TRUE(
          log.changed.wait_for(lock, std::chrono::seconds(60), [&] { return log.lastFrame > k; }))
          << "the next frame was not read while frame " << k << " was counted";
    }
    EXPECT_EQ(f.timestep, k);
    EXPECT_EQ(f.xyz.front(), static_cast<double>(k));
    EXPECT_EQ(f.xyz.back(), static_cast<double>(k));
    EXPECT_EQ(info.file, kPlaces[k - 1].file) << "frame " << k;
    EXPECT_EQ(info.inFile, kPlaces[k - 1].inFile) << "frame " << k;
    EXPECT_EQ(info.kinds.names.size(), k <= 3 ? 2u : 3u) << "frame " << k;
    checked.push_back(k);
  });
  EXPECT_EQ(checked, (std::vector<long long>{1, 2, 3, 4, 5, 6, 7}));
}

struct CountFailed : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A failure of the count or of the reader ends the loop and reaches the
// caller as it was thrown, whichever frame, file or side it came from; the
// frames before it were counted.
TEST(FrameLoop, ErrorsOfEitherSideReachTheCaller) {
  struct Case {
    const char* name;
    long long failFile, failAt;  // a broken frame (file index, 1-based frame in it)
    long long countFailsAt;      // the count throws at this frame (0: never)
    Selection sel;
    bool readError;           // the caller gets the ReadError, else CountFailed
    long long countedBefore;  // frames counted before the failure
  };
  const Case cases[] = {
      {"the count fails on the first frame", 0, 0, 1, {}, false, 0},
      {"the count fails on the last frame", 0, 0, 7, {}, false, 6},
      {"the count fails while a broken frame is read ahead", 1, 2, 3, {}, false, 2},
      {"a frame read is broken", 1, 2, 0, {}, true, 3},
      // Every third frame: 1 and 4 are read, 5 is skipped.
      {"a frame skipped is broken", 1, 3, 0, {1, 0, 3}, true, 2},
      {"the first frame of the first file is broken", 0, 1, 0, {}, true, 0},
      {"the last frame is broken", 2, 2, 0, {}, true, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<MemoryFile> files = threeFiles();
    if (c.failAt > 0) files[c.failFile].failAt = c.failAt;
    Log log;
    Trajectory t = memoryTrajectory(files, log);
    long long counted = 0;
    try {
      forEachFrame(t, c.sel, [&](const traj::Frame& f, const FrameInfo&) {
        if (f.timestep == c.countFailsAt) throw CountFailed("count failed");
        ++counted;
      });
      ADD_FAILURE() << "no error reached the caller";
    } catch (const traj::ReadError& e) {
      EXPECT_TRUE(c.readError) << e.what();
      EXPECT_EQ(e.file, files[c.failFile].name);
      EXPECT_EQ(e.frame, c.failAt);
      EXPECT_EQ(e.reason, "a broken frame");
    } catch (const CountFailed& e) {
      EXPECT_FALSE(c.readError);
      EXPECT_STREQ(e.what(), "count failed");
    }
    EXPECT_EQ(counted, c.countedBefore);
  }
}

// A file that cannot be opened ends the loop the same way.
TEST(FrameLoop, FileThatCannotBeOpenedReachesTheCaller) {
  const std::vector<MemoryFile> files = threeFiles();
  Log log;
  Trajectory t(3,
               [&](std::size_t k, const traj::OpenOptions&) -> std::unique_ptr<traj::Reader> {
                 if (k == 1) throw traj::ReadError("two", 0, 0, "cannot be opened");
                 return std::make_unique<MemoryReader>(files[k], log);
               },
               {});
  long long counted = 0;
  try {
    forEachFrame(t, {}, [&](const traj::Frame&, const FrameInfo&) { ++counted; });
    ADD_FAILURE() << "no error reached the caller";
  } catch (const traj::ReadError& e) {
    EXPECT_EQ(e.file, "two");
    EXPECT_EQ(e.reason, "cannot be opened");
  }
  EXPECT_EQ(counted, 2);
}

}  // namespace
}  // namespace korb::rdf
