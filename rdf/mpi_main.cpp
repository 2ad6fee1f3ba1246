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

// The job in its steps, each agreed on by every rank before the next.
class Job {
 public:
  Job(int rank, int ranks) : rank_(rank), ranks_(ranks) {}

  int run(int argc, char** argv) {
    if (const int status = options(argc, argv); status >= 0) return status;
    if (refusedInputs()) return 1;
    pieces_ = piecesOf(o_, ranks_);
    known_ = knownKinds(o_, rank_);
    countFramesOfPieces();
    if (failed(failure_, rank_)) return 1;
    if (const int status = selection(); status >= 0) return status;
    countFramesUsed();
    checkFirstAtoms();
    if (failed(failure_, rank_)) return 1;
    return sumOnRankZero();
  }

 private:
  // The options; -1 to go on, else the status to end with.
  int options(int argc, char** argv) {
    std::ostream& err = said(std::cerr);
    try {
      o_ = parseOptions(argc, argv);
      if (!o_.file08Dir.empty())
        throw UsageError("--file08 is not available in korb-rdf-mpi (run korb-rdf for it)");
      if (o_.sq)
        throw UsageError(
            "--sq is not available in korb-rdf-mpi (run korb-rdf on its rdf.dat's frames)");
      if (o_.com) throw UsageError("--com is not available in korb-rdf-mpi (run korb-rdf for it)");
      if (o_.excludeMolecule)
        throw UsageError(
            "--exclude-molecule is not available in korb-rdf-mpi (run korb-rdf for it)");
      if (!o_.angles.empty() || !o_.cnDist.empty())
        throw UsageError(std::string(o_.angles.empty() ? "--cn-dist" : "--angles") +
                         " is not available in korb-rdf-mpi (run korb-rdf for it)");
    } catch (const UsageError& e) {
      return usageFailure(err, e.what());
    }
    return answerHelpOrVersion(o_, said(std::cout), " (MPI)") ? 0 : -1;
  }

  // The job reads its files more than once (the frames counted first, the
  // species of each file's first frame, then the frames themselves): a pipe
  // or a device cannot be read that way. And where the files go is checked
  // before the count, on rank 0 that writes them.
  bool refusedInputs() {
    std::string why;
    for (const std::string& path : o_.files) {
      std::error_code ec;
      const auto st = std::filesystem::status(path, ec);
      if (std::filesystem::exists(st) && !std::filesystem::is_regular_file(st)) {
        why = path +
              ": is not a regular file (a pipe, a device or a folder): korb-rdf-mpi "
              "reads its files more than once; give a regular file";
        break;
      }
    }
    if (why.empty() && rank_ == 0) checkDestinations(o_, &why);
    int refusal = why.empty() ? 0 : 1;
    MPI_Allreduce(MPI_IN_PLACE, &refusal, 1, MPI_INT, MPI_MAX, MPI_COMM_WORLD);
    if (refusal && rank_ == 0 && !why.empty()) refused(std::cerr, why);
    return refusal != 0;
  }

  // 1. The frames of each piece (skipped, not read), and so the number of
  // every frame in the whole trajectory; a piece that cannot be read is a
  // failure at its frame.
  void countFramesOfPieces() {
    const std::size_t np = pieces_.size();
    frames_.assign(np, 0);
    std::vector<long long> broken(np, 0);
    std::vector<traj::ReadError> errors;
    std::vector<std::size_t> errorPiece;
    std::vector<long long> errorAt;  // the frame of the piece, from 1
    for (std::size_t p = 0; p < np; ++p) {
      if (pieces_[p].rank != rank_) continue;
      long long n = 0;
      try {
        auto r = openPiece(pieces_[p], o_, known_.before[pieces_[p].file]);
        while (r->skip()) ++n;
      } catch (const traj::ReadError& e) {
        broken[p] = 1;
        errors.push_back(e), errorPiece.push_back(p), errorAt.push_back(n + 1);
      }
      frames_[p] = n;
    }
    MPI_Allreduce(MPI_IN_PLACE, frames_.data(), static_cast<int>(np), MPI_LONG_LONG, MPI_SUM,
                  MPI_COMM_WORLD);
    MPI_Allreduce(MPI_IN_PLACE, broken.data(), static_cast<int>(np), MPI_LONG_LONG, MPI_SUM,
                  MPI_COMM_WORLD);
    // Frames before each piece in the trajectory and in its file. Past a
    // broken piece the numbers mean nothing, but only frames beyond the
    // broken one (beyond --last, or the job fails) are there.
    before_.assign(np, LLONG_MAX);
    beforeInFile_.assign(np, 0);
    total_ = 0;
    for (std::size_t p = 0; p < np; ++p) {
      before_[p] = total_;
      if (p > 0 && pieces_[p - 1].file == pieces_[p].file)
        beforeInFile_[p] = beforeInFile_[p - 1] + frames_[p - 1];
      total_ += frames_[p];
      if (broken[p]) break;
    }
    for (std::size_t i = 0; i < errors.size(); ++i) {
      const std::size_t p = errorPiece[i];
      const long long at = before_[p] + errorAt[i];
      if (o_.last > 0 && at > o_.last) continue;  // never reached by the selection
      failure_.note(at, readMessage(errors[i], frameInFile(p, errorAt[i], errors[i].frame)));
    }
  }

