// What the two history read engines share: a record's five lines, the two
// layouts the MD programs write them in, and where each selected quantity
// stands. md/history.cpp reads line by line and says what is wrong with a
// file; md/history_blocks.cpp reads a file the MD program wrote on both
// cores, or declines it.
#pragma once

#include <array>
#include <cstddef>

#include "md/history_line.h"
#include "md/run_record.h"
#include "records/records.h"

namespace korb::md::hist {

inline constexpr int kLines = 5;  // lines of a record: values 1-8, 9-16, 17-24, 25-34, 35-44

// The largest history worth reading: twice what the tables hold (LHIST
// records of five lines of at most 80 columns and CRLF). A larger file is
// not a history, and the tables would keep only its first part anyway.
inline constexpr std::size_t kMaxBytes = 2 * static_cast<std::size_t>(LHIST) * kLines * 82;

// The longest line taken: a history line spans at most 80 columns (with
// trailing blanks a little more). A line far longer is not a history line,
// and one the size of the file must not be buffered whole to find that out.
inline constexpr std::size_t kMaxLine = 1024;

using Record = std::array<Line, kLines>;

struct RecordLayout {
  std::array<rec::Layout, kLines> lines;
  std::array<LineShape, kLines> shapes;
  std::array<int, kLines> first{};  // index of the line's first value in HVAL, 0-based
  explicit RecordLayout(std::array<rec::Layout, kLines> l);
  // Bytes of a record whose lines all have their full width and an LF.
  std::size_t fullBytes() const;
};

const RecordLayout& narrowLayout();
const RecordLayout& wideLayout();

// The selected quantities (at most 8) by line and field.
struct Selection {
  struct At {
    int line = 0, field = 0;
    int column = 1;  // where the tables keep it (HistoryTables::column)
  };
  // The quantities read, at most kColumns.
  std::array<At, HistoryTables::kColumns> at{};
  int n = 0;
};

// Reads every field of a record into HVAL (the record's lines are plain or
// have been checked).
void recordToHVAL(const Record& rec, const RecordLayout& layout, RunRecord& r);

}  // namespace korb::md::hist
