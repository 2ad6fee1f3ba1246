#include "md/history_blocks.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

#include "base/team.h"

namespace korb::md::hist {
namespace {

// One half of the file: the bytes it spans and what reading them found.
struct Part {
  std::size_t from = 0, to = 0;
  long lines = 0;
  bool ok = true;
  Record last;  // the lines of the part's last record
};

constexpr int kColumns = HistoryTables::kColumns;

// Below this size a second thread costs more than it saves.
constexpr std::size_t kSplitFrom = std::size_t{256} << 10;

class BlockRead {
 public:
  BlockRead(int fd, const RecordLayout& layout, const Selection& sel, long capacity,
            HistoryTables& h)
      : fd_(fd), layout_(layout), sel_(sel), capacity_(capacity), h_(h) {
    for (int line = 0; line < kLines; ++line)
      for (int c = 0; c < sel_.n; ++c)
        if (sel_.at[c].line == line) onLine_[line][perLine_[line]++] = c;
  }

  // When every record has the width its layout gives, the split's byte
  // offset tells how many records precede it and the second half goes
  // straight into the tables; otherwise its values are kept aside until
  // the first half's count places them.
  bool run(std::size_t size, RunRecord& r, long& records) {
    char lastByte = 0;
    if (::pread(fd_, &lastByte, 1, static_cast<off_t>(size - 1)) != 1 || lastByte != '\n')
      return false;  // cut short, or a last line the other read judges
    const std::size_t bytes = layout_.fullBytes();
    // The tables get room for the file's records at full width before the
    // threads start, and do not grow while they run: a file of narrower
    // lines holds more records than that and is left to the other read.
    const long room = std::min<long>(capacity_, static_cast<long>(size / bytes) + 1);
    h_.hold(room);
    for (int c = 0; c < sel_.n; ++c) series_[c] = h_.column(sel_.at[c].column).at(1);
    const std::size_t mid = size >= kSplitFrom ? secondHalf(size / 2, size) : size;

    auto first = std::make_unique<Part>(), second = std::make_unique<Part>();
    first->to = second->from = mid;
    second->to = size;
    std::vector<double> aside;  // the second half's selected values, kColumns per record
    long placed = -1;           // or the records before the second half
    if (mid != size) {
      if (mid % bytes == 0 && static_cast<long>(mid / bytes) < room)
        placed = static_cast<long>(mid / bytes);
      else
        aside.reserve((size - mid) / bytes * kColumns + kColumns);
      team::run(2, [&](int t) {
        if (t == 0) {
          readPart(*first, nullptr, 0, placed >= 0 ? placed : room);
          return;
        }
        try {
          if (placed >= 0)
            readPart(*second, nullptr, placed, room - placed);
          else
            readPart(*second, &aside, 0, capacity_);
        } catch (const std::bad_alloc&) {
          second->ok = false;  // the line-by-line read tries again
        }
      });
    } else {
      readPart(*first, nullptr, 0, room);
    }
    if (!first->ok || !second->ok || first->lines % kLines != 0 || second->lines % kLines != 0)
      return false;
    const long n1 = first->lines / kLines, n2 = second->lines / kLines;
    if (n1 + n2 > capacity_ || n1 + n2 == 0 || (placed >= 0 && n1 != placed)) return false;
    if (placed < 0 && n2 > 0) {
      h_.hold(n1 + n2);  // the threads are done
      for (long i = 0; i < n2; ++i)
        for (int c = 0; c < sel_.n; ++c)
          h_.column(sel_.at[c].column)(n1 + 1 + i) =
              aside[static_cast<std::size_t>(kColumns * i + c)];
    }
    recordToHVAL((n2 > 0 ? second : first)->last, layout_, r);
    records = n1 + n2;
    return true;
  }

 private:
  // The start of the first record after byte `from`: a record's first line
  // follows its fourth and fifth, which both layouts write at widths of
  // their own. Only a guess: the line counts of both halves confirm it.
  // `size` when none is found near.
  std::size_t secondHalf(std::size_t from, std::size_t size) const {
    const auto& sh = layout_.shapes;
    if (sh[4].width == sh[0].width) return size;
    std::array<char, 8192> buf;
    const ssize_t got = ::pread(fd_, buf.data(), buf.size(), static_cast<off_t>(from));
    if (got <= 0) return size;
    const char* end = buf.data() + got;
    const char* nl = static_cast<const char*>(std::memchr(buf.data(), '\n', end - buf.data()));
    if (!nl) return size;
    const char* start = nl + 1;
    std::size_t w1 = 0, w2 = 0;  // widths of the line before and the one before that
    for (int k = 0; start < end; ++k) {
      const char* e = static_cast<const char*>(std::memchr(start, '\n', end - start));
      if (!e) break;
      std::size_t len = static_cast<std::size_t>(e - start);
      if (len > 0 && start[len - 1] == '\r') --len;
      if (k >= 2 && w2 == sh[3].width && w1 == sh[4].width && len == sh[0].width)
        return from + static_cast<std::size_t>(start - buf.data());
      w2 = w1;
      w1 = len;
      start = e + 1;
    }
    return size;
  }

