// Malformed trajectories and the exact message each one gets.
#include <gtest/gtest.h>

#include "traj/line_source.h"
#include "traj/reader.h"
#include "traj_test_util.h"

namespace korb::traj {
namespace {

using namespace korb::traj::testing;

const char* const kHeader =
    "ITEM: TIMESTEP\n"
    "10\n"
    "ITEM: NUMBER OF ATOMS\n"
    "2\n"
    "ITEM: BOX BOUNDS pp pp pp\n"
    "0 10\n"
    "0 10\n"
    "0 10\n"
    "ITEM: ATOMS id type x y z\n";
// Kept apart from the header so that a case can follow a whole header with too few atom lines, or
// swap this block for a longer one.
const char* const kAtoms =
    "1 1 1.0 2.0 3.0\n"
    "2 2 4.0 5.0 6.0\n";

std::string frame() {
  return std::string(kHeader) + kAtoms;
}

// The frame with `from` replaced by `to` (first occurrence).
std::string edited(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  // A pattern that matches nothing fails the test here; otherwise the case would quietly run on an
  // unspoilt frame. EXPECT is used because gtest's ASSERT macros cannot return from a function
  // that gives back a value.
  EXPECT_NE(at, std::string::npos) << from;
  // replace() throws std::out_of_range when given npos, so the text is returned unchanged after
  // the failure above.
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// One malformed file and the whole message it must get. The text is built in memory and written
// out by the test, so no fixture files are needed.
struct BadFile {
  // Serves as both the trace label and the file name in the scratch folder, so it should be unique
  // and valid as a file name.
  const char* name;
  // Handed to openTrajectory as it is. Naming the format matters for the empty file: Auto says
  // "the file is empty", a named format "the file holds no frame".
  Format format;
  std::string text;
  std::string message;  // after "<path>: "
};

// Each case spoils one thing in an otherwise valid text, so that only one complaint can be due. In
// "last_line_cut" three characters go, leaving "2 2 4.0 5.0 6": still five columns that all parse,
// so the missing line end is the only sign of the cut.
std::vector<BadFile> badFiles() {
  const std::string f = frame();
  const std::string xyz = "2\nLattice=\"5 0 0 0 5 0 0 0 5\"\nNa 0 0 0\nCl 1 1 1\n";
  return {
      // LAMMPS dumps.
      {"no_timestep", Format::LammpsDump, edited(f, "ITEM: TIMESTEP", "ITEM: TIMESTEPS"),
       "frame 1, line 1: expected 'ITEM: TIMESTEP', found 'ITEM: TIMESTEPS' (is this a LAMMPS "
       "text dump?)"},
      {"not_a_dump", Format::LammpsDump, "hello\n" + f,
       "frame 1, line 1: expected 'ITEM: TIMESTEP', found 'hello' (is this a LAMMPS text dump?)"},
      {"step_text", Format::LammpsDump, edited(f, "10\n", "ten\n"),
       "frame 1, line 2: expected the time step (a whole number) after ITEM: TIMESTEP, found "
       "'ten'"},
      {"count_text", Format::LammpsDump, edited(f, "ATOMS\n2\n", "ATOMS\ntwo\n"),
       "frame 1, line 4: expected the number of atoms (a whole number) after ITEM: NUMBER OF "
       "ATOMS, found 'two'"},
      {"zero_atoms", Format::LammpsDump, edited(f, "ATOMS\n2\n", "ATOMS\n0\n"),
       "frame 1, line 4: the frame holds 0 atoms; it needs at least one"},
      {"missing_item", Format::LammpsDump, edited(f, "ITEM: NUMBER OF ATOMS\n", ""),
       "frame 1, line 3: expected 'ITEM: NUMBER OF ATOMS', found '2'"},
      {"box_text", Format::LammpsDump, edited(f, "0 10\n0 10\n", "0 10\nabc\n"),
       "frame 1, line 7: expected 2 numbers (lo hi) after ITEM: BOX BOUNDS, found 'abc'"},
      {"box_three", Format::LammpsDump, edited(f, "0 10\n0 10\n", "0 10\n0 10 1\n"),
       "frame 1, line 7: expected 2 numbers (lo hi) after ITEM: BOX BOUNDS, found '0 10 1'"},
      {"tilt_missing", Format::LammpsDump,
       edited(edited(f, "pp pp pp", "xy xz yz pp pp pp"), "0 10\n", "0 10 0.5\n"),
       "frame 1, line 7: expected 3 numbers (lo hi tilt) after ITEM: BOX BOUNDS xy, found '0 "
       "10'"},
      {"box_nan", Format::LammpsDump, edited(f, "0 10\n", "0 nan\n"),
       "frame 1, line 6: expected 2 numbers (lo hi) after ITEM: BOX BOUNDS, found '0 nan'"},
      {"not_periodic", Format::LammpsDump, edited(f, "pp pp pp", "pp fs pp"),
       "frame 1, line 5: the box is not periodic along y (boundary 'fs'): only periodic frames "
       "can be counted"},
      {"tilted_not_periodic", Format::LammpsDump, edited(f, "pp pp pp", "xy xz yz pp pp mm"),
       "frame 1, line 5: the box is not periodic along z (boundary 'mm'): only periodic frames "
       "can be counted"},
      {"flat_box", Format::LammpsDump, edited(f, "0 10\n0 10\n0 10\n", "0 10\n3 3\n0 10\n"),
       "frame 1, line 8: the box has no volume: its edges are 10, 0 and 10 long"},
      {"inverted_box", Format::LammpsDump, edited(f, "0 10\n0 10\n0 10\n", "0 10\n0 10\n10 0\n"),
       "frame 1, line 8: the box has no volume: its edges are 10, 10 and -10 long"},
      {"no_positions", Format::LammpsDump, edited(f, "id type x y z", "id type x y q"),
       "frame 1, line 9: the atom columns 'id type x y q' hold no positions: x y z, xs ys zs, xu "
       "yu zu or xsu ysu zsu are needed"},
      {"no_species", Format::LammpsDump, edited(f, "id type x y z", "id mol x y z"),
       "frame 1, line 9: the atom columns 'id mol x y z' name the atoms' species in neither a "
       "'type' nor an 'element' column"},
      {"old_dump_without_names", Format::LammpsDump,
       edited(f, "ITEM: ATOMS id type x y z", "ITEM: ATOMS"),
       "frame 1, line 9: the atom columns '' hold no positions: x y z, xs ys zs, xu yu zu or xsu "
       "ysu zsu are needed"},
      {"missing_column", Format::LammpsDump, edited(f, "2 2 4.0 5.0 6.0", "2 2 4.0 5.0"),
       "frame 1, line 11: the atom line has 4 columns; ITEM: ATOMS names 5 and 'z' is missing"},
      {"coordinate_text", Format::LammpsDump, edited(f, "2 2 4.0 5.0 6.0", "2 2 4.0 5.O 6.0"),
       "frame 1, line 11: column 'y' is not a number: '5.O'"},
      {"coordinate_nan", Format::LammpsDump, edited(f, "2 2 4.0 5.0 6.0", "2 2 4.0 nan 6.0"),
       "frame 1, line 11: column 'y' is not a finite number: 'nan'"},
      {"coordinate_inf", Format::LammpsDump, edited(f, "1 1 1.0 2.0 3.0", "1 1 -inf 2.0 3.0"),
       "frame 1, line 10: column 'x' is not a finite number: '-inf'"},
      {"id_text", Format::LammpsDump, edited(f, "2 2 4.0", "2.5 2 4.0"),
       "frame 1, line 11: column 'id' is not a whole number: '2.5'"},
      {"type_zero", Format::LammpsDump, edited(f, "2 2 4.0", "2 0 4.0"),
       "frame 1, line 11: atom type 0 is not a LAMMPS type (1, 2, ...)"},
      {"duplicate_id", Format::LammpsDump, edited(f, "2 2 4.0", "1 2 4.0"),
       "frame 1, line 11: atom id 1 appears twice in the frame"},
      {"duplicate_far_id", Format::LammpsDump,
       edited(edited(f, "1 1 1.0", "70 1 1.0"), "2 2 4.0", "70 2 4.0"),
       "frame 1, line 11: atom id 70 appears twice in the frame"},
      {"atoms_cut", Format::LammpsDump, f + kHeader + "1 1 1.0 2.0 3.0\n",
       "frame 2, line 22: the file ends after 1 of the 2 atom lines of the frame: the last frame "
       "is cut short"},
      {"header_cut", Format::LammpsDump, f + "ITEM: TIMESTEP\n20\nITEM: NUMBER OF ATOMS\n",
       "frame 2, line 15: the file ends before the number of atoms (a whole number): the last "
       "frame is cut short"},
      {"last_line_cut", Format::LammpsDump, f.substr(0, f.size() - 3),
       "frame 1, line 11: the file ends inside this atom line (no line end): the last frame is "
       "cut short"},
      {"atom_count_changes", Format::LammpsDump,
       f + edited(edited(f, "ATOMS\n2\n", "ATOMS\n3\n"), kAtoms,
                  std::string(kAtoms) + "3 1 0 0 0\n"),
       "frame 2, line 15: the frame holds 3 atoms, the first frame 2: every frame must hold the "
       "same atoms"},
      {"lost_type_column", Format::LammpsDump,
       f + edited(edited(f, "id type x y z", "id element x y z"), "2 2 4.0", "2 Cl 4.0"),
       "frame 2, line 20: the atom columns 'id element x y z' have lost the 'type' column of the "
       "first frame"},
      // XYZ.
      {"xyz_count_text", Format::Xyz, "two\ncomment\nNa 0 0 0\n",
       "frame 1, line 1: expected the atom count (a whole number alone on its line), found 'two' "
       "(is this an XYZ file?)"},
      {"xyz_no_cell", Format::Xyz, "1\nplain comment\nNa 0 0 0\n",
       "frame 1, line 2: the frame has no Lattice=\"...\" in its comment line: give the cell with "
       "--box a,b,c[,alpha,beta,gamma]"},
      {"xyz_lattice_short", Format::Xyz, edited(xyz, "0 0 5\"", "0 0\""),
       "frame 1, line 2: Lattice=\"5 0 0 0 5 0 0 0\" is not nine numbers"},
      {"xyz_lattice_flat", Format::Xyz, edited(xyz, "0 0 5\"", "0 0 0\""),
       "frame 1, line 2: Lattice=\"5 0 0 0 5 0 0 0 0\": the lattice vectors span no volume"},
      {"xyz_not_periodic", Format::Xyz, edited(xyz, "5\"\n", "5\" pbc=\"T T F\"\n"),
       "frame 1, line 2: pbc=\"T T F\": the frame is not periodic in every direction, and only "
       "periodic frames can be counted"},
      {"xyz_no_species", Format::Xyz, edited(xyz, "5\"\n", "5\" Properties=pos:R:3\n"),
       "frame 1, line 2: Properties=pos:R:3 has no species:S:1 column"},
      {"xyz_properties_text", Format::Xyz,
       edited(xyz, "5\"\n", "5\" Properties=species:S:1:pos:R\n"),
       "frame 1, line 2: Properties=species:S:1:pos:R is not a list of name:type:count"},
      {"xyz_position_text", Format::Xyz, edited(xyz, "Cl 1 1 1", "Cl 1 x 1"),
       "frame 1, line 4: the y position is not a number: 'x'"},
      {"xyz_position_nan", Format::Xyz, edited(xyz, "Cl 1 1 1", "Cl 1 1 NaN"),
       "frame 1, line 4: the z position is not a finite number: 'NaN'"},
      {"xyz_missing_column", Format::Xyz, edited(xyz, "Cl 1 1 1", "Cl 1 1"),
       "frame 1, line 4: the atom line has 3 fields, 4 are needed (species and x y z)"},
      {"xyz_atoms_cut", Format::Xyz, xyz + "2\nLattice=\"5 0 0 0 5 0 0 0 5\"\nNa 0 0 0\n",
       "frame 2, line 8: the file ends after 1 of the 2 atom lines: the last frame is cut short"},
      {"xyz_comment_cut", Format::Xyz, xyz + "2\n",
       "frame 2, line 6: the file ends before the comment line: the last frame is cut short"},
      {"xyz_count_changes", Format::Xyz, xyz + edited(xyz, "2\n", "1\n"),
       "frame 2, line 5: the frame holds 1 atoms, the first frame 2: every frame must hold the "
       "same atoms"},
      {"xyz_last_line_cut", Format::Xyz, xyz.substr(0, xyz.size() - 1),
       "frame 1, line 4: the file ends inside this atom line (no line end): the last frame is cut "
       "short"},
      // Any format.
      {"empty", Format::Auto, "", "the file is empty"},
      {"empty_dump", Format::LammpsDump, "", "the file holds no frame"},
      {"blank_dump", Format::LammpsDump, "\n\n", "the file holds no frame"},
      {"empty_xyz", Format::Xyz, "  \n", "the file holds no frame"},
  };
}

// Compares the whole text of the exception, path included, so changing the wording or the line
// count of a message means changing the table too.
TEST(BadFiles, EachIsRefusedWithItsMessage) {
  const auto dir = scratch();
  for (const BadFile& b : badFiles()) {
    SCOPED_TRACE(b.name);
    const std::string path = writeText(dir, b.name, b.text);
    try {
      // Opening sits inside the try because a file may be refused here already or only when a
      // frame is read; the test accepts either.
      auto r = openTrajectory(path, b.format, {});
      Frame f;
      // Reads to the end rather than one frame, since several cases have a sound first frame and
      // the fault in the second.
      while (r->next(f)) {
      }
      ADD_FAILURE() << "read without complaint";
    } catch (const ReadError& e) {
      // Only ReadError is caught. An exception of another type leaves the test body, and gtest
      // reports that as a failure.
      EXPECT_EQ(std::string(e.what()), path + ": " + b.message);
    }
  }
}

// Passing over frames checks their headers and their atom lines' count as well.
TEST(BadFiles, SkipRefusesCutFramesToo) {
  const auto dir = scratch();
  const std::string f = frame();
  // Two whole frames, then a header promising two atoms with only one atom line after it. The name
  // has no extension from which Auto could tell the format.
  const std::string path = writeText(dir, "cut", f + f + kHeader + "1 1 1.0 2.0 3.0\n");
  auto r = openTrajectory(path, Format::Auto, {});
  // The two sound frames must pass, which shows that the refusal below comes from the cut and not
  // from the file as a whole.
  EXPECT_TRUE(r->skip());
  EXPECT_TRUE(r->skip());
  try {
    // The result is dropped because the call has to throw; returning at all, even false for the
    // end of the file, is the failure.
    r->skip();
    ADD_FAILURE() << "skipped a cut frame";
  } catch (const ReadError& e) {
    // Skipped frames count towards the frame number, just as read ones do.
    EXPECT_EQ(e.frame, 3);
    // Lines are counted through the whole file: 2 x 11 + 9 + 1 = 32 are present, so the missing
    // one is 33.
    EXPECT_EQ(e.line, 33);  // the first missing line
  }
}

TEST(BadFiles, SnapshotFaultsCarryTheSnapshotReadersReason) {
  const std::string dir = std::string(KORB_TEST_DATA) + "/md/snapshot/bad/";
  struct Case {
    const char* name;
    // 0 is expected where the fault is not pinned to a line, as with the atom count that is too
    // large.
    long long line;
    const char* reasonStart;
  } cases[] = {
      {"atom_text.dat", 12, "cannot read atom 3"},
      {"atoms_cut.dat", 0, "the file ends after 5 of the 8 atom lines"},
      {"too_many_atoms.dat", 0, "Error!! Number of atoms :  32110 is greater than LNI:  32109"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      auto r = openTrajectory(dir + c.name, Format::Snapshot, {});
      Frame f;
      // One call is enough, as the fault is expected in frame 1.
      r->next(f);
      ADD_FAILURE() << "read without complaint";
    } catch (const ReadError& e) {
      EXPECT_EQ(e.frame, 1);
      EXPECT_EQ(e.line, c.line);
      // rfind with position 0 can match only at the start, so this tests a prefix and leaves the
      // rest of the reason free.
      EXPECT_EQ(e.reason.rfind(c.reasonStart, 0), 0u) << e.reason;
    }
  }
}

// A compressed stream cut short is a damaged file, not a shorter
// trajectory; one with bytes changed inside is refused as damaged.
TEST(BadFiles, CompressedStreamsCutShortOrDamaged) {
  const auto dir = scratch();
  // Some megabytes: the decompression thread hands them over in pieces.
  std::string text;
  // Each frame is 141 bytes, which makes 1,692,000 bytes of text before compression.
  for (int k = 0; k < 12000; ++k) text += frame();
  struct Case {
    std::string name;
    // Chooses the writer, zstd or gzip; the file's extension is set to agree with it.
    bool zstd;
    double cutAt;  // share of the bytes kept; 0: the middle bytes spoilt instead
    // Looked for anywhere in the message, so the frame and line reached before the damage are not
    // fixed by the test.
    const char* says;
  } cases[] = {{"cut.gz", false, 0.5, "cut"},
               {"cut.zst", true, 0.3, "the zstd stream is cut short"},
               {"cut_near_end.zst", true, 0.999, "the zstd stream is cut short"},
               {"damaged.zst", true, 0, "the zstd stream is damaged"}};
  // The switch is shared by all line sources and handed out by reference, so its value is kept
  // here and put back after the loops for the tests that follow.
  const bool byDefault = LineSource::decompressionThread();
  // Every case runs with and without the thread: a fault met on the decompression thread must
  // reach the caller as the same ReadError.
  for (const bool thread : {false, true})
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name + (thread ? ", thread" : ""));
      LineSource::decompressionThread() = thread;
      const std::string whole = (dir / ("whole_" + c.name)).string();
      const std::string bytes = readText(c.zstd ? writeZstd(whole, text) : writeGzip(whole, text));
      // The product is rounded down, so even 0.999 loses at least a byte: 2000 bytes keep 1998,
      // 500 keep 499. A share of 0 gives an empty string, which the next step replaces.
      std::string bad = bytes.substr(0, static_cast<std::size_t>(bytes.size() * c.cutAt));
      if (c.cutAt == 0) {
        bad = bytes;
        // Overwrites 64 bytes from a quarter of the way in, so a 400-byte stream changes at 100 to
        // 163 and keeps its length and its beginning. The stream must be at least 85 bytes long
        // for the range to fit.
        for (std::size_t i = bytes.size() / 4; i < bytes.size() / 4 + 64; ++i) bad[i] = '\x55';
      }
      const std::string path = writeText(dir, c.name, bad);
      // Opened outside the try: the beginning of each stream is intact, so the complaint is
      // expected from next() and not from opening.
      auto r = openTrajectory(path, Format::LammpsDump, {});
      Frame f;
      try {
        // Sound frames ahead of the damage may be delivered first; what must not happen is next()
        // returning false, as if the trajectory simply ended there.
        while (r->next(f)) {
        }
        ADD_FAILURE() << "read a damaged stream to its end, " << r->framesRead() << " frames";
      } catch (const ReadError& e) {
        EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
      }
    }
  LineSource::decompressionThread() = byDefault;
}

}  // namespace
}  // namespace korb::traj
