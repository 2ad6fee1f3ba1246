// Fixed-column and free-format records: the notation every file of the MD
// programs is written in (Iw, Fw.d, Ew.d, Aw, nX, /, k(...), quoted texts,
// layout reuse) and list-directed ("free format") values.
//
// A layout is compiled once from its text, e.g. Layout("(I2,1X,3F10.7,I3,26I5)"),
// and then used to read or write any number of records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korb::rec {

// A record that does not fit its layout, a layout that does not parse, or a
// file that cannot be opened. what() names the file, the record number, the
// column and the offending text wherever they are known.
struct Error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Raised by a read that needs another record when the file has none left.
struct EndOfFile : Error {
  using Error::Error;
};

// ---------------------------------------------------------------- layouts

enum class Op : std::uint8_t {
  Int,      // Iw
  Fixed,    // Fw.d
  Expo,     // Ew.d (also Dw.d on input)
  Text,     // Aw, or A without a width (w = 0)
  Skip,     // nX
  Literal,  // 'text' or "text"
  Slash,    // /
  Open,     // k( : start of a repeated group, count = k
  Close,    // ) : end of the group opened at `partner`
};

struct Item {
  Op op;
  int repeat = 1;    // k in kIw, kFw.d, kAw, k/ (groups use Open.repeat)
  int width = 0;     // w (n for nX)
  int decimals = 0;  // d
  int partner = 0;   // index of the matching Open for Close, and vice versa
  std::string literal;
  char letter = 0;  // the descriptor as written: I F E D A X (for messages, and D output)
};

// The notation, as accepted here: items are separated by commas; a comma
// may be left out next to "/" or a quoted text. Letters may be lower case.
//   Iw  Fw.d  Ew.d  Dw.d  Aw  A  nX (X alone is 1X)  /  'text'  "text"
//   k before a descriptor, a "/" or a "(" repeats it ("26I5", "2/",
//   "10(2X,A4)"); groups nest. A quote inside a text is written twice.
// The outer parentheses may be left out ("E10.3,A10,6F10.6" is accepted).
// Not supported (Error): scale factors (nP), Iw.m, Ew.dEe, G, L, T, H, ":".
//
// Layout reuse: when the layout is used up and values remain, the next
// record starts again from the first item of the layout (not from the last
// group, as some run times do); the MD files never tell the two apart.
class Layout {
 public:
  // Parses "(...)". Blanks between items are ignored; a missing comma next
  // to "/" or a quoted text is accepted. Throws Error on a malformed text.
  explicit Layout(std::string_view text);
  const std::string& text() const { return text_; }
  const std::vector<Item>& items() const { return items_; }

  // The items with every group written out k times and no Open/Close left:
  // what read() and write() walk through, so that a record costs no group
  // bookkeeping. `item` indexes items() (for literals and messages).
  struct Step {
    Op op;
    char letter;
    int repeat;
    int width;
    int decimals;
    int item;
  };
  const std::vector<Step>& steps() const { return steps_; }
  bool hasData() const { return hasData_; }  // any of I F E D A

 private:
  std::string text_;
  std::vector<Item> items_;
  std::vector<Step> steps_;
  bool hasData_ = false;
};

// "F10.3", "I5", "A", "2X", "'text'": one item as written, for messages.
std::string describe(const Item& item);

// ---------------------------------------------------------------- reading

// Where a read stores its values. A text target keeps its string's length
// (the declared width of the item): Aw with w >= len takes the rightmost len
// characters of the field, with w < len the field followed by blanks; A
// without a width reads len columns. An empty string has no declared width
// and takes the field as it stands (Aw: w columns, blank-padded; A: the rest
// of the record).
// Targets and descriptors must agree: an int takes I; a double or float
// takes F, E, D (or I); a string takes A. Anything else is an Error (a
// mistake in the program, not in the file).
struct In {
  enum class Kind : std::uint8_t { Int, Real, Real4, Text };
  Kind kind;
  void* p;
  std::size_t count = 1;  // consecutive elements
};

// clang-format off
inline In in(int& x) { return {In::Kind::Int, &x}; }
inline In in(double& x) { return {In::Kind::Real, &x}; }
inline In in(float& x) { return {In::Kind::Real4, &x}; }
inline In in(std::string& s) { return {In::Kind::Text, &s}; }
inline In in(int* p, std::size_t n) { return {In::Kind::Int, p, n}; }
inline In in(double* p, std::size_t n) { return {In::Kind::Real, p, n}; }
inline In in(float* p, std::size_t n) { return {In::Kind::Real4, p, n}; }
inline In in(std::string* p, std::size_t n) { return {In::Kind::Text, p, n}; }
// clang-format on

