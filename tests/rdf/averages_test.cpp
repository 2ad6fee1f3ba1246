// korb-rdf's averages over frames built here: g, cn and their block errors
// against values worked out by hand, the block assignment, the selection of
// frames and the refusal of frames that disagree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "rdf/local_pass.h"
#include "rdf/program.h"

namespace korb::rdf {
namespace {

// Frames held in memory, behind the readers' interface.
class MemoryReader : public traj::Reader {
 public:
  MemoryReader(std::vector<traj::Frame> frames, std::vector<std::string> names)
      : traj::Reader("memory"), held_(std::move(frames)) {
    kinds_.names = std::move(names);
  }
  bool next(traj::Frame& f) override {
    if (at_ >= held_.size()) return false;
    f = held_[at_++];
    ++frames_;
    return true;
  }
  bool skip() override {
    if (at_ >= held_.size()) return false;
    ++at_;
    ++frames_;
    return true;
  }
  const traj::Kinds& kinds() const override { return kinds_; }

 private:
  std::vector<traj::Frame> held_;
  std::size_t at_ = 0;
  traj::Kinds kinds_;
};

// A cubic frame of edge L with atoms (kind, x, y, z).
traj::Frame frame(double L, std::vector<std::array<double, 4>> atoms) {
  traj::Frame f;
  f.cell.h = {{{L, 0, 0}, {0, L, 0}, {0, 0, L}}};
  for (const auto& a : atoms) {
    f.kind.push_back(static_cast<std::uint16_t>(a[0]));
    f.xyz.insert(f.xyz.end(), {a[1], a[2], a[3]});
  }
  return f;
}

Trajectory memoryTrajectory(std::vector<traj::Frame> frames) {
  return Trajectory(
      1,
      [frames](std::size_t, const traj::OpenOptions&) {
        return std::make_unique<MemoryReader>(frames, std::vector<std::string>{"A", "B"});
      },
      {});
}

// Two A atoms and one B, bins of 1 up to 3, three frames:
//   1 (L 10): A-A 1.5, A1-B 2.5, A2-B sqrt(8.5) = 2.92
//   2 (L 12): A-A 0.5, B at z 11.5 is 0.5 from A1 (image) and 0.71 from A2
//   3 (L 10): A-A 2.2, B at x 8.7 is 1.3 from A1 (image), A2 out of reach
// Ordered pairs in bins 0, 1, 2:
//   A-A: {0,2,0}, {2,0,0}, {0,0,2};   A-B and B-A: {0,0,2}, {2,0,0}, {0,1,0}.
std::vector<traj::Frame> handFrames() {
  return {frame(10, {{0, 0, 0, 0}, {0, 1.5, 0, 0}, {1, 0, 2.5, 0}}),
          frame(12, {{0, 0, 0, 0}, {0, 0.5, 0, 0}, {1, 0, 0, 11.5}}),
          frame(10, {{0, 0, 0, 0}, {0, 2.2, 0, 0}, {1, 8.7, 0, 0}})};
}

Options handOptions(int blocks) {
  Options o;
  o.files = {"memory"};
  o.rmax = 3, o.dr = 1, o.bins = 3, o.blocks = blocks, o.threads = 2;
  o.pairs = {"A-A", "A-B", "B-A"};
  return o;
}

struct Expect {
  const char* what;
  double got, want;
};

TEST(Averages, GCnAndErrorsAsWorkedOutByHand) {
  const double shell[3] = {4 * std::numbers::pi / 3, 7 * 4 * std::numbers::pi / 3,
                           19 * 4 * std::numbers::pi / 3};
  const double V[3] = {1000, 1728, 1000};
  // g_f(k) = n V / (Na Nb* shell_k); A-A: Na 2, Nb* 1. A-B: 2 x 1. B-A: 1 x 2.
  auto g = [&](int f, int k, double n) { return n * V[f] / (2.0 * shell[k]); };
  {
    // Five blocks asked, three frames: B' = 3, each frame its own block.
    Trajectory t = memoryTrajectory(handFrames());
    const Computed c = compute(t, handOptions(5));
    ASSERT_EQ(c.averages.frames, 3);
    ASSERT_EQ(c.averages.blocks, 3);
    const PairTable &aa = c.averages.pairs[0], &ab = c.averages.pairs[1], &ba = c.averages.pairs[2];
    // cn A-A per frame: bin 0 {0,1,0}, bin 1 {1,1,0}: mean 1/3 and 2/3;
    // standard deviation of {0,1,0} is sqrt(1/3), over sqrt(3): 1/3.
    // cn B-A (B at the centre, Na = 1): bin 1 {0,2,1}: mean 1, sd 1, err 1/sqrt(3).
    const double gab2 = g(0, 2, 2) / 3;  // only frame 1 has A-B pairs in bin 2
    const double sd = std::sqrt(((g(0, 2, 2) - gab2) * (g(0, 2, 2) - gab2) + 2 * gab2 * gab2) / 2);
    const Expect cases[] = {
        {"g A-A bin 1", aa.g[1], g(0, 1, 2) / 3},
        {"g A-A bin 0", aa.g[0], g(1, 0, 2) / 3},
        {"g A-B bin 2", ab.g[2], gab2},
        {"err A-B bin 2", ab.gErr[2], sd / std::sqrt(3.0)},
        {"g B-A = g A-B, bin 0", ba.g[0], ab.g[0]},
        {"cn A-A bin 0", aa.cn[0], 1.0 / 3},
        {"cn A-A bin 1", aa.cn[1], 2.0 / 3},
        {"cn A-A bin 2", aa.cn[2], 1.0},
        {"cnerr A-A bin 0", aa.cnErr[0], 1.0 / 3},
        {"cnerr A-A bin 2", aa.cnErr[2], 0.0},
        {"cn A-B bin 1", ab.cn[1], (1.0 + 0.5) / 3},
        {"cn B-A bin 1", ba.cn[1], 1.0},
        {"cnerr B-A bin 1", ba.cnErr[1], 1 / std::sqrt(3.0)},
        {"mean volume", c.averages.meanVolume, (1000 + 1728 + 1000) / 3.0},
    };
    for (const Expect& e : cases)
      EXPECT_NEAR(e.got, e.want, 1e-12 * (1 + std::fabs(e.want))) << e.what;
  }
  {
    // Two blocks of three frames: frames 1, 2 in block 0, frame 3 in block 1.
    // cn A-A bin 0: block means 0.5 and 0: sd 0.5 / sqrt(2), err 0.25.
    Trajectory t = memoryTrajectory(handFrames());
    const Computed c = compute(t, handOptions(2));
    EXPECT_EQ(c.averages.blocks, 2);
    EXPECT_NEAR(c.averages.pairs[0].cnErr[0], 0.25, 1e-15);
  }
  {
    // One block: no error.
    Trajectory t = memoryTrajectory(handFrames());
    const Computed c = compute(t, handOptions(1));
    EXPECT_EQ(c.averages.pairs[0].cnErr[0], 0.0);
    EXPECT_EQ(c.averages.pairs[1].gErr[2], 0.0);
  }
}

TEST(Averages, BlockOfAFrameIsFloorOfIBOverF) {
  struct Case {
    long long blocks, frames;
    std::vector<long long> want;
  } cases[] = {
      {3, 7, {0, 0, 0, 1, 1, 2, 2}},
      {2, 3, {0, 0, 1}},
      {5, 5, {0, 1, 2, 3, 4}},
      {4, 10, {0, 0, 0, 1, 1, 2, 2, 2, 3, 3}},
  };
  for (const Case& c : cases)
    for (long long i = 0; i < c.frames; ++i)
      EXPECT_EQ(blockOf(i, c.blocks, c.frames), c.want[i]) << c.blocks << " blocks of " << c.frames;
}

TEST(Averages, SelectionOfFrames) {
  struct Case {
    long long first, last, every;
    long long used, skipped, firstUsed, lastUsed;
  } cases[] = {
      {1, 0, 1, 3, 0, 1, 3},  // all
      {2, 0, 1, 2, 1, 2, 3},  // from the second
      {1, 0, 2, 2, 1, 1, 3},  // every other
      {1, 2, 1, 2, 0, 1, 2},  // up to the second: the third is not read
      {2, 2, 5, 1, 1, 2, 2},
  };
  for (const Case& k : cases) {
    Trajectory t = memoryTrajectory(handFrames());
    Options o = handOptions(5);
    o.first = k.first, o.last = k.last, o.every = k.every;
    const Computed c = compute(t, o);
    EXPECT_EQ(c.loop.used, k.used) << k.first << " " << k.last << " " << k.every;
    EXPECT_EQ(c.loop.skipped, k.skipped) << k.first << " " << k.last << " " << k.every;
    EXPECT_EQ(c.firstUsed, k.firstUsed);
    EXPECT_EQ(c.lastUsed, k.lastUsed);
  }
  Trajectory t = memoryTrajectory(handFrames());
  Options o = handOptions(5);
  o.first = 4;
  EXPECT_THROW(compute(t, o), InputError);
}

TEST(Averages, FramesThatDisagreeAreRefused) {
  std::vector<traj::Frame> frames = handFrames();
  frames[1] = frame(12, {{0, 0, 0, 0}, {1, 0.5, 0, 0}, {1, 0, 0, 11.5}});  // one A became B
  Trajectory t = memoryTrajectory(frames);
  try {
    compute(t, handOptions(5));
    FAIL() << "accepted";
  } catch (const InputError& e) {
    EXPECT_NE(std::string(e.what()).find("memory: frame 2: 1 atoms of A"), std::string::npos)
        << e.what();
  }
  Trajectory u = memoryTrajectory(handFrames());
  Options o = handOptions(5);
  o.pairs = {"A-C"};
  EXPECT_THROW(compute(u, o), UsageError);
}

}  // namespace
}  // namespace korb::rdf

