// Reading and writing records with a compiled layout.
//
// Both directions walk the layout's flat step list; a data step with a
// repeat count is served in runs (as many fields as the current target or
// value array still has), so that "(8F10.3)" into a double[8] is one tight
// loop over eight fields with no per-field dispatch on the target kind.

#include <algorithm>
#include <string>

#include "records/cursor.h"
#include "records/fixed_words.h"
#include "records/numbers.h"
#include "records/records.h"

namespace korb::rec {
namespace {

using detail::Parse;
using Step = Layout::Step;
using detail::TargetCursor;
using detail::ValueCursor;

bool isData(Op op) {
  return op == Op::Int || op == Op::Fixed || op == Op::Expo || op == Op::Text;
}

// ---------------------------------------------------------------- reading

// One read: the current record, the column, and where more records come from.
class Reader {
 public:
  Reader(std::string_view first, const Layout& layout, Source* more)
      : layout_(layout), more_(more), record_(detail::stripCR(first)) {}

  void run(TargetCursor& cur) {
    for (;;) {
      for (const Step& s : layout_.steps()) {
        if (isData(s.op)) {
          if (!dataStep(s, cur)) return;
        } else if (s.op == Op::Slash) {
          for (int r = 0; r < s.repeat; ++r) nextRecord();
        } else if (s.op == Op::Skip) {
          pos_ += static_cast<std::size_t>(s.width);
        } else if (s.op == Op::Literal) {
          pos_ += literal(s).size();
        }
      }
      if (cur.done()) return;
      if (!layout_.hasData()) fail("has no data item for the values to read");
      nextRecord();  // layout reuse
    }
  }

 private:
  const std::string& literal(const Step& s) const {
    return layout_.items()[static_cast<std::size_t>(s.item)].literal;
  }

  // Fields of one data step, in runs over the current target. false when
  // the step finds no target left (the read is complete).
  bool dataStep(const Step& s, TargetCursor& cur) {
    std::size_t left = static_cast<std::size_t>(s.repeat);
    while (left > 0) {
      if (cur.done()) return false;
      std::size_t n = std::min(left, cur.left());
      readRun(s, cur.target(), cur.index(), n);
      cur.advance(n);
      left -= n;
    }
    return true;  // items after the last value ("/", nX) still take effect
  }

  void readRun(const Step& s, const In& t, std::size_t first, std::size_t n) {
    switch (t.kind) {
      case In::Kind::Int:
        if (s.op != Op::Int) mismatch(s, "an integer");
        for (std::size_t k = 0; k < n; ++k) readInt(s, static_cast<int*>(t.p)[first + k]);
        break;
      case In::Kind::Real:
        if (s.op == Op::Text) mismatch(s, "a real");
        readReals(s, static_cast<double*>(t.p) + first, n);
        break;
      case In::Kind::Real4:
        if (s.op == Op::Text) mismatch(s, "a real");
        readReals(s, static_cast<float*>(t.p) + first, n);
        break;
      case In::Kind::Text:
        if (s.op != Op::Text) mismatch(s, "a text");
        for (std::size_t k = 0; k < n; ++k) readText(s, static_cast<std::string*>(t.p)[first + k]);
        break;
    }
  }

  // The w columns from `start`. Columns past the end of a short record are
  // blank, and blanks mean nothing in a numeric field, so the field is cut.
  std::string_view fieldAt(std::size_t start, std::size_t w) const {
    if (start >= record_.size()) return {};
    return std::string_view(record_.data() + start, std::min(w, record_.size() - start));
  }
  std::string_view field(int w) {
    std::size_t start = pos_;
    pos_ += static_cast<std::size_t>(w);
    return fieldAt(start, static_cast<std::size_t>(w));
  }