  // The number of a piece's frame in its file, as the reader reports it.
  long long frameInFile(std::size_t p, long long inPiece, long long reported) const {
    // XYZ and binary readers but XTC's (and whole files) number their frames
    // from the file's start.
    if (reported <= 0) return reported;
    return fromFileStart(p) ? reported : beforeInFile_[p] + inPiece;
  }
  bool fromFileStart(std::size_t p) const {
    const traj::Format f = pieces_[p].format;
    return pieces_[p].whole || f == traj::Format::Xyz || f == traj::Format::Dcd ||
           f == traj::Format::Trr || f == traj::Format::NetCdf;
  }

  // The frames used (first, first + every, ... up to last), their blocks
  // and the species of the first: -1 to go on, else the status to end with.
  int selection() {
    end_ = o_.last > 0 ? std::min(o_.last, total_) : total_;
    used_ = end_ >= o_.first ? (end_ - o_.first) / o_.every + 1 : 0;
    if (used_ == 0) return rank_ == 0 ? refused(std::cerr, noFrameSelected(o_, end_)) : 1;
    blocks_ = static_cast<int>(std::min<long long>(o_.blocks, used_));
    // The species of the first frame used: those known after the first
    // frame of its file.
    std::size_t firstFile = 0;
    for (std::size_t p = 0; p < pieces_.size(); ++p)
      if (before_[p] != LLONG_MAX && o_.first > before_[p] && o_.first <= before_[p] + frames_[p])
        firstFile = pieces_[p].file;
    c_.species = known_.after[firstFile];
    try {
      c_.pairs = pairsOf(o_.pairs, c_.species);
    } catch (const UsageError& e) {
      return usageFailure(said(std::cerr), e.what());
    }
    sums_ = std::make_unique<BlockSums>(blocks_, static_cast<int>(c_.pairs.size()), o_.bins);
    return -1;
  }

  // 2. The frames used of this rank's pieces, counted as the single program
  // counts them, into the per-block sums.
  void countFramesUsed() {
    FrameWork work(o_, rank_ == 0 ? &std::cerr : nullptr);
    firstAtoms_.assign(c_.species.size(), 0);
    for (std::size_t p = 0; p < pieces_.size() && failure_.frame == LLONG_MAX; ++p) {
      if (pieces_[p].rank != rank_ || before_[p] >= end_ || frames_[p] == 0) continue;
      // The selection in the piece's own numbers.
      const long long off = before_[p];
      Selection sel;
      sel.first = o_.first - off;
      if (sel.first < 1) sel.first = ((o_.first - off - 1) % o_.every + o_.every) % o_.every + 1;
      sel.every = o_.every;
      sel.last = std::min(end_ - off, frames_[p]);
      if (sel.first > sel.last) continue;
      traj::OpenOptions opts = o_.open;
      opts.knownKinds = known_.before[pieces_[p].file];
      Trajectory t(
          1,
          [&](std::size_t, const traj::OpenOptions& op) {
            return openPiece(pieces_[p], o_, op.knownKinds);
          },
          opts);
      long long at = off + sel.first;
      try {
        forEachFrame(t, sel, [&](const traj::Frame& f, const FrameInfo& local) {
          FrameInfo info = local;
          at = off + local.number;
          info.number = at;
          info.inFile = frameInFile(p, local.inFile, local.inFile);
          info.kinds.names = c_.species;
          if (localFirst_ == LLONG_MAX) {
            work.first(f, info, c_);
            localFirst_ = at;
            firstInfo_ = info;
            firstAtoms_ = c_.atoms;
          }
          work.count(f, info, c_);
          sums_->add(blockOf((at - o_.first) / o_.every, blocks_, used_),
                     work.pairColumns(c_).data(), f.cell.volume());
          ++mineUsed_;
        });
      } catch (const traj::ReadError& e) {
        // The piece's frame: the reader's own number (LAMMPS ranges count
        // from the range, XYZ from the file).
        const long long inPiece =
            e.frame <= 0 ? at - off : (fromFileStart(p) ? e.frame - beforeInFile_[p] : e.frame);
        failure_.note(off + inPiece, readMessage(e, frameInFile(p, inPiece, e.frame)));
      } catch (const InputError& e) {
        failure_.note(at, e.what());
      } catch (const std::bad_alloc&) {
        failure_.note(at, "out of memory");
      } catch (const std::exception& e) {
        failure_.note(at, e.what());
      }
    }
  }