namespace korb::rdf {
namespace {

// The per-block sums split as ranks split the frames (each frame added to
// one of three partial sums, the partial sums then added up) against one
// sum over the frames in order: with a fixed cell every value bit for bit,
// with a changing cell g within 1e-12 and cn still exact.
TEST(Averages, BlockSumsGiveTheSameAveragesInAnyOrderOfAdding) {
  const int bins = 40, F = 23, B = 5;
  const std::vector<Pair> pairs = {{0, 0, "A-A"}, {0, 1, "A-B"}};
  const std::vector<long long> atoms = {300, 200};
  std::uint64_t seed = 12345;
  auto rnd = [&] { return (seed = seed * 6364136223846793005ULL + 1442695040888963407ULL) >> 33; };
  std::vector<std::vector<std::int64_t>> counts(F * pairs.size(), std::vector<std::int64_t>(bins));
  for (auto& col : counts)
    for (auto& n : col) n = static_cast<std::int64_t>(rnd() % 5000);
  for (const bool fixedCell : {true, false}) {
    std::vector<double> volume(F);
    for (int f = 0; f < F; ++f)
      volume[f] = fixedCell ? 8615.123456789
                            : 8615.123456789 * (1 + 1e-3 * static_cast<double>(rnd() % 97));
    BlockSums whole(B, 2, bins);
    std::vector<BlockSums> parts(3, BlockSums(B, 2, bins));
    for (int f = 0; f < F; ++f) {
      const std::int64_t* cols[2] = {counts[2 * f].data(), counts[2 * f + 1].data()};
      whole.add(blockOf(f, B, F), cols, volume[f]);
      parts[rnd() % 3].add(blockOf(f, B, F), cols, volume[f]);
    }
    BlockSums summed(B, 2, bins);
    for (const BlockSums& p : {parts[2], parts[0], parts[1]}) {
      for (std::size_t i = 0; i < summed.counts.size(); ++i) {
        summed.counts[i] += p.counts[i], summed.running[i] += p.running[i];
        summed.weighted[i] += p.weighted[i];
      }
      for (int b = 0; b < B; ++b) summed.frames[b] += p.frames[b], summed.volume[b] += p.volume[b];
      summed.minVolume = std::min(summed.minVolume, p.minVolume);
      summed.maxVolume = std::max(summed.maxVolume, p.maxVolume);
    }
    const Averages a = averagesOf(whole, 0.25, pairs, atoms);
    const Averages b = averagesOf(summed, 0.25, pairs, atoms);
    ASSERT_EQ(a.frames, F);
    ASSERT_EQ(b.frames, F);
    EXPECT_EQ(a.blocks, B);
    for (std::size_t p = 0; p < pairs.size(); ++p) {
      EXPECT_EQ(a.pairs[p].cn, b.pairs[p].cn);
      EXPECT_EQ(a.pairs[p].cnErr, b.pairs[p].cnErr);
      if (fixedCell) {
        EXPECT_EQ(a.pairs[p].g, b.pairs[p].g);
        EXPECT_EQ(a.pairs[p].gErr, b.pairs[p].gErr);
        EXPECT_EQ(a.meanVolume, b.meanVolume);
      } else {
        for (int k = 0; k < bins; ++k) {
          EXPECT_NEAR(a.pairs[p].g[k], b.pairs[p].g[k], 1e-12 * std::abs(a.pairs[p].g[k]));
          EXPECT_NEAR(a.pairs[p].gErr[k], b.pairs[p].gErr[k], 1e-10 * std::abs(a.pairs[p].g[k]));
        }
        EXPECT_NEAR(a.meanVolume, b.meanVolume, 1e-12 * a.meanVolume);
      }
      // g from the definition, frame by frame: the sums hold the right frames.
      for (int k : {0, 17, bins - 1}) {
        const double kk = k, dr = 0.25;
        const double shell = 4 * std::numbers::pi / 3 *
                             ((kk + 1) * (kk + 1) * (kk + 1) - kk * kk * kk) * dr * dr * dr;
        const double na = 300, nb = p == 0 ? 299 : 200;
        double g = 0;
        for (int f = 0; f < F; ++f)
          g += static_cast<double>(counts[2 * f + p][k]) * volume[f] / (na * nb * shell);
        EXPECT_NEAR(a.pairs[p].g[k], g / F, 1e-12 * g / F);
      }
    }
  }
}

}  // namespace
}  // namespace korb::rdf

