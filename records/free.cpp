// Free format ("list-directed") records: values separated by blanks or
// commas on input, each value in a default width on output.

#include <charconv>
#include <string>

#include "records/cursor.h"
#include "records/numbers.h"
#include "records/records.h"

namespace korb::rec {
namespace {

using detail::Parse;
using detail::TargetCursor;

// One value as it stands in the record: r*v, a quoted text or a word.
struct Token {
  // Stays 1 unless an r* prefix is read, so a plain value fills one target.
  int repeat = 1;
  bool null = false;  // "r*" with nothing after it
  bool quoted = false;
  std::string_view raw;    // the word (or the quoted text without its quotes)
  std::string text;        // a quoted text with doubled quotes made single
  std::size_t column = 0;  // 1-based, first character of the value
};

// A slash ends a word as a blank does: in "12/" the word is 12, and run() then meets the slash and
// stops.
bool isSeparator(char c) {
  return c == ' ' || c == ',' || c == '/' || c == '\t';
}

class FreeReader {
 public:
  // The reader keeps views, not copies, so the characters behind the first record must stay alive
  // while it is being read. The source may be null; then the first record has to satisfy the
  // targets or end in a slash.
  FreeReader(std::string_view first, Source* more) : more_(more), record_(detail::stripCR(first)) {}

  void run(TargetCursor& cur) {
    // Tells a comma that merely ends a value from one that stands for a null value. It starts
    // false, so in ",5" the first target is skipped. In "1,,3" the first comma clears it, the
    // second skips a target, and 3 goes to the third. A record end leaves it as it is.
    bool valueSinceComma = false;
    while (!cur.done()) {
      while (pos_ < record_.size() && (record_[pos_] == ' ' || record_[pos_] == '\t')) ++pos_;
      if (pos_ >= record_.size()) {  // a record end separates like a blank
        // Throws when there is no further record, so this loop cannot spin on an exhausted source.
        // Blank records are passed over here.
        nextRecord();
        continue;
      }
      char c = record_[pos_];
      if (c == '/') return;  // the remaining targets keep their values
      if (c == ',') {
        ++pos_;
        if (!valueSinceComma) cur.advance(1);  // ",," : a null value
        valueSinceComma = false;
        continue;
      }
      Token t = token();
      // Repeats beyond the last target are dropped: "5*0" with two targets left stores two zeros.
      // The text is converted anew for each target, because neighbouring targets may differ in
      // kind.
      for (int r = 0; r < t.repeat && !cur.done(); ++r) {
        if (!t.null) store(t, cur.target(), cur.index());
        cur.advance(1);
      }
      // Set after a null r* as well, so the comma in "2*,7" does not skip a third target: 7 goes
      // to the third one.
      valueSinceComma = true;
    }
  }

 private:
  // Expects pos_ on a character that is neither blank, comma nor slash, which run() has ensured.
  // Leaves pos_ just behind the value.
  Token token() {
    Token t;
    // The digits are scanned with p while pos_ stays put, so that without a following star they
    // are read again as the start of an ordinary word.
    std::size_t start = pos_, p = pos_;
    while (p < record_.size() && record_[p] >= '0' && record_[p] <= '9') ++p;
    if (p > start && p < record_.size() && record_[p] == '*') {
      auto r = std::from_chars(record_.data() + start, record_.data() + p, t.repeat);
      // The error code catches counts too large for an int; the second test rejects "0*5".
      if (r.ec != std::errc() || t.repeat <= 0)
        fail(start + 1, p, record_.substr(start, p - start), "is not a repeat count");
      pos_ = p + 1;
      if (pos_ >= record_.size() || isSeparator(record_[pos_])) {
        t.null = true;
        return t;
      }
    }
    // Taken after the r* prefix, so an error in "3*x" points to column 3, not 1.
    t.column = pos_ + 1;
    char c = record_[pos_];
    if (c == '\'' || c == '"') {
      quotedText(c, t);
    } else {
      std::size_t b = pos_;
      while (pos_ < record_.size() && !isSeparator(record_[pos_])) ++pos_;
      t.raw = record_.substr(b, pos_ - b);
    }
    return t;
  }

  // A quoted text must close within its own record. Only the quote character that opened it is
  // special inside: 'it''s' yields it's, while a double quote in there is plain text.
  void quotedText(char quote, Token& t) {
    std::size_t b = pos_++;
    for (;;) {
      if (pos_ >= record_.size())
        fail(b + 1, record_.size(), record_.substr(b), "has no closing quote");
      char ch = record_[pos_++];
      if (ch == quote) {
        if (pos_ < record_.size() && record_[pos_] == quote) {
          t.text += quote;
          ++pos_;
          continue;
        }
        break;
      }
      t.text += ch;
    }
    t.quoted = true;
    // The view spans both quotes, so the column range in an error covers the value as written:
    // 'ab' starting in column 3 is reported as 3-6.
    t.raw = record_.substr(b, pos_ - b);
  }