  // Every rank's first frame must hold the atoms of the first frame used.
  void checkFirstAtoms() {
    const std::size_t ns = c_.species.size();
    std::vector<long long> firsts(ranks_), atoms(static_cast<std::size_t>(ranks_) * ns);
    MPI_Allgather(&localFirst_, 1, MPI_LONG_LONG, firsts.data(), 1, MPI_LONG_LONG, MPI_COMM_WORLD);
    MPI_Allgather(firstAtoms_.data(), static_cast<int>(ns), MPI_LONG_LONG, atoms.data(),
                  static_cast<int>(ns), MPI_LONG_LONG, MPI_COMM_WORLD);
    const int holder =
        static_cast<int>(std::min_element(firsts.begin(), firsts.end()) - firsts.begin());
    globalAtoms_.assign(atoms.begin() + holder * ns, atoms.begin() + (holder + 1) * ns);
    if (localFirst_ == LLONG_MAX || firstAtoms_ == globalAtoms_) return;
    for (std::size_t s = 0; s < ns; ++s)
      if (firstAtoms_[s] != globalAtoms_[s]) {
        failure_.note(localFirst_,
                      firstInfo_.file + ": frame " + std::to_string(firstInfo_.inFile) + ": " +
                          std::to_string(firstAtoms_[s]) + " atoms of " + c_.species[s] +
                          " where the first frame used had " + std::to_string(globalAtoms_[s]));
        return;
      }
  }

  // 3. The sums on rank 0, which writes the files as the single program.
  int sumOnRankZero() {
    BlockSums& sums = *sums_;
    auto reduce = [&](auto& v, MPI_Datatype type, MPI_Op op) {
      MPI_Reduce(rank_ == 0 ? MPI_IN_PLACE : v.data(), v.data(), static_cast<int>(v.size()), type,
                 op, 0, MPI_COMM_WORLD);
    };
    reduce(sums.frames, MPI_INT64_T, MPI_SUM);
    reduce(sums.counts, MPI_INT64_T, MPI_SUM);
    reduce(sums.running, MPI_INT64_T, MPI_SUM);
    reduce(sums.weighted, MPI_DOUBLE, MPI_SUM);
    reduce(sums.volume, MPI_DOUBLE, MPI_SUM);
    std::vector<double> vmin{sums.minVolume}, vmax{sums.maxVolume};
    reduce(vmin, MPI_DOUBLE, MPI_MIN);
    reduce(vmax, MPI_DOUBLE, MPI_MAX);
    std::vector<int> beyond{c_.beyondNearest ? 1 : 0};
    reduce(beyond, MPI_INT, MPI_LOR);
    std::vector<long long> used(ranks_);
    MPI_Gather(&mineUsed_, 1, MPI_LONG_LONG, used.data(), 1, MPI_LONG_LONG, 0, MPI_COMM_WORLD);
    if (rank_ != 0) return 0;
    sums.minVolume = vmin[0], sums.maxVolume = vmax[0];
    c_.atoms = globalAtoms_;
    c_.beyondNearest = beyond[0] != 0;
    c_.loop.used = used_;
    c_.loop.skipped = end_ - used_;
    c_.firstUsed = o_.first;
    c_.lastUsed = o_.first + (used_ - 1) * o_.every;
    c_.averages = averagesOf(sums, o_.dr, c_.pairs, c_.atoms);
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on a
    // literal added in front of a temporary string.
    c_.runNote = "mpi ranks: ";
    c_.runNote += std::to_string(ranks_);
    c_.runNote += ", frames counted per rank:";
    for (long long u : used) {
      c_.runNote += ' ';
      c_.runNote += std::to_string(u);
    }
    return writeResults(c_, o_, std::cout, std::cerr);
  }

  // Rank 0 speaks for the job; what the others would say is dropped.
  std::ostream& said(std::ostream& s) { return rank_ == 0 ? s : unsaid_; }

  const int rank_, ranks_;
  std::ostringstream unsaid_;
  Options o_;
  std::vector<Piece> pieces_;
  KnownKinds known_;
  std::vector<long long> frames_, before_, beforeInFile_;  // per piece
  long long total_ = 0, end_ = 0, used_ = 0;
  int blocks_ = 0;
  Failure failure_;
  Computed c_;
  std::unique_ptr<BlockSums> sums_;
  long long mineUsed_ = 0, localFirst_ = LLONG_MAX;
  FrameInfo firstInfo_;
  std::vector<long long> firstAtoms_, globalAtoms_;
};

}  // namespace

int main(int argc, char** argv) {
  MPI_Init(&argc, &argv);
  int rank = 0, ranks = 1;
  MPI_Comm_rank(MPI_COMM_WORLD, &rank);
  MPI_Comm_size(MPI_COMM_WORLD, &ranks);
  int status = 1;
  try {
    status = Job(rank, ranks).run(argc, argv);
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