// Supplies records one after another; false when there is none left.
class Source {
 public:
  virtual ~Source() = default;
  virtual bool next(std::string_view& record) = 0;
  // Context for messages, e.g. "file07.dat, record 12".
  virtual std::string where() const { return {}; }
};

// Reads the targets in order with the layout, starting with `first` and
// taking further records from `more` when the layout asks for them ("/" or
// reuse). Rules: blanks in a numeric field are ignored, an all-blank field is
// zero, a short record is padded with blanks, Fw.d without a point implies d
// decimals, exponents may be written E, D or a bare sign; a trailing CR is
// not part of the record. Throws Error (EndOfFile when `more` runs dry).
// Reading stops at the first data item for which no target is left; a "/"
// before it still takes a record, so "(I5/)" reads one value and skips the
// record after it.
// On input nX skips n columns and a quoted text skips as many columns as it
// has characters. An error names more->where() (when given), the columns,
// the field's text and the item, e.g.
//   file07.dat, record 12, columns 11-20: "  1.2.3   " is not a number (F10.3)
void read(std::string_view first, const Layout& layout, std::initializer_list<In> targets,
          Source* more = nullptr);
// Same, taking the first record from `src` as well.
void read(Source& src, const Layout& layout, std::initializer_list<In> targets);

// Single-field parsers, for callers that pick fields out of a line
// themselves (the history reader does, on hot paths). The field is exactly
// the characters of the column range. Throw Error naming the text.
// Reals are correctly rounded: parseReal4 rounds the decimal text to float
// once (never through double). "Inf", "Infinity" and "NaN" (any case, with a
// sign) are accepted, since a run that went wrong writes them; a number too
// large for the type reads as an infinity, one too small as zero.
// A field with a sign or a point but no digit is not a number.
int parseInt(std::string_view field);
double parseReal(std::string_view field, int decimals);
float parseReal4(std::string_view field, int decimals);

// Free format: values separated by blanks or commas (a repeat r*v is
// accepted, quotes delimit a text); continues on the next record of `more`
// until every target has a value. Throws Error / EndOfFile.
// As list-directed input always did: an empty value between two commas (or
// r* without a value) leaves its target as it was, and a "/" ends the read
// leaving the remaining targets as they were. A text may be quoted ('..' or
// "..", the quote doubled inside) or a plain word; it is stored
// left-justified in the target's length (an empty target takes it whole).
// The rest of the last record used is ignored.
void readFree(std::string_view first, std::initializer_list<In> targets, Source* more = nullptr);

// ---------------------------------------------------------------- writing

struct Out {
  enum class Kind : std::uint8_t { Int, Real, Text, Ints, Reals, Reals4, Texts };
  Kind kind;
  long i = 0;
  double r = 0;
  std::string_view s;
  const void* p = nullptr;
  std::size_t count = 1;

  bool real4 = false;  // came from a float: free format writes it with float digits

  Out(int v) : kind(Kind::Int), i(v) {}
  Out(long v) : kind(Kind::Int), i(v) {}
  Out(double v) : kind(Kind::Real), r(v) {}
  Out(float v) : kind(Kind::Real), r(v), real4(true) {}
  Out(std::string_view v) : kind(Kind::Text), s(v) {}
  Out(const std::string& v) : kind(Kind::Text), s(v) {}
  Out(const char* v) : kind(Kind::Text), s(v) {}
  Out(std::span<const int> v) : kind(Kind::Ints), p(v.data()), count(v.size()) {}
  Out(std::span<const double> v) : kind(Kind::Reals), p(v.data()), count(v.size()) {}
  Out(std::span<const float> v) : kind(Kind::Reals4), p(v.data()), count(v.size()) {}
  Out(std::span<const std::string> v) : kind(Kind::Texts), p(v.data()), count(v.size()) {}
};

// Appends the records the layout makes of the values to `out`, each ended
// by '\n'. Numbers are right-justified; a value that does not fit fills its
// field with '*'; the 0 before a decimal point is written only when the
// field has room for it; Aw of a longer text writes its first w characters,
// of a shorter one right-justifies it. Output stops at the first data item
// for which no value is left (texts before it are still written).
// Details:
// - Reals are rounded correctly from their binary value (F7.3 of 0.0005 is
//   "  0.001", of 0.00049999 "  0.000"). A negative value that rounds to zero
//   keeps its sign (F5.2 of -0.001 is "-0.00"): the reader sees that it was
//   negative. Negative zero itself is written without a sign.
// - Fw.0 writes the point ("   4."), and 0 before it even without room.
// - Ew.d writes 0.ddddE+xx; an exponent of three digits takes the place of
//   the E ("0.100-100"); Dw.d writes D. Ew.0 has no digits to show and
//   writes '*'.
// - An infinity writes "Infinity" ("Inf" in fewer than 8 columns), a NaN
//   "NaN", with a sign when negative.
// - Values and descriptors must agree: I takes an integer; F, E, D take a
//   real or an integer; A takes a text. Anything else is an Error.
// - nX writes n blanks, and literals, nX and "/" between the last value and
//   the next data item are written; so a layout like "(F6.3,36(1X,F7.3))"
//   written with n values ends with the blank of the (n+1)-th 1X. Build the
//   count into the layout ("(F6.3,%d(1X,F7.3))") where the record width
//   matters.
void write(std::string& out, const Layout& layout, std::initializer_list<Out> values);
// The records as one string without the final '\n' (records joined by '\n').
std::string format(const Layout& layout, std::initializer_list<Out> values);