  // Converts into element k of the target's array. A quoted value is refused for numeric targets
  // even if it holds digits.
  void store(const Token& t, const In& target, std::size_t k) {
    Parse r = Parse::Ok;
    switch (target.kind) {
      case In::Kind::Int:
        r = t.quoted ? Parse::NotNumber : detail::toInt(t.raw, static_cast<int*>(target.p)[k]);
        break;
      case In::Kind::Real:
        // With 0 decimals no decimal point is implied: "125" is 125.
        r = t.quoted ? Parse::NotNumber
                     : detail::toReal(t.raw, 0, static_cast<double*>(target.p)[k]);
        break;
      case In::Kind::Real4:
        r = t.quoted ? Parse::NotNumber
                     : detail::toReal4(t.raw, 0, static_cast<float*>(target.p)[k]);
        break;
      case In::Kind::Text: {
        std::string& s = static_cast<std::string*>(target.p)[k];
        // The old size is the declared length and must be read before assign() replaces it. With
        // length 5, "abc" is padded with two blanks and "abcdefg" is cut to "abcde"; an empty
        // string takes the whole value.
        std::size_t len = s.size();
        s.assign(t.quoted ? std::string_view(t.text) : t.raw);
        if (len > 0) s.resize(len, ' ');  // left-justified in the declared length
        break;
      }
    }
    // OutOfRange can come only from toInt(), hence the integer wording.
    if (r != Parse::Ok)
      fail(t.column, t.column + t.raw.size() - 1, t.raw,
           r == Parse::OutOfRange ? "is out of range for an integer" : "is not a number");
  }

  void nextRecord() {
    std::string_view r;
    if (!more_ || !more_->next(r)) {
      std::string where = more_ ? more_->where() : std::string();
      throw EndOfFile((where.empty() ? std::string() : where + ": ") +
                      "end of file, a free-format read needs more values");
    }
    // Replacing the view is fine at this point because run() has already stored the previous
    // token, whose raw text pointed into the old record.
    record_ = detail::stripCR(r);
    pos_ = 0;
  }

  [[noreturn]] void fail(std::size_t first, std::size_t last, std::string_view text,
                         const char* what) const {
    std::string where = more_ ? more_->where() : std::string();
    throw Error((where.empty() ? std::string() : where + ", ") + "columns " +
                std::to_string(first) + "-" + std::to_string(last) + ": " + detail::quoted(text) +
                " " + what + " (free format)");
  }

  Source* more_;
  std::string_view record_;
  std::size_t pos_ = 0;
};

// At least one blank precedes the number, so neighbours stay apart: -2147483648 has 11 characters
// and fills 12 columns, while a 12-character value gets 13.
void putFreeInt(std::string& out, long v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  int len = static_cast<int>(r.ptr - buf);
  detail::putI(out, v, std::max(12, len + 1));
}

void putFree(std::string& out, const Out& v, std::size_t k) {
  switch (v.kind) {
    case Out::Kind::Int:
      return putFreeInt(out, v.i);
    case Out::Kind::Ints:
      return putFreeInt(out, static_cast<const int*>(v.p)[k]);
    case Out::Kind::Real:
      return detail::putFreeReal(out, v.r, v.real4);
    case Out::Kind::Reals:
      return detail::putFreeReal(out, static_cast<const double*>(v.p)[k], false);
    case Out::Kind::Reals4:
      // The flag asks for the shortest digits that identify the float, so 0.1f is written as 0.1
      // rather than with the extra digits of its double value.
      return detail::putFreeReal(out, static_cast<const float*>(v.p)[k], true);
    case Out::Kind::Text:
      // Texts get no blank around them, so two in a row run together.
      out += v.s;
      return;
    case Out::Kind::Texts:
      out += static_cast<const std::string*>(v.p)[k];
      return;
  }
}

}  // namespace

void readFree(std::string_view first, std::initializer_list<In> targets, Source* more) {
  TargetCursor cur(targets.begin(), targets.end());
  FreeReader(first, more).run(cur);
}

std::string writeFree(std::initializer_list<Out> values) {
  // The record starts with a blank even when there are no values.
  std::string out = " ";
  for (detail::ValueCursor cur(values.begin(), values.end()); !cur.done(); cur.advance())
    putFree(out, cur.value(), cur.index());
  return out;
}

}  // namespace korb::rec
