/*
 * Reads small LAMMPS text dumps through openTrajectory, openTrajectoryRange and readAll, and
 * compares cells, positions, species indices, time steps and error messages with values worked out
 * by hand or by a second route. The expected values come from fixtures, from dumps typed into the
 * test, or from splitDump and project, which cut a fixture into rows and write it out again with
 * chosen columns. A reader is driven by next or skip until it returns false, and the tests ask for
 * kinds after a frame has been passed. Damaged input is expected to surface as a ReadError. The
 * decompression thread setting is shared by the whole process, so the test that changes it puts it
 * back.
 */
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "traj/line_source.h"
#include "traj/options.h"
#include "traj/reader.h"
#include "traj_test_util.h"

namespace korb::traj {
namespace {

using namespace korb::traj::testing;

TEST(LammpsDump, OrthogonalFramesInIdOrderWhateverTheColumnOrder) {
  const auto frames = readAll(dataFile("orthogonal.lammpstrj"));
  ASSERT_EQ(frames.size(), 2u);
  const Frame& f0 = frames[0];
  EXPECT_EQ(f0.timestep, 0);
  EXPECT_DOUBLE_EQ(f0.cell.h[0][0], 10.0);
  EXPECT_DOUBLE_EQ(f0.cell.h[1][1], 10.0);
  EXPECT_DOUBLE_EQ(f0.cell.h[2][2], 12.0);
  EXPECT_EQ(f0.cell.h[1][0], 0.0);
  EXPECT_EQ(f0.kind, (std::vector<std::uint16_t>{0, 1, 0, 1}));
  // Tolerance 0 is fair here: these decimals are exact in binary and the positions are expected as
  // written, negative ones included.
  EXPECT_VEC_NEAR(position(f0, 1), (Vec{4.5, -1.5, 12.5}), 0);

  // Frame 2 lists the columns and the atoms in another order.
  const Frame& f1 = frames[1];
  EXPECT_EQ(f1.timestep, 50);
  EXPECT_DOUBLE_EQ(f1.cell.volume(), 10.5 * 10.5 * 12.5);
  EXPECT_EQ(f1.kind, (std::vector<std::uint16_t>{0, 1, 0, 1}));
  // In id order, not in the order of the file's lines; the values are again exact in binary, so
  // they are compared without tolerance.
  const std::vector<Vec> want = {
      {1.25, 2.25, 3.25}, {4.75, -1.0, 12.0}, {9.5, 7.25, 3.5}, {0.25, 0.5, 2.0}};
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_VEC_NEAR(position(f1, i), want[i], 0);
}

// A kind is an index into kinds().names, so the indices in Frame::kind mean nothing without the
// names of the same reader.
TEST(LammpsDump, NumericTypesAreSortedAndNamedByTheTypesOption) {
  auto plain = openTrajectory(dataFile("orthogonal.lammpstrj"), Format::LammpsDump, {});
  Frame f;
  ASSERT_TRUE(plain->next(f));
  EXPECT_TRUE(plain->kinds().numeric);
  // Without an element column or a types option the type numbers themselves serve as names.
  EXPECT_EQ(plain->kinds().names, (std::vector<std::string>{"1", "2"}));

  OpenOptions opts;
  opts.typeNames = parseTypeNames("2=Cl,1=K");
  auto named = openTrajectory(dataFile("orthogonal.lammpstrj"), Format::Auto, opts);
  ASSERT_TRUE(named->next(f));
  // Type 2 is given first in the option, yet K stays at index 0: the type numbers set the order,
  // not the order of the option.
  EXPECT_EQ(named->kinds().names, (std::vector<std::string>{"K", "Cl"}));
  EXPECT_EQ(f.kind, (std::vector<std::uint16_t>{0, 1, 0, 1}));

  // Types given one name are one species.
  opts.typeNames = parseTypeNames("1=Ar,2=Ar");
  auto merged = openTrajectory(dataFile("orthogonal.lammpstrj"), Format::Auto, opts);
  ASSERT_TRUE(merged->next(f));
  EXPECT_EQ(merged->kinds().names, (std::vector<std::string>{"Ar"}));
  // Both types now share index 0, so the number of names can be smaller than the number of types
  // in the file.
  EXPECT_EQ(f.kind, (std::vector<std::uint16_t>{0, 0, 0, 0}));
}

TEST(LammpsDump, TriclinicBoundingBoxAndScaledPositions) {
  // Cell corners (2, -1, 3) .. (12, 7, 9) with xy = 1, xz = -0.5, yz = 0.75,
  // written as LAMMPS' bounding box; positions scaled, ids out of order.
  const auto frames = readAll(dataFile("triclinic.lammpstrj"));
  ASSERT_EQ(frames.size(), 1u);
  const Frame& f = frames[0];
  EXPECT_EQ(f.timestep, 1000);
  // LAMMPS widens the box bounds by the tilts, which must be taken off again: x is written from 2
  // + min(0, 1, -0.5, 0.5) = 1.5 to 12 + max(0, 1, -0.5, 0.5) = 13, and 11.5 less the 1.5 of tilt
  // gives the edge of 10.
  EXPECT_VEC_NEAR(f.cell.h[0], (Vec{10, 0, 0}), 1e-12);
  EXPECT_VEC_NEAR(f.cell.h[1], (Vec{1, 8, 0}), 1e-12);
  EXPECT_VEC_NEAR(f.cell.h[2], (Vec{-0.5, 0.75, 6}), 1e-12);
  // The cell matrix is lower triangular, so the volume is the product of its diagonal, 10 * 8 * 6.
  EXPECT_DOUBLE_EQ(f.cell.volume(), 480.0);
  // Atom 1: (2, -1, 3) + 0.5 a + 0.25 b + 0.5 c; atom 2: 0.1 a + 0.5 b + c.
  EXPECT_VEC_NEAR(position(f, 0), (Vec{7.0, 1.375, 6.0}), 1e-12);
  // Worked out: (2, -1, 3) + (1, 0, 0) + (0.5, 4, 0) + (-0.5, 0.75, 6) = (3, 3.75, 9).
  EXPECT_VEC_NEAR(position(f, 1), (Vec{3.0, 3.75, 9.0}), 1e-12);
  // This atom sits on the cell's lower corner, which shows that the origin is added to scaled
  // positions.
  EXPECT_VEC_NEAR(position(f, 2), (Vec{2.0, -1.0, 3.0}), 1e-12);
  EXPECT_EQ(f.kind, (std::vector<std::uint16_t>{0, 1, 0}));
}

TEST(LammpsDump, GeneralTriclinicBoxIsTurnedKeepingItsShape) {
  // a = (0, 3, 4), b = (-6, 0, 0), c = (1, 1, 7), origin (1, 2, 3).
  const auto frames = readAll(dataFile("general.lammpstrj"));
  ASSERT_EQ(frames.size(), 1u);
  const Frame& f = frames[0];
  const auto& h = f.cell.h;
  // The turned cell has a along x and b in the xy plane; these three entries must be exactly zero,
  // not merely small.
  EXPECT_EQ(h[0][1], 0.0);
  EXPECT_EQ(h[0][2], 0.0);
  EXPECT_EQ(h[1][2], 0.0);
  // Lengths and dot products do not change under a rotation, so they can be taken from the vectors
  // as written: |a| = sqrt(9 + 16) = 5, a.c = 3 + 28 = 31, b.c = -6.
  EXPECT_NEAR(length(h[0]), 5.0, 1e-12);
  EXPECT_NEAR(length(h[1]), 6.0, 1e-12);
  EXPECT_NEAR(length(h[2]), std::sqrt(51.0), 1e-12);
  EXPECT_NEAR(dot(h[0], h[1]), 0.0, 1e-12);
  EXPECT_NEAR(dot(h[0], h[2]), 31.0, 1e-12);
  EXPECT_NEAR(dot(h[1], h[2]), -6.0, 1e-12);
  // From the written vectors: b x c = (0, 42, -6), and its product with a is 126 - 24 = 102.
  EXPECT_NEAR(f.cell.volume(), 102.0, 1e-12);
  // The atom at the body centre lies half the body diagonal from the one at the origin.
  const double diagonal = length(Vec{0 - 6 + 1, 3 + 0 + 1, 4 + 0 + 7});
  EXPECT_NEAR(length(minus(position(f, 1), position(f, 0))), diagonal / 2, 1e-12);
  // The distance alone would also hold if the cell were turned and the atoms were not. Fractional
  // coordinates tie the two together, and taking a difference of positions removes the origin.
  EXPECT_VEC_NEAR(fractional(h, minus(position(f, 1), position(f, 0))), (Vec{0.5, 0.5, 0.5}),
                  1e-12);
}

TEST(LammpsDump, ElementColumnNamesSpeciesInOrderOfFirstAppearance) {
  auto r = openTrajectory(dataFile("element.lammpstrj"), Format::Auto, {});
  Frame f;
  ASSERT_TRUE(r->next(f));
  EXPECT_FALSE(r->kinds().numeric);
  // Cl comes first because its line does, although the atom of id 1 is Na; the indices below are
  // in id order all the same.
  EXPECT_EQ(r->kinds().names, (std::vector<std::string>{"Cl", "Na", "O"}));
  EXPECT_EQ(f.kind, (std::vector<std::uint16_t>{1, 0, 0, 1, 2}));  // ids 1..5
  EXPECT_VEC_NEAR(position(f, 3), (Vec{25, -3, 4}), 0);            // unwrapped: taken as written
  EXPECT_FALSE(r->next(f));
}

TEST(LammpsDump, KnownKindsKeepTheirIndicesAndNewOnesAreAppended) {
  OpenOptions opts;
  // A caller that reads one trajectory through several readers needs the same index for the same
  // species in each; passing the names known so far gives that.
  opts.knownKinds = {"O", "Na", "K"};
  auto r = openTrajectory(dataFile("element.lammpstrj"), Format::Auto, opts);
  Frame f;
  ASSERT_TRUE(r->next(f));
  // K keeps index 2 though no atom of the file has it, and Cl, missing from the list, goes to the
  // end as 3.
  EXPECT_EQ(r->kinds().names, (std::vector<std::string>{"O", "Na", "K", "Cl"}));
  EXPECT_EQ(f.kind, (std::vector<std::uint16_t>{1, 3, 3, 1, 0}));
}

TEST(LammpsDump, CompressedFilesReadLikeThePlainOne) {
  const auto dir = scratch();
  const std::string text = readText(dataFile("orthogonal.lammpstrj"));
  // The gzip or zstd magic decides, not the name.
  // Decompressed on the reading thread and on a thread of its own.
  const bool byDefault = LineSource::decompressionThread();
  for (const bool thread : {false, true})
    for (const auto& [name, zstd] :
         {std::pair{"orthogonal.lammpstrj.gz", false}, std::pair{"orthogonal_no_suffix", false},
          std::pair{"orthogonal.lammpstrj.zst", true}, std::pair{"zstd_no_suffix", true}}) {
      SCOPED_TRACE(std::string(name) + (thread ? ", thread" : ""));
      // The call returns a reference to the setting, so this assigns it; it has to be set before
      // the file is opened below.
      LineSource::decompressionThread() = thread;
      const std::string path = (dir / name).string();
      const std::string gz = zstd ? writeZstd(path, text) : writeGzip(path, text);
      // Two of the names have no suffix, so the format has to be found from the decompressed text.
      EXPECT_EQ(detectFormat(gz), Format::LammpsDump);
      const auto a = readAll(dataFile("orthogonal.lammpstrj"));
      const auto b = readAll(gz);
      ASSERT_EQ(a.size(), b.size());
      for (std::size_t k = 0; k < a.size(); ++k) {
        EXPECT_EQ(a[k].xyz, b[k].xyz);
        EXPECT_EQ(a[k].kind, b[k].kind);
        EXPECT_EQ(a[k].timestep, b[k].timestep);
      }
    }
  // Later tests in the same process would otherwise run with the last value of the loop.
  LineSource::decompressionThread() = byDefault;
}

TEST(LammpsDump, SkipPassesOverFramesAndStillSettlesTheKinds) {
  auto r = openTrajectory(dataFile("element.lammpstrj"), Format::Auto, {});
  ASSERT_TRUE(r->skip());
  // The names are complete after skip alone, with no frame ever handed out by next.
  EXPECT_EQ(r->kinds().names, (std::vector<std::string>{"Cl", "Na", "O"}));
  EXPECT_FALSE(r->skip());

  auto o = openTrajectory(dataFile("orthogonal.lammpstrj"), Format::Auto, {});
  ASSERT_TRUE(o->skip());
  Frame f;
  ASSERT_TRUE(o->next(f));
  EXPECT_EQ(f.timestep, 50);
  // A skipped frame counts too: one skipped and one read make 2.
  EXPECT_EQ(o->framesRead(), 2);
  EXPECT_FALSE(o->skip());
  EXPECT_FALSE(o->next(f));
}

TEST(LammpsDump, UnitsAndTimeItemsBeforeTheTimeStep) {
  const auto dir = scratch();
  std::string text = readText(dataFile("orthogonal.lammpstrj"));
  // LAMMPS writes UNITS before the first frame only, TIME before every frame.
  std::string withItems;
  std::istringstream in(text);
  std::string line;
  bool first = true;
  while (std::getline(in, line)) {
    // getline has removed the line end, so the whole line can be compared; the items go in before
    // the line itself is copied.
    if (line == "ITEM: TIMESTEP") {
      if (first) withItems += "ITEM: UNITS\nmetal\n";
      withItems += "ITEM: TIME\n0.25\n";
      first = false;
    }
    withItems += line + "\n";
  }
  const auto a = readAll(dataFile("orthogonal.lammpstrj"));
  const auto b = readAll(writeText(dir, "items.lammpstrj", withItems));
  ASSERT_EQ(b.size(), 2u);
  // The second frame is the telling one: it has a TIME item but no UNITS, and is reached only if
  // the items of the first were passed correctly.
  EXPECT_EQ(a[1].xyz, b[1].xyz);
  // The step stays 50; the 0.25 of the TIME item does not replace it.
  EXPECT_EQ(b[1].timestep, 50);
}

// The dump LAMMPS itself wrote (tests/data/traj/lammps_triclinic.in): a
// tilted box, two MPI ranks (ids out of order), atoms that crossed the
// boundaries, and every kind of position column side by side.
struct LammpsFrame {
  std::string header;                          // TIMESTEP .. BOX BOUNDS lines
  std::vector<std::vector<std::string>> rows;  // by line
};

// Splits a dump into frames without using the reader under test. The column names are filled again
// at every ATOMS header, so on return they are those of the last frame, and the callers rely on
// the frames having the same columns. The text must begin with a TIMESTEP item, since lines are
// added to frames.back().
std::vector<LammpsFrame> splitDump(const std::string& text, std::vector<std::string>& names) {
  std::vector<LammpsFrame> frames;
  std::istringstream in(text);
  bool atoms = false;
  for (std::string line; std::getline(in, line);) {
    if (line == "ITEM: TIMESTEP") {
      frames.emplace_back();
      atoms = false;
    }
    if (line.rfind("ITEM: ATOMS", 0) == 0) {
      // 11 is the length of "ITEM: ATOMS"; what follows it on the line are the column names.
      std::istringstream h(line.substr(11));
      names.clear();
      for (std::string n; h >> n;) names.push_back(n);
      atoms = true;
    } else if (atoms) {
      std::istringstream fields(line);
      std::vector<std::string> row;
      for (std::string v; fields >> v;) row.push_back(v);
      frames.back().rows.push_back(row);
    } else {
      frames.back().header += line + "\n";
    }
  }
  return frames;
}

// The same dump with only `keep` columns.
std::string project(const std::vector<LammpsFrame>& frames, const std::vector<std::string>& names,
                    const std::vector<std::string>& keep) {
  // Every name in keep has to be one of names: for an unknown one find returns end, and the index
  // would lie one past the row.
  std::vector<std::size_t> cols;
  for (const auto& k : keep)
    cols.push_back(
        static_cast<std::size_t>(std::find(names.begin(), names.end(), k) - names.begin()));
  std::string out;
  for (const auto& f : frames) {
    out += f.header + "ITEM: ATOMS";
    for (const auto& k : keep) out += " " + k;
    out += "\n";
    for (const auto& row : f.rows) {
      // The columns come out in the order of keep, and the values are copied as text, so no digit
      // is lost on the way.
      for (std::size_t i = 0; i < cols.size(); ++i) out += (i ? " " : "") + row[cols[i]];
      out += "\n";
    }
  }
  return out;
}

TEST(LammpsDump, EveryKindOfPositionColumnGivesTheSameAtoms) {
  const auto dir = scratch();
  std::vector<std::string> names;
  const auto dump = splitDump(readText(dataFile("lammps_triclinic.lammpstrj")), names);
  ASSERT_EQ(dump.size(), 3u);
  ASSERT_EQ(names.size(), 18u);

  // The file is named after its columns, e.g. idtypexyz.lammpstrj, so the variants do not
  // overwrite each other.
  auto variant = [&](const std::vector<std::string>& keep) {
    std::string name;
    for (const auto& k : keep) name += k;
    return readAll(writeText(dir, name + ".lammpstrj", project(dump, names, keep)));
  };
  const auto wrapped = variant({"id", "type", "x", "y", "z"});
  // The column order is mixed on purpose here and in scaledUnwrapped: columns must be found by
  // name, and z may come before x.
  const auto scaled = variant({"xs", "id", "ys", "type", "zs"});
  const auto unwrapped = variant({"id", "type", "xu", "yu", "zu"});
  const auto scaledUnwrapped = variant({"zsu", "ysu", "xsu", "type", "id"});
  const auto whole = readAll(dataFile("lammps_triclinic.lammpstrj"));  // takes x y z

  // Looks a value up in the raw text by atom id, independently of the reader. It needs id to be
  // the first column of the fixture, as row[0] is taken for it.
  auto column = [&](const LammpsFrame& f, const std::string& n, std::size_t atomId) {
    const auto c =
        static_cast<std::size_t>(std::find(names.begin(), names.end(), n) - names.begin());
    for (const auto& row : f.rows)
      if (std::stoul(row[0]) == atomId) return std::stod(row[c]);
    // The lambda returns a double, so a fatal ASSERT cannot be used; the failure is recorded and 0
    // returned.
    ADD_FAILURE() << "no atom " << atomId;
    return 0.0;
  };
  bool crossed = false, shuffled = false;
  for (std::size_t k = 0; k < dump.size(); ++k) {
    SCOPED_TRACE("frame " + std::to_string(k + 1));
    const Frame& w = wrapped[k];
    ASSERT_EQ(w.atoms(), 36u);
    // With x y z among the 18 columns, the full file must give exactly what the file with those
    // columns alone gives.
    EXPECT_EQ(whole[k].xyz, w.xyz);
    EXPECT_EQ(whole[k].kind, w.kind);
    const auto& h = w.cell.h;
    for (std::size_t i = 0; i < w.atoms(); ++i) {
      const std::size_t id = i + 1;
      // True as soon as some line i does not hold id i + 1; without that, sorting by id would go
      // untested.
      shuffled = shuffled || std::stoul(dump[k].rows[i][0]) != id;
      const Vec x{column(dump[k], "x", id), column(dump[k], "y", id), column(dump[k], "z", id)};
      EXPECT_EQ(position(w, i), x);  // atom i is the atom of id i + 1
      // LAMMPS types count from 1 and kinds from 0, so types 1 and 2 become 0 and 1.
      EXPECT_EQ(w.kind[i], column(dump[k], "type", id) - 1);
      // Not exact, unlike the wrapped positions: the scaled values were rounded when written and
      // are multiplied by the cell.
      EXPECT_VEC_NEAR(position(scaled[k], i), x, 1e-8);
      // xu = x + ix a + iy b + iz c: holds only with the cell's own tilts
      // taken back out of LAMMPS' bounding box.
      const double ix = column(dump[k], "ix", id), iy = column(dump[k], "iy", id),
                   iz = column(dump[k], "iz", id);
      crossed = crossed || ix != 0 || iy != 0 || iz != 0;
      // h[1][0], h[2][0] and h[2][1] are the tilts xy, xz and yz. The entries above the diagonal
      // are zero, so their terms are left out.
      const Vec xu{x[0] + ix * h[0][0] + iy * h[1][0] + iz * h[2][0],
                   x[1] + iy * h[1][1] + iz * h[2][1], x[2] + iz * h[2][2]};
      EXPECT_VEC_NEAR(position(unwrapped[k], i), xu, 1e-8);
      EXPECT_VEC_NEAR(position(scaledUnwrapped[k], i), xu, 1e-8);
    }
  }
  EXPECT_TRUE(crossed) << "the fixture should hold atoms that crossed the boundaries";
  EXPECT_TRUE(shuffled) << "the fixture should hold ids out of order";
  // With a zero tilt the matching term above would vanish and a reader that ignored it would still
  // pass.
  EXPECT_NE(wrapped[0].cell.h[1][0], 0.0);
  EXPECT_NE(wrapped[0].cell.h[2][0], 0.0);
  EXPECT_NE(wrapped[0].cell.h[2][1], 0.0);
}

TEST(LammpsDump, TypeAndElementColumnsTypesOrderElementsName) {
  // The LAMMPS fixture has type and element (1 = Ar, 2 = Xe).
  std::vector<std::string> names;
  const auto dump = splitDump(readText(dataFile("lammps_triclinic.lammpstrj")), names);
  const auto dir = scratch();
  const std::string path = writeText(
      dir, "te.lammpstrj", project(dump, names, {"element", "id", "type", "x", "y", "z"}));
  auto r = openTrajectory(path, Format::Auto, {});
  Frame f;
  ASSERT_TRUE(r->next(f));
  // Numeric although element stands before type in the file: the types decide the indices, the
  // elements only supply the names.
  EXPECT_TRUE(r->kinds().numeric);
  EXPECT_EQ(r->kinds().names, (std::vector<std::string>{"Ar", "Xe"}));
  OpenOptions opts;
  opts.typeNames = {{2, "Kr"}};
  auto named = openTrajectory(path, Format::Auto, opts);
  ASSERT_TRUE(named->next(f));
  // The option wins over the element column for type 2; type 1 is not in it and keeps Ar from the
  // file.
  EXPECT_EQ(named->kinds().names, (std::vector<std::string>{"Ar", "Kr"}));
}

// Frames of a byte range: every split of the file gives each frame to
// exactly one of the two ranges, in order.
TEST(LammpsDump, ByteRangesShareTheFramesOut) {
  const std::string path = dataFile("lammps_triclinic.lammpstrj");
  const auto all = readAll(path);
  const auto size = static_cast<std::uint64_t>(readText(path).size());
  // A step of 97 bytes puts the cut at many different places within lines and headers; cut 0 gives
  // the head an empty range.
  for (std::uint64_t cut = 0; cut <= size; cut += 97) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    OpenOptions opts;
    opts.knownKinds = {"Ar", "Xe"};
    auto head = openTrajectoryRange(path, Format::LammpsDump, opts, 0, cut);
    auto tail = openTrajectoryRange(path, Format::LammpsDump, opts, cut, size);
    auto a = readAll(*head);
    const auto b = readAll(*tail);
    // Head before tail: comparing index by index then catches a lost frame, a repeated one and a
    // wrong order.
    a.insert(a.end(), b.begin(), b.end());
    ASSERT_EQ(a.size(), all.size());
    for (std::size_t k = 0; k < all.size(); ++k) {
      EXPECT_EQ(a[k].timestep, all[k].timestep);
      EXPECT_EQ(a[k].xyz, all[k].xyz);
    }
  }
}

// A fault inside a range names the line as counted from the file's start.
TEST(LammpsDump, RangeMessagesCountLinesFromTheFileStart) {
  const auto dir = scratch();
  std::string text = readText(dataFile("orthogonal.lammpstrj"));
  // Searching from 1 passes over the header at offset 0 and finds that of the second frame.
  const std::size_t second = text.find("ITEM: TIMESTEP", 1);
  // The 18 characters replaced and their replacement are equally long, so the offset in second
  // stays valid. The line is that of atom 1, with z first and x last.
  text.replace(text.find("1 3.25 1 2.25 1.25"), 18, "1 3.25 1 2.2x 1.25");  // line 25
  const std::string path = writeText(dir, "bad.lammpstrj", text);
  // The range starts three bytes before the second header, inside the first frame, so the reader
  // has to look for the next frame and still know how many lines lie before it.
  auto r = openTrajectoryRange(path, Format::LammpsDump, {}, second - 3, text.size());
  Frame f;
  try {
    r->next(f);
    ADD_FAILURE() << "read without complaint";
  } catch (const ReadError& e) {
    EXPECT_EQ(e.line, 25);
    EXPECT_EQ(e.frame, 1);  // the range's first frame
    EXPECT_EQ(e.reason, "column 'y' is not a number: '2.2x'");
  }
}

// Molecules, masses, charges, velocities and image flags are read only
// when asked for, in id order, velocities turned with the positions.
TEST(LammpsDump, ExtraColumnsWhenAsked) {
  const auto dir = scratch();
  const std::string path = writeText(
      dir, "extra.lammpstrj",
      "ITEM: TIMESTEP\n0\nITEM: NUMBER OF ATOMS\n3\nITEM: BOX BOUNDS pp pp pp\n0 10\n0 10\n0 10\n"
      "ITEM: ATOMS id type mol mass q x y z vx vy vz ix iy iz\n"
      "3 2 2 35.45 -1 7 8 9 0.3 0.2 0.1 -1 0 2\n"
      "1 1 1 39.1 1 1 2 3 -0.5 0 0.5 0 1 0\n"
      "2 2 1 35.45 -1 4 5 6 0 0 0 3 -2 1\n");
  OpenOptions plain;
  const auto none = readAll(path, Format::LammpsDump, plain);
  ASSERT_EQ(none.size(), 1u);
  // The file has these columns, but nobody asked for them, so the arrays stay empty rather than
  // filled with zeros.
  EXPECT_TRUE(none[0].molecule.empty() && none[0].mass.empty() && none[0].charge.empty() &&
              none[0].velocity.empty() && none[0].image.empty());
  OpenOptions all;
  all.molecules = true;
  all.dynamics = true;
  const auto f = readAll(path, Format::LammpsDump, all);
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f[0].molecule, (std::vector<std::int64_t>{1, 1, 2}));
  EXPECT_EQ(f[0].mass, (std::vector<double>{39.1, 35.45, 35.45}));
  EXPECT_EQ(f[0].charge, (std::vector<double>{1, -1, -1}));
  // Three values to an atom, x y z, in id order: those of atom 3, first in the file, are at
  // indices 6 to 8. The box is orthogonal, so they are as written.
  EXPECT_EQ(f[0].velocity, (std::vector<double>{-0.5, 0, 0.5, 0, 0, 0, 0.3, 0.2, 0.1}));
  EXPECT_EQ(f[0].image, (std::vector<std::int32_t>{0, 1, 0, 3, -2, 1, -1, 0, 2}));
}