  void readInt(const Step& s, int& v) {
    std::string_view f = field(s.width);
    if (Parse r = detail::toInt(f, v); r != Parse::Ok) badField(s, f, pos_, r);
  }
  // The hot loop of every history and snapshot read: n fields of one item
  // into consecutive reals. The common field shape is handled inline with
  // the column kept in a register; every other shape goes out of line.
  // An I field into a real reads as a real without implied decimals.
  template <typename T>
  void readReals(const Step& s, T* out, std::size_t n) {
    const std::size_t w = static_cast<std::size_t>(s.width);
    std::size_t pos = pos_;
    for (std::size_t k = 0; k < n; ++k, pos += w) {
      std::string_view f = fieldAt(pos, w);
      if (!detail::fixedWordsReal(f, s.decimals, out[k])) readRealSlow(s, f, pos + w, out[k]);
    }
    pos_ = pos;
  }

  [[gnu::noinline]] void readRealSlow(const Step& s, std::string_view f, std::size_t end,
                                      double& v) const {
    if (Parse r = detail::toReal(f, s.decimals, v); r != Parse::Ok) badField(s, f, end, r);
  }
  [[gnu::noinline]] void readRealSlow(const Step& s, std::string_view f, std::size_t end,
                                      float& v) const {
    if (Parse r = detail::toReal4(f, s.decimals, v); r != Parse::Ok) badField(s, f, end, r);
  }

  void readText(const Step& s, std::string& v) {
    std::size_t len = v.size();
    if (s.width == 0 && len == 0) {  // A into an empty string: the rest of the record
      v.assign(pos_ < record_.size() ? record_.substr(pos_) : std::string_view());
      pos_ = std::max(pos_, record_.size());
      return;
    }
    std::size_t w = s.width ? static_cast<std::size_t>(s.width) : len;
    std::string_view f = field(static_cast<int>(w));
    if (len == 0 || w == len) {
      v.assign(f);
      v.resize(w, ' ');
    } else if (w > len) {  // the rightmost len columns
      v.assign(f.size() > w - len ? f.substr(w - len) : std::string_view());
      v.resize(len, ' ');
    } else {
      v.assign(f);
      v.resize(len, ' ');
    }
  }

  void nextRecord() {
    std::string_view r;
    if (!more_ || !more_->next(r)) {
      std::string where = more_ ? more_->where() : std::string();
      throw EndOfFile((where.empty() ? std::string() : where + ": ") + "end of file, layout " +
                      layout_.text() + " needs another record");
    }
    record_ = detail::stripCR(r);
    pos_ = 0;
  }

  std::string context() const {
    std::string where = more_ ? more_->where() : std::string();
    return where.empty() ? std::string() : where + ", ";
  }

  // A field that is not a number; `end` is the column after it.
  [[noreturn]] void badField(const Step& s, std::string_view f, std::size_t end, Parse why) const {
    std::size_t last = end, first = end - static_cast<std::size_t>(s.width) + 1;
    throw Error(
        context() + "columns " + std::to_string(first) + "-" + std::to_string(last) + ": " +
        detail::quoted(f) +
        (why == Parse::OutOfRange ? " is out of range for an integer" : " is not a number") + " (" +
        describe(layout_.items()[static_cast<std::size_t>(s.item)]) + ")");
  }

  [[noreturn]] void mismatch(const Step& s, const char* target) const {
    throw Error("layout " + layout_.text() + ": " +
                describe(layout_.items()[static_cast<std::size_t>(s.item)]) + " cannot read into " +
                target);
  }

  [[noreturn]] void fail(const char* what) const {
    throw Error("layout " + layout_.text() + " " + what);
  }

  const Layout& layout_;
  Source* more_;
  std::string_view record_;
  std::size_t pos_ = 0;
};

// ---------------------------------------------------------------- writing

class Writer {
 public:
  Writer(std::string& out, const Layout& layout) : out_(out), layout_(layout) {}