namespace korb::rdf {
namespace {

// The local-structure pass over the frames kept from the first pass and
// over the trajectory read again (frames too large to keep) writes the
// same tables, whatever the number of threads.
TEST(LocalPass, KeptAndReadAgainAlike) {
  Options o;
  const char* argv[] = {"korb-rdf",
                        "--angles",
                        "Cl-K-Cl,K-K-Cl",
                        "--cn-dist",
                        "K-Cl,Cl-Cl",
                        "--cut",
                        "Cl-Cl=5.2,K-K=5.0",
                        "--last",
                        "6",
                        KORB_EXAMPLES "/kcl_traj.lammpstrj.gz"};
  std::string first;
  for (const int threads : {1, 3}) {
    o = parseOptions(10, argv);
    o.threads = threads;
    Trajectory t = Trajectory::ofFiles(o.files, o.format, o.open);
    KeptFrames kept;
    const Computed c = compute(t, o, {}, nullptr, [&](const traj::Frame& f, const FrameInfo& info) {
      kept.keep(f, info);
    });
    ASSERT_TRUE(kept.complete());
    ASSERT_EQ(kept.size(), 6u);
    const LocalTables fromKept = localStructure(o, c, &kept);
    const LocalTables readAgain = localStructure(o, c);
    const std::string text = anglesText(c, o, fromKept) + cnDistText(c, o, fromKept);
    EXPECT_EQ(anglesText(c, o, readAgain) + cnDistText(c, o, readAgain), text);
    if (first.empty()) first = text;
    EXPECT_EQ(text, first) << threads;
  }
}

}  // namespace
}  // namespace korb::rdf