// The number field of `record` (written with `layout`, one record) that
// came out all '*' because its value did not fit: its 0-based place among
// the layout's data items, or -1 when every number fits. Fields beyond the
// record's end, and anything after an A without a width, are not looked at.
int overflowedField(const Layout& layout, std::string_view record);

// Single fields, for callers that build a record piece by piece.
std::string fmtI(long v, int w);
std::string fmtF(double v, int w, int d);
std::string fmtE(double v, int w, int d);

// Free format: the record starts with one blank, then each value in turn:
// - an integer right-justified in 12 columns;
// - a double right-justified in 24 columns, a float (Out(float), float
//   spans) in 15, with the fewest digits that read back to the same value:
//   fixed-point when 0.1 <= |v| < 1e15 ("2.0", "0.125", "1234.5"), else
//   exponent form with at least two exponent digits ("1.5E-05", "1.0E+20");
//   zero is "0.0";
// - a number that would fill its columns gets one more blank in front, so
//   numbers never run together;
// - a text as it stands, with no separator.
std::string writeFree(std::initializer_list<Out> values);

// ---------------------------------------------------------------- messages

// A text from a data file as a message may show it: at most its first `most`
// characters, followed by "..." and the count of the others when it is
// longer, with control characters written as escapes (\t, \r, \n, \0,
// \xHH), so that a NUL cannot cut a message short and an escape sequence in
// a file never reaches the terminal.
std::string shownText(std::string_view text, std::size_t most = 80);

// ---------------------------------------------------------------- files

// A text file read record by record. The whole file is read into memory on
// open (our inputs other than the history are at most some tens of MB and
// are read front to back, some twice); records are views into that buffer, valid until the next
// open() or close(). Move-only: a copy would duplicate the whole file.
class InFile : public Source {
 public:
  // How open() reads: the whole file into memory, or block by block through
  // one small buffer (Streamed: for a file read once front to back; a
  // record is then valid only until the next is taken, and atEnd() may
  // answer false at the end until next() has found it). A snapshot of
  // 32,000 atoms read whole costs its size in memory and a page fault per
  // 4 KB, more than parsing it.
  enum class Reading { Whole, Streamed };

  InFile() = default;
  InFile(InFile&&) noexcept = default;
  InFile& operator=(InFile&&) noexcept = default;
  // Opens an existing file; throws Error "cannot open <name>: <reason>".
  explicit InFile(const std::string& name);
  // Same without throwing: false, and that message in *why. Only regular
  // files are read (a directory or a device such as /dev/zero is refused
  // before any byte is read), and none larger than maxBytes, the most that
  // the caller's format can hold.
  bool open(const std::string& name, std::string* why = nullptr,
            std::size_t maxBytes = static_cast<std::size_t>(-1), Reading how = Reading::Whole);
  bool isOpen() const { return open_; }
  const std::string& name() const { return name_; }
  bool next(std::string_view& record) override;  // LF or CRLF ends a record
  bool atEnd() const { return pos_ >= size_ && (!streamed_ || ended_); }
  long recordNumber() const { return recno_; }  // records taken so far
  // The record last taken is the file's last and has no line end: a file
  // cut short (by a full disk, a killed run) often ends like this.
  bool lastUnterminated() const { return unterminated_; }
  std::size_t lastLength() const { return lastLength_; }  // of the record last taken
  void rewind();
  void close();
  // Byte offsets in the file: where the record last taken starts, and
  // where the next one will.
  std::uint64_t recordOffset() const { return lastStart_; }
  std::uint64_t nextOffset() const { return base_ + pos_; }
  // Reading goes on at byte `offset`, the start of a record, as if the
  // `records` records before it had been taken.
  void skipTo(std::uint64_t offset, long records);
  // Up to n bytes from byte `offset` into `into`, without moving the
  // reading position (pread): another thread may read ahead this way while
  // the records are taken. Returns the bytes read (fewer at the end or on
  // an error).
  std::size_t readAt(std::uint64_t offset, char* into, std::size_t n) const;
  // "<name>, record <n>" for the record last taken; "<name>" before the first.
  std::string where() const override;