  // A position edit (nX) does not by itself lengthen a record: its blanks
  // are transmitted only when a value or a text follows them in the same
  // record, so a record ends after its last value, not after the blanks
  // the layout would have put before the next one.
  void run(ValueCursor& cur) {
    for (;;) {
      for (const Step& s : layout_.steps()) {
        if (isData(s.op)) {
          for (int r = 0; r < s.repeat; ++r) {
            if (cur.done()) return endRecord();  // stop at the first item without a value
            flushBlanks();
            put(s, cur.value(), cur.index());
            cur.advance();
          }
        } else if (s.op == Op::Slash) {
          for (int r = 0; r < s.repeat; ++r) {
            blanks_ = 0;
            out_ += '\n';
          }
        } else if (s.op == Op::Skip) {
          blanks_ += static_cast<std::size_t>(s.width);
        } else if (s.op == Op::Literal) {
          flushBlanks();
          out_ += layout_.items()[static_cast<std::size_t>(s.item)].literal;
        }
      }
      if (cur.done()) return endRecord();
      if (!layout_.hasData())
        throw Error("layout " + layout_.text() + " has no data item for the values to write");
      blanks_ = 0;
      out_ += '\n';  // layout reuse
    }
  }

 private:
  void flushBlanks() {
    out_.append(blanks_, ' ');
    blanks_ = 0;
  }
  void endRecord() {
    blanks_ = 0;
    out_ += '\n';
  }

  void put(const Step& s, const Out& v, std::size_t k) {
    switch (s.op) {
      case Op::Int:
        return detail::putI(out_, integer(s, v, k), s.width);
      case Op::Fixed:
        return detail::putF(out_, real(s, v, k), s.width, s.decimals);
      case Op::Expo:
        return detail::putE(out_, real(s, v, k), s.width, s.decimals, s.letter == 'D' ? 'D' : 'E');
      case Op::Text:
        return detail::putA(out_, text(s, v, k), s.width);
      default:
        return;
    }
  }

  long integer(const Step& s, const Out& v, std::size_t k) const {
    if (v.kind == Out::Kind::Int) return v.i;
    if (v.kind == Out::Kind::Ints) return static_cast<const int*>(v.p)[k];
    mismatch(s, v);
  }
  double real(const Step& s, const Out& v, std::size_t k) const {
    switch (v.kind) {
      case Out::Kind::Int:
        return static_cast<double>(v.i);
      case Out::Kind::Real:
        return v.r;
      case Out::Kind::Ints:
        return static_cast<const int*>(v.p)[k];
      case Out::Kind::Reals:
        return static_cast<const double*>(v.p)[k];
      case Out::Kind::Reals4:
        return static_cast<const float*>(v.p)[k];
      default:
        mismatch(s, v);
    }
  }
  std::string_view text(const Step& s, const Out& v, std::size_t k) const {
    if (v.kind == Out::Kind::Text) return v.s;
    if (v.kind == Out::Kind::Texts) return static_cast<const std::string*>(v.p)[k];
    mismatch(s, v);
  }

  [[noreturn]] void mismatch(const Step& s, const Out& v) const {
    bool isText = v.kind == Out::Kind::Text || v.kind == Out::Kind::Texts;
    bool isInt = v.kind == Out::Kind::Int || v.kind == Out::Kind::Ints;
    throw Error("layout " + layout_.text() + ": " +
                describe(layout_.items()[static_cast<std::size_t>(s.item)]) + " cannot write " +
                (isText  ? "a text"
                 : isInt ? "an integer"
                         : "a real"));
  }

  std::string& out_;
  const Layout& layout_;
  std::size_t blanks_ = 0;  // position blanks not yet transmitted
};

}  // namespace

void read(std::string_view first, const Layout& layout, std::initializer_list<In> targets,
          Source* more) {
  TargetCursor cur(targets.begin(), targets.end());
  Reader(first, layout, more).run(cur);
}

void read(Source& src, const Layout& layout, std::initializer_list<In> targets) {
  std::string_view first;
  if (!src.next(first)) {
    std::string where = src.where();
    throw EndOfFile((where.empty() ? std::string() : where + ": ") + "end of file, layout " +
                    layout.text() + " needs a record");
  }
  read(first, layout, targets, &src);
}

void write(std::string& out, const Layout& layout, std::initializer_list<Out> values) {
  ValueCursor cur(values.begin(), values.end());
  Writer(out, layout).run(cur);
}

std::string format(const Layout& layout, std::initializer_list<Out> values) {
  std::string s;
  write(s, layout, values);
  s.pop_back();  // write() always ends with a record end
  return s;
}

}  // namespace korb::rec
