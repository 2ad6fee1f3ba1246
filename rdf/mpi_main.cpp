// korb-rdf as an MPI job. The trajectory is cut into pieces: every rank's
// byte range of each uncompressed file (its frames are those that begin in
// the range), and each gzip file whole (they cannot be split), shared out
// round-robin. The ranks first count the frames of their pieces (skipping,
// which parses no numbers), so that every frame gets its number in the whole
// trajectory; then each counts the frames it uses with the same engine and
// threads as the single program and adds them to per-block sums, which are
// reduced on rank 0. The integer sums are exact in any order, so rank 0
// writes the same numbers as the single program.
#include <mpi.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <sstream>

#include "rdf/program.h"

namespace {

using namespace korb;
using namespace korb::rdf;

struct Piece {
  std::size_t file = 0;
  bool whole = false;  // a gzip file or a snapshot: all of it, one rank
  std::uint64_t begin = 0, end = 0;
  int rank = 0;
  traj::Format format = traj::Format::Auto;
};

bool isGzip(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  unsigned char m[2] = {0, 0};
  const bool gz = std::fread(m, 1, 2, f) == 2 && m[0] == 0x1f && m[1] == 0x8b;
  std::fclose(f);
  return gz;
}

// The pieces in the order of the trajectory.
std::vector<Piece> piecesOf(const Options& o, int ranks) {
  std::vector<Piece> pieces;
  int wholeFiles = 0;
  for (std::size_t k = 0; k < o.files.size(); ++k) {
    const std::string& path = o.files[k];
    traj::Format f = o.format;
    bool whole = isGzip(path);
    if (!whole && f == traj::Format::Auto) {
      try {
        f = traj::detectFormat(path);
      } catch (const traj::ReadError&) {
        whole = true;  // the reader says why, when the file's turn comes
      }
    }
    if (f == traj::Format::Snapshot) whole = true;
    std::error_code ec;
    const std::uint64_t size = whole ? 0 : std::filesystem::file_size(path, ec);
    if (ec) whole = true;
    if (whole) {
      pieces.push_back({k, true, 0, 0, wholeFiles++ % ranks, f});
      continue;
    }
    for (int r = 0; r < ranks; ++r)
      pieces.push_back({k, false, size * r / ranks, size * (r + 1) / ranks, r, f});
  }
  return pieces;
}

std::unique_ptr<traj::Reader> openPiece(const Piece& p, const Options& o,
                                        const std::vector<std::string>& known) {
  traj::OpenOptions opts = o.open;
  opts.knownKinds = known;
  if (p.whole) return traj::openTrajectory(o.files[p.file], p.format, opts);
  return traj::openTrajectoryRange(o.files[p.file], p.format, opts, p.begin, p.end);
}

// The species known when each file is opened, and after its first frame,
// as the single program builds them going through the files (read on rank
// 0 from the first frame of each file, sent to all).
struct KnownKinds {
  std::vector<std::vector<std::string>> before, after;
};

KnownKinds knownKinds(const Options& o, int rank) {
  std::string text;  // a file a line, names separated by tabs
  if (rank == 0) {
    std::vector<std::string> acc;
    bool broken = false;
    for (const std::string& path : o.files) {
      std::vector<std::string> before = acc;
      if (!broken) try {
          traj::OpenOptions opts = o.open;
          opts.knownKinds = acc;
          auto r = traj::openTrajectory(path, o.format, opts);
          if (r->skip()) acc = r->kinds().names;
        } catch (const std::exception&) {
          broken = true;  // the counting pass meets the error in its place
        }
      for (const auto* list : {&before, &acc}) {
        for (std::size_t i = 0; i < list->size(); ++i) text += (i ? "\t" : "") + (*list)[i];
        text += "\n";
      }
    }
  }
  long long n = static_cast<long long>(text.size());
  MPI_Bcast(&n, 1, MPI_LONG_LONG, 0, MPI_COMM_WORLD);
  text.resize(static_cast<std::size_t>(n));
  MPI_Bcast(text.data(), static_cast<int>(n), MPI_CHAR, 0, MPI_COMM_WORLD);
  KnownKinds k;
  std::istringstream in(text);
  std::string line;
  for (std::size_t f = 0; f < o.files.size(); ++f) {
    for (auto* to : {&k.before, &k.after}) {
      std::getline(in, line);
      std::vector<std::string> names;
      std::size_t at = 0;
      while (!line.empty() && at <= line.size()) {
        const std::size_t tab = std::min(line.find('\t', at), line.size());
        names.push_back(line.substr(at, tab - at));
        at = tab + 1;
      }
      to->push_back(std::move(names));
    }
  }
  return k;
}

// A refusal met by this rank: where it is in the whole trajectory (the
// first one of all ranks is the one the single program would report) and
// its message.
struct Failure {
  long long frame = LLONG_MAX;  // LLONG_MAX: none
  std::string message;
  void note(long long at, const std::string& m) {
    if (at < frame) frame = at, message = m;
  }
};

// Agrees on the first failure of all ranks; the rank holding it prints it.
// True when there was one.
bool failed(const Failure& mine, int rank) {
  struct {
    long value;
    int rank;
  } in{static_cast<long>(mine.frame), rank}, out{};
  MPI_Allreduce(&in, &out, 1, MPI_LONG_INT, MPI_MINLOC, MPI_COMM_WORLD);
  if (out.value == LONG_MAX) return false;
  if (out.rank == rank) std::cerr << "korb-rdf: " << mine.message << "\n" << std::flush;
  return true;
}

std::string readMessage(const traj::ReadError& e, long long frameInFile) {
  traj::ReadError placed = e;
  placed.frame = frameInFile;
  return placed.what();
}

int job(int argc, char** argv, int rank, int ranks) {
  Options o;
  try {
    o = parseOptions(argc, argv);
    if (!o.file08Dir.empty())
      throw UsageError("--file08 is not available in korb-rdf-mpi (run korb-rdf for it)");
    if (o.sq)
      throw UsageError(
          "--sq is not available in korb-rdf-mpi (run korb-rdf on its rdf.dat's frames)");
  } catch (const UsageError& e) {
    if (rank == 0) std::cerr << "korb-rdf: " << e.what() << "\n" << usageText() << "\n";
    return 2;
  }
  if (o.help || o.version) {
    if (rank == 0 && o.help) std::cout << aboutText() << "\n\n" << usageText() << "\n";
    if (rank == 0 && o.version) std::cout << "korb-rdf " << kVersion << " (MPI)\n";
    return 0;
  }
  // The job reads its files more than once (the frames counted first, the
  // species of each file's first frame, then the frames themselves): a pipe
  // or a device cannot be read that way. And where the files go is checked
  // before the count, on rank 0 that writes them.
  {
    std::string why;
    for (const std::string& path : o.files) {
      std::error_code ec;
      const auto st = std::filesystem::status(path, ec);
      if (std::filesystem::exists(st) && !std::filesystem::is_regular_file(st)) {
        why = path +
              ": is not a regular file (a pipe, a device or a folder): korb-rdf-mpi "
              "reads its files more than once; give a regular file";
        break;
      }
    }
    if (why.empty() && rank == 0) checkDestinations(o, &why);
    int refused = why.empty() ? 0 : 1;
    MPI_Allreduce(MPI_IN_PLACE, &refused, 1, MPI_INT, MPI_MAX, MPI_COMM_WORLD);
    if (refused) {
      if (rank == 0 && !why.empty()) std::cerr << "korb-rdf: " << why << "\n";
      return 1;
    }
  }
  const std::vector<Piece> pieces = piecesOf(o, ranks);
  const KnownKinds known = knownKinds(o, rank);
  const std::size_t np = pieces.size();

  // 1. The frames of each piece.
  std::vector<long long> frames(np, 0), broken(np, 0);
  std::vector<traj::ReadError> errors;
  std::vector<std::size_t> errorPiece;
  std::vector<long long> errorAt;  // the frame of the piece, from 1
  for (std::size_t p = 0; p < np; ++p) {
    if (pieces[p].rank != rank) continue;
    long long n = 0;
    try {
      auto r = openPiece(pieces[p], o, known.before[pieces[p].file]);
      while (r->skip()) ++n;
    } catch (const traj::ReadError& e) {
      broken[p] = 1;
      errors.push_back(e), errorPiece.push_back(p), errorAt.push_back(n + 1);
    }
    frames[p] = n;
  }
  MPI_Allreduce(MPI_IN_PLACE, frames.data(), static_cast<int>(np), MPI_LONG_LONG, MPI_SUM,
                MPI_COMM_WORLD);
  MPI_Allreduce(MPI_IN_PLACE, broken.data(), static_cast<int>(np), MPI_LONG_LONG, MPI_SUM,
                MPI_COMM_WORLD);
  // Frames before each piece in the trajectory and in its file. Past a
  // broken piece the numbers mean nothing, but only frames beyond the
  // broken one (beyond --last, or the job fails) are there.
  std::vector<long long> before(np, LLONG_MAX), beforeInFile(np, 0);
  long long total = 0;
  for (std::size_t p = 0; p < np; ++p) {
    before[p] = total;
    if (p > 0 && pieces[p - 1].file == pieces[p].file)
      beforeInFile[p] = beforeInFile[p - 1] + frames[p - 1];
    total += frames[p];
    if (broken[p]) break;
  }
  auto frameInFile = [&](std::size_t p, long long inPiece, long long reported) {
    // XYZ readers (and whole files) number their frames from the file's start.
    if (reported <= 0) return reported;
    return pieces[p].whole || pieces[p].format == traj::Format::Xyz ? reported
                                                                    : beforeInFile[p] + inPiece;
  };
  Failure failure;
  for (std::size_t i = 0; i < errors.size(); ++i) {
    const std::size_t p = errorPiece[i];
    const long long at = before[p] + errorAt[i];
    if (o.last > 0 && at > o.last) continue;  // never reached by the selection
    failure.note(at, readMessage(errors[i], frameInFile(p, errorAt[i], errors[i].frame)));
  }
  if (failed(failure, rank)) return 1;

  // The frames used: first, first + every, ... up to last.
  const long long end = o.last > 0 ? std::min(o.last, total) : total;
  const long long F = end >= o.first ? (end - o.first) / o.every + 1 : 0;
  if (F == 0) {
    if (rank == 0)
      std::cerr << "korb-rdf: " << o.files.front() << (o.files.size() > 1 ? " ...: " : ": ")
                << "no frame in the selection (--first " << o.first << "; the trajectory has "
                << end << " frames)\n";
    return 1;
  }
  const int B = static_cast<int>(std::min<long long>(o.blocks, F));
  // The species of the first frame used: those known after the first frame
  // of its file.
  std::size_t firstFile = 0;
  for (std::size_t p = 0; p < np; ++p)
    if (before[p] != LLONG_MAX && o.first > before[p] && o.first <= before[p] + frames[p])
      firstFile = pieces[p].file;
  Computed c;
  c.species = known.after[firstFile];
  try {
    c.pairs = pairsOf(o.pairs, c.species);
  } catch (const UsageError& e) {
    if (rank == 0) std::cerr << "korb-rdf: " << e.what() << "\n" << usageText() << "\n";
    return 2;
  }

  // 2. Counting the frames used, into per-block sums.
  BlockSums sums(B, static_cast<int>(c.pairs.size()), o.bins);
  FrameWork work(o, rank == 0 ? &std::cerr : nullptr);
  long long mineUsed = 0, localFirst = LLONG_MAX;
  FrameInfo firstInfo;
  std::vector<long long> firstAtoms(c.species.size(), 0);
  for (std::size_t p = 0; p < np && failure.frame == LLONG_MAX; ++p) {
    if (pieces[p].rank != rank || before[p] >= end || frames[p] == 0) continue;
    // The selection in the piece's own numbers.
    const long long off = before[p];
    Selection sel;
    sel.first = o.first - off;
    if (sel.first < 1) sel.first = ((o.first - off - 1) % o.every + o.every) % o.every + 1;
    sel.every = o.every;
    sel.last = std::min(end - off, frames[p]);
    if (sel.first > sel.last) continue;
    traj::OpenOptions opts = o.open;
    opts.knownKinds = known.before[pieces[p].file];
    Trajectory t(
        1,
        [&](std::size_t, const traj::OpenOptions& op) {
          return openPiece(pieces[p], o, op.knownKinds);
        },
        opts);
    long long at = off + sel.first;
    try {
      forEachFrame(t, sel, [&](const traj::Frame& f, const FrameInfo& local) {
        FrameInfo info = local;
        at = off + local.number;
        info.number = at;
        info.inFile = frameInFile(p, local.inFile, local.inFile);
        info.kinds.names = c.species;
        if (localFirst == LLONG_MAX) {
          work.first(f, info, c);
          localFirst = at;
          firstInfo = info;
          firstAtoms = c.atoms;
        }
        work.count(f, info, c);
        sums.add(blockOf((at - o.first) / o.every, B, F), work.pairColumns(c).data(),
                 f.cell.volume());
        ++mineUsed;
      });
    } catch (const traj::ReadError& e) {
      // The piece's frame: the reader's own number (LAMMPS ranges count from
      // the range, XYZ from the file).
      const bool fromFile = pieces[p].whole || pieces[p].format == traj::Format::Xyz;
      const long long inPiece =
          e.frame <= 0 ? at - off : (fromFile ? e.frame - beforeInFile[p] : e.frame);
      failure.note(off + inPiece, readMessage(e, frameInFile(p, inPiece, e.frame)));
    } catch (const InputError& e) {
      failure.note(at, e.what());
    } catch (const std::bad_alloc&) {
      failure.note(at, "out of memory");
    } catch (const std::exception& e) {
      failure.note(at, e.what());
    }
  }
  // Every rank's first frame must hold the atoms of the first frame used.
  const std::size_t ns = c.species.size();
  std::vector<long long> firsts(ranks), atoms(static_cast<std::size_t>(ranks) * ns);
  MPI_Allgather(&localFirst, 1, MPI_LONG_LONG, firsts.data(), 1, MPI_LONG_LONG, MPI_COMM_WORLD);
  MPI_Allgather(firstAtoms.data(), static_cast<int>(ns), MPI_LONG_LONG, atoms.data(),
                static_cast<int>(ns), MPI_LONG_LONG, MPI_COMM_WORLD);
  const int holder =
      static_cast<int>(std::min_element(firsts.begin(), firsts.end()) - firsts.begin());
  const std::vector<long long> globalAtoms(atoms.begin() + holder * ns,
                                           atoms.begin() + (holder + 1) * ns);
  if (localFirst != LLONG_MAX && firstAtoms != globalAtoms) {
    for (std::size_t s = 0; s < ns; ++s)
      if (firstAtoms[s] != globalAtoms[s]) {
        failure.note(localFirst, firstInfo.file + ": frame " + std::to_string(firstInfo.inFile) +
                                     ": " + std::to_string(firstAtoms[s]) + " atoms of " +
                                     c.species[s] + " where the first frame used had " +
                                     std::to_string(globalAtoms[s]));
        break;
      }
  }
  if (failed(failure, rank)) return 1;

  // 3. The sums on rank 0.
  auto reduce = [&](auto& v, MPI_Datatype type, MPI_Op op) {
    MPI_Reduce(rank == 0 ? MPI_IN_PLACE : v.data(), v.data(), static_cast<int>(v.size()), type, op,
               0, MPI_COMM_WORLD);
  };
  reduce(sums.frames, MPI_INT64_T, MPI_SUM);
  reduce(sums.counts, MPI_INT64_T, MPI_SUM);
  reduce(sums.running, MPI_INT64_T, MPI_SUM);
  reduce(sums.weighted, MPI_DOUBLE, MPI_SUM);
  reduce(sums.volume, MPI_DOUBLE, MPI_SUM);
  std::vector<double> vmin{sums.minVolume}, vmax{sums.maxVolume};
  reduce(vmin, MPI_DOUBLE, MPI_MIN);
  reduce(vmax, MPI_DOUBLE, MPI_MAX);
  std::vector<int> beyond{c.beyondNearest ? 1 : 0};
  reduce(beyond, MPI_INT, MPI_LOR);
  std::vector<long long> used(ranks);
  MPI_Gather(&mineUsed, 1, MPI_LONG_LONG, used.data(), 1, MPI_LONG_LONG, 0, MPI_COMM_WORLD);
  if (rank != 0) return 0;
  sums.minVolume = vmin[0], sums.maxVolume = vmax[0];
  c.atoms = globalAtoms;
  c.beyondNearest = beyond[0] != 0;
  c.loop.used = F;
  c.loop.skipped = end - F;
  c.firstUsed = o.first;
  c.lastUsed = o.first + (F - 1) * o.every;
  c.averages = averagesOf(sums, o.dr, c.pairs, c.atoms);
  c.runNote = "mpi ranks: " + std::to_string(ranks) + ", frames counted per rank:";
  for (long long u : used) c.runNote += " " + std::to_string(u);
  return writeResults(c, o, std::cout, std::cerr);
}

}  // namespace

int main(int argc, char** argv) {
  MPI_Init(&argc, &argv);
  int rank = 0, ranks = 1;
  MPI_Comm_rank(MPI_COMM_WORLD, &rank);
  MPI_Comm_size(MPI_COMM_WORLD, &ranks);
  int status = 1;
  try {
    status = job(argc, argv, rank, ranks);
  } catch (const std::exception& e) {
    // Not a refusal the ranks agree on: nothing can be waited for.
    std::cerr << "korb-rdf: rank " << rank << ": " << e.what() << "\n";
    MPI_Abort(MPI_COMM_WORLD, 1);
  }
  // Rank 0 alone writes; its status is the job's.
  MPI_Bcast(&status, 1, MPI_INT, 0, MPI_COMM_WORLD);
  MPI_Finalize();
  return status;
}