  // Reads the lines of a part (which ends with LF), its first line the
  // first of a record, in blocks. The selected values of record i
  // (0-based) go to (*aside)[kColumns i..] or, without aside, to their
  // columns at record (offset +
  // i + 1) (whose room the caller held), each record's only once all its
  // lines are read: a record the other read would refuse is not stored.
  // Part::ok false at a field that is not a number, at record `most` or at
  // a read error.
  void readPart(Part& part, std::vector<double>* aside, long offset, long most) {
    constexpr std::size_t kBlock = std::size_t{1} << 20;
    std::vector<char> buf(std::min(kBlock, part.to - part.from + 1));
    std::array<double, kColumns> values{};
    long lines = 0;
    std::size_t at = part.from, kept = 0;  // next byte to read; unread bytes at the front
    while (at < part.to || kept > 0) {
      if (kept > kMaxLine) {
        part.ok = false;  // a line too long: the other read refuses it
        return;
      }
      if (kept == buf.size()) buf.resize(buf.size() * 2);  // a part smaller than a line
      const std::size_t want = std::min(buf.size() - kept, part.to - at);
      if (want > 0) {
        const ssize_t got = ::pread(fd_, buf.data() + kept, want, static_cast<off_t>(at));
        if (got <= 0) {
          part.ok = false;
          return;
        }
        at += static_cast<std::size_t>(got);
      } else if (at == part.to) {
        part.ok = false;  // bytes after the last LF: the file changed under us
        return;
      }
      const char* p = buf.data();
      const char* end = buf.data() + kept + want;
      for (;;) {
        const int k = static_cast<int>(lines % kLines);
        const LineShape& shape = layout_.shapes[k];
        Line& line = part.last[k];
        // A line as the MD program writes it is read where it lies: its
        // end is where its width says, and its columns are classified
        // without a copy. Any other line is found and prepared as text.
        const char* nl = nullptr;
        if (end - p > static_cast<std::ptrdiff_t>(kMaxWidth) && p[shape.width] == '\n' &&
            preparePlaced(line, p, shape)) {
          nl = p + shape.width;
        } else {
          nl = static_cast<const char*>(std::memchr(p, '\n', end - p));
          if (!nl) break;
          std::size_t len = static_cast<std::size_t>(nl - p);
          if (len > 0 && p[len - 1] == '\r') --len;
          if (len > kMaxLine) {
            part.ok = false;
            return;
          }
          prepare(line, std::string_view(p, len), shape);
        }
        const long record = lines / kLines;
        if (record >= most) {
          part.ok = false;
          return;
        }
        try {
          if (!line.plain)
            for (int f = 0; f < shape.n; ++f) fieldValue(line, shape, f);
          for (int i = 0; i < perLine_[k]; ++i) {
            const int c = onLine_[k][i];
            values[c] = fieldValue(line, shape, sel_.at[c].field);
          }
        } catch (const rec::Error&) {
          part.ok = false;
          return;
        }
        if (k == kLines - 1) {
          if (aside)
            aside->insert(aside->end(), values.begin(), values.end());
          else
            for (int c = 0; c < sel_.n; ++c) series_[c][offset + record] = values[c];
        }
        ++lines;
        p = nl + 1;
      }
      kept = static_cast<std::size_t>(end - p);
      std::memmove(buf.data(), p, kept);
    }
    part.lines = lines;
  }

  int fd_;
  const RecordLayout& layout_;
  const Selection& sel_;
  long capacity_;
  HistoryTables& h_;
  std::array<std::array<int, kColumns>, kLines> onLine_{};  // the selected quantities on each line
  std::array<int, kLines> perLine_{};
  std::array<double*, kColumns> series_{};  // record 1 of each selected quantity, once held
};

}  // namespace

bool readWholeFile(int fd, std::size_t size, const RecordLayout& layout, const Selection& sel,
                   long capacity, HistoryTables& h, RunRecord& r, long& records) {
  if (size == 0 || size > kMaxBytes) return false;
  team::prepare(2);  // the helper running when the halves are read
  try {
    return BlockRead(fd, layout, sel, capacity, h).run(size, r, records);
  } catch (const std::bad_alloc&) {
    return false;  // the line-by-line read tries again, holding only what it reads
  }
}

}  // namespace korb::md::hist