// Frames of 100,000 atoms and more are parsed a block at a time on two
// threads: the same atoms as on one, and every fault named as on one (the
// block it lies in is read again line by line).
TEST(LammpsDump, LargeFramesReadOnTwoThreadsAsOnOne) {
  const auto dir = scratch();
  constexpr int kAtoms = 150'000;
  std::string atoms;
  atoms.reserve(static_cast<std::size_t>(kAtoms) * 40);
  // 7919 has no common factor with 150,000, so the ids are a permutation of 1 to kAtoms: k = 0
  // gives 1, k = 1 gives 7920, k = 19 wraps round to 462. The largest product, about 1.19e9, still
  // fits an int.
  for (int k = 0; k < kAtoms; ++k) {
    // Ids out of order, a line end of two bytes now and then, numbers in
    // every form LAMMPS writes.
    const int id = (k * 7919) % kAtoms + 1;
    // For k = 7 the line is "55434 2 0.361900 7.5e-1 -7" and ends in CR LF.
    atoms += std::to_string(id) + " " + std::to_string(1 + k % 3) + " " +
             std::to_string(k % 977 * 0.0517) + " " + std::to_string(k % 113) + ".5e-1 " +
             std::to_string(-(k % 89)) + (k % 1000 == 7 ? "\r\n" : "\n");
  }
  // Two frames, the second's atom lines `second`.
  auto dump = [&](const std::string& second) {
    std::string text;
    for (int step : {0, 10}) {
      // The first frame is intact in every dump, so a fault is met only after a large frame has
      // been read.
      text += "ITEM: TIMESTEP\n" + std::to_string(step) + "\nITEM: NUMBER OF ATOMS\n" +
              std::to_string(kAtoms) + "\nITEM: BOX BOUNDS pp pp pp\n0 60\n0 60\n0 60\n" +
              "ITEM: ATOMS id type x y z\n" + (step == 0 ? atoms : second);
    }
    return text;
  };
  // Returns the frames, or none and the message in fault. On success fault is left untouched, so
  // it must be passed in empty.
  auto read = [&](const std::string& path, int threads, std::string* fault) {
    OpenOptions opts;
    opts.threads = threads;
    try {
      return readAll(path, Format::LammpsDump, opts);
    } catch (const ReadError& e) {
      *fault = e.what();
    }
    return std::vector<Frame>{};
  };
  {
    const std::string path = writeText(dir, "large.lammpstrj", dump(atoms));
    std::string fault;
    // Both reads share one string: if it is still empty, neither has failed.
    const auto one = read(path, 1, &fault), two = read(path, 2, &fault);
    EXPECT_EQ(fault, "");
    ASSERT_EQ(one.size(), 2u);
    ASSERT_EQ(two.size(), 2u);
    for (std::size_t k = 0; k < 2; ++k) {
      EXPECT_EQ(two[k].xyz, one[k].xyz);
      EXPECT_EQ(two[k].kind, one[k].kind);
      EXPECT_EQ(two[k].timestep, one[k].timestep);
    }
  }
  // Faults far into the frame (atom line 120,001 of the second frame), in
  // the first line of the frame and in its last.
  const std::size_t deep = [&] {
    std::size_t at = 0;
    for (int k = 0; k < 120'000; ++k) at = atoms.find('\n', at) + 1;
    return at;
  }();
  struct Case {
    const char* name;
    std::size_t at;
    std::string line;
    const char* reason;
  };
  // The text ends in a line end at size - 1; searching back from size - 2 finds the one before it,
  // and the last line starts just after.
  const std::size_t last = atoms.rfind('\n', atoms.size() - 2) + 1;
  const std::vector<Case> cases = {
      {"not a number", deep, "5 1 2.5 x 1\n", "column 'y' is not a number: 'x'"},
      {"not finite", deep, "5 1 2.5 inf 1\n", "column 'y' is not a finite number: 'inf'"},
      {"missing column", 0, "5 1 2.5 1\n", "is missing"},
      {"bad type", last, "5 0 2.5 1 1\n", "atom type 0 is not a LAMMPS type"},
      {"item in place", deep, "ITEM: TIMESTEP\n", "stands in place of atom line 120001"},
      {"too long", deep, "5 1 2.5 1 1" + std::string(70'000, ' ') + "\n", "runs past 65536"},
      {"no line end", last, "5 1 2.5 1 1", "the file ends inside this atom line"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string body = atoms;
    // Replaces one whole line, its line end included, so a case's line must bring its own; the one
    // without makes the file end inside the line.
    body.replace(c.at, body.find('\n', c.at) + 1 - c.at, c.line);
    const std::string path = writeText(dir, "bad.lammpstrj", dump(body));
    std::string one, two;
    read(path, 1, &one);
    read(path, 2, &two);
    // A read that raised nothing leaves the string empty and fails here as well, so two silent
    // reads cannot pass as equal.
    EXPECT_NE(one.find(c.reason), std::string::npos) << one;
    // The whole message is compared, not only the reason, so any place it names must agree too.
    EXPECT_EQ(two, one);
  }
}

}  // namespace
}  // namespace korb::traj