 private:
  // The bytes live in memory of our own (see files.cpp): large files get
  // huge pages, which makes the first touch of a few hundred MB cheap.
  struct Free {
    void operator()(char* p) const noexcept;
  };
  // The open file of a streamed read (invalid for a whole read).
  class Fd {
   public:
    Fd() = default;
    explicit Fd(int v) : v_(v) {}
    Fd(Fd&& o) noexcept : v_(std::exchange(o.v_, -1)) {}
    Fd& operator=(Fd&& o) noexcept {
      reset();
      v_ = std::exchange(o.v_, -1);
      return *this;
    }
    ~Fd() { reset(); }
    void reset();
    bool valid() const { return v_ >= 0; }
    int get() const { return v_; }

   private:
    int v_ = -1;
  };
  bool refill();  // streamed: more bytes after the unread ones; false at the end
  std::string name_;
  std::unique_ptr<char[], Free> data_;
  Fd fd_;
  bool streamed_ = false;
  bool ended_ = false;        // streamed: the file is read to its end
  int errno_ = 0;             // streamed: why the last refill() gave nothing
  std::size_t capacity_ = 0;  // streamed: bytes the buffer holds
  std::size_t size_ = 0;
  std::size_t pos_ = 0;
  std::uint64_t base_ = 0;       // the file offset of the buffer's first byte
  std::uint64_t lastStart_ = 0;  // the file offset of the record last taken
  long recno_ = 0;
  bool open_ = false;
  bool unterminated_ = false;
  std::size_t lastLength_ = 0;
};

// A text file written record by record into a temporary file beside its
// name, which replaces the named file only on commit(): a failed or
// abandoned write never leaves a truncated file behind. A name that is a
// symbolic link is written through: the temporary file goes beside the
// link's final target and replaces that. A name (or target) that exists
// and is not a regular file, such as a directory, a FIFO or a device, is
// refused. SIGINT, SIGTERM and SIGHUP while a temporary file exists remove
// it before the program ends as the signal asks.
class OutFile {
 public:
  OutFile() = default;
  ~OutFile();  // an uncommitted file is discarded
  OutFile(const OutFile&) = delete;
  OutFile& operator=(const OutFile&) = delete;
  // Creates the temporary file "<target>.tmp-XXXXXX" at once, so that a
  // directory that does not exist or cannot be written is reported here:
  // false and "cannot create <name>: <reason>" in *why. An OutFile already
  // active discards its earlier file first.
  bool create(const std::string& name, std::string* why = nullptr);
  // Records are buffered and written in large blocks; a write error is kept
  // and reported by commit(). Throws Error when no file is active.
  void put(std::string_view record);   // one record; '\n' is added
  void putRaw(std::string_view text);  // text already ended by '\n'
  // Flushes, syncs and renames the temporary file over <name>; the file
  // gets the permissions of the file it replaces (a new one: 0666 less the
  // umask). false and "cannot write <name>: <reason>" in *why on failure,
  // and the temporary file is removed; the old <name> is untouched.
  bool commit(std::string* why = nullptr);
  void discard();
  // The whole of `text` as the file <name>, through create, putRaw and
  // commit: false with the reason in *why, the old <name> untouched.
  static bool writeWhole(const std::string& name, std::string_view text,
                         std::string* why = nullptr);
  // Several files at once, each as writeWhole would write it, at the cost
  // of one sync instead of one each: every file is written to its
  // temporary file, then all are synced, then each is renamed over its
  // name. After a crash each name holds its whole old file or its whole
  // new one. A file that fails (written false, the reason in why) leaves
  // its old file untouched and no temporary file; the others are written.
  struct Whole {
    std::string name;
    std::string_view text;
    bool written = false;
    std::string why;
  };
  static void writeWholeAll(std::span<Whole> files);
  // Several files as one: each written to its temporary file and synced;
  // only when all are, they are renamed into place one after the other
  // with the ending signals held. When any destination cannot be created
  // or any write fails, no file is replaced and no temporary file is left:
  // false, the first reason in *why.
  static bool writeAllOrNone(std::span<Whole> files, std::string* why = nullptr);
  // Whether `name` can take a file (its temporary file is created and
  // removed): false and "cannot create <name>: <reason>" in *why.
  static bool check(const std::string& name, std::string* why = nullptr);
  bool isActive() const { return active_; }
  const std::string& name() const { return name_; }

 private:
  bool flush();
  // commit() in its three steps: the last bytes and the permissions, the
  // sync, then the rename (or the removal of the temporary file).
  void finishWrite();
  void sync();
  bool install(std::string* why);
  std::string name_, target_, temp_;  // target_: name_ with symbolic links followed
  int slot_ = -1;                     // entry in the list the signal handler removes
  std::string buf_;
  int fd_ = -1;
  int error_ = 0;  // errno of the first failed write, reported by commit()
  bool active_ = false;
};

}  // namespace korb::rec
