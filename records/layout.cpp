// Compiling a layout text such as "(I2,1X,3F10.7,I3,26I5)" into items, and
// the items into the flat step list that read() and write() walk through.

#include <cctype>
#include <string>

#include "records/records.h"

namespace korb::rec {
namespace {

constexpr int kMaxNumber = 1000000;  // counts and widths; more is a typo
// Nested counts multiply, so a short text could otherwise ask for an enormous step list:
// 1000(1000(I1)) means a million steps.
constexpr std::size_t kMaxSteps = 100000;

Item makeItem(Op op, int repeat = 1) {
  Item it;
  it.op = op;
  it.repeat = repeat;
  return it;
}

// A recursive descent parser: list() calls item(), which calls group() for "(", which calls list()
// again. Items are appended in text order, with a group kept as an Open and a Close item that
// point at each other.
class Parser {
 public:
  Parser(std::string_view text, std::vector<Item>& items) : text_(text), items_(items) {}

  void parse() {
    list(false);
    dropOuterParentheses();
  }

 private:
  [[noreturn]] void fail(const std::string& what) const {
    // Positions count from 1. At the end of the text the one past the last character is named:
    // "(I2" fails at character 4.
    throw Error("layout \"" + std::string(text_) + "\": " + what + " at character " +
                std::to_string(std::min(pos_, text_.size()) + 1));
  }

  // The next character that is not a blank (blanks mean nothing in a
  // layout outside quoted texts); 0 at the end.
  char peek() {
    while (pos_ < text_.size() && text_[pos_] == ' ') ++pos_;
    return pos_ < text_.size() ? text_[pos_] : '\0';
  }

  // Leaves n untouched when no digit follows, so callers can preset a default. As peek() skips
  // blanks, "1 0X" reads as 10X.
  bool number(int& n) {
    if (!std::isdigit(static_cast<unsigned char>(peek()))) return false;
    n = 0;
    while (std::isdigit(static_cast<unsigned char>(peek()))) {
      n = n * 10 + (text_[pos_++] - '0');
      // Checked after each digit, so n stays below about ten million and cannot overflow an int.
      if (n > kMaxNumber) fail("number too large");
    }
    return true;
  }

  int width(const char* what) {
    int w = 0;
    if (!number(w)) fail(std::string("width missing after ") + what);
    if (w == 0) fail(std::string("width 0 after ") + what);
    return w;
  }

  // Items up to the ")" of a group, or to the end of the text.
  void list(bool inGroup) {
    // needComma: the last item has to be followed by a comma. afterComma: catches ",," and a comma
    // just before ")" or the end. any: catches a comma at the start.
    bool needComma = false, afterComma = false, any = false;
    for (;;) {
      char c = peek();
      if (c == '\0') {
        if (inGroup) fail("\")\" missing");
        break;
      }
      if (c == ')') {
        if (!inGroup) fail("\")\" without \"(\"");
        ++pos_;
        break;
      }
      if (c == ',') {
        if (!any || afterComma) fail("empty item");
        ++pos_;
        afterComma = true;
        needComma = false;
        continue;
      }
      // "/" and quoted texts delimit themselves; other items need commas.
      if (needComma && c != '/' && c != '\'' && c != '"') fail("comma missing");
      // Thus "'A'I2" and "I2/I3" pass, while "I2I3" fails.
      needComma = item();
      any = true;
      afterComma = false;
    }
    if (afterComma) fail("empty item");
  }

  // One item with its optional count. Returns whether a comma must follow.
  bool item() {
    int count = 1;
    // A written count of 1 must be told from none at all: it is an error before a quoted text.
    bool counted = number(count);
    if (counted && count == 0) fail("count 0");
    // Lower-case letters are accepted and stored in upper case, so the switch in descriptor()
    // needs only capitals.
    char c = static_cast<char>(std::toupper(static_cast<unsigned char>(peek())));
    if (c == '(') return group(count);
    if (c == '/') {
      ++pos_;
      // A counted slash stays one item: "3/" has repeat 3.
      items_.push_back(makeItem(Op::Slash, count));
      return false;
    }
    if (c == '\'' || c == '"') {
      if (counted) fail("count before a quoted text");
      literal(c);
      return false;
    }
    if (c == '\0' || c == ')' || c == ',') fail("item missing");
    ++pos_;
    descriptor(c, count, counted);
    return true;
  }

  bool group(int count) {
    ++pos_;
    // Positions are kept as indices, because the vector may reallocate while the group's contents
    // are appended. In "2(I2,1X)" Open is item 0 and Close is item 3, each holding the other's
    // index as partner.
    int open = static_cast<int>(items_.size());
    items_.push_back(makeItem(Op::Open, count));
    list(true);
    int close = static_cast<int>(items_.size());
    items_.push_back(makeItem(Op::Close));
    items_.back().partner = open;
    items_[static_cast<std::size_t>(open)].partner = close;
    return true;
  }

  // Reads the characters directly instead of through peek(), so blanks inside the quotes are kept.
  void literal(char quote) {
    Item it = makeItem(Op::Literal);
    ++pos_;
    for (;;) {
      if (pos_ >= text_.size()) fail("quoted text not closed");
      char ch = text_[pos_++];
      if (ch == quote) {
        if (pos_ < text_.size() && text_[pos_] == quote) {
          it.literal += quote;  // a doubled quote stands for itself
          ++pos_;
          continue;
        }
        break;
      }
      it.literal += ch;
    }
    items_.push_back(std::move(it));
  }

  // Called with pos_ just behind the letter, so what follows is the width. The item starts as an
  // integer field, and the other letters change its op.
  void descriptor(char c, int count, bool counted) {
    Item it = makeItem(Op::Int, count);
    it.letter = c;
    switch (c) {
      case 'I':
        it.width = width("I");
        if (peek() == '.') fail("Iw.m is not supported");
        break;
      case 'F':
      case 'E':
      case 'D': {
        // E and D share one op; the letter stored above keeps them apart.
        it.op = c == 'F' ? Op::Fixed : Op::Expo;
        const char name[2] = {c, '\0'};
        it.width = width(name);
        if (peek() != '.')
          fail(std::string("\".d\" missing after ") + name + std::to_string(it.width));
        ++pos_;
        // Zero decimals are allowed here, as in F5.0, whereas a zero width is refused.
        if (!number(it.decimals)) fail("decimals missing");
        if (c != 'F' && std::toupper(static_cast<unsigned char>(peek())) == 'E')
          fail("exponent digits (Ew.dEe) are not supported");
        break;
      }
      case 'A':
        it.op = Op::Text;
        // A width is optional for A: without digits the item keeps its default width.
        if (number(it.width) && it.width == 0) fail("width 0 after A");
        break;
      case 'X':
        it.op = Op::Skip;
        it.width = counted ? count : 1;  // nX: n is the width, not a repeat
        it.repeat = 1;
        break;
      case 'P':
        fail("scale factors (nP) are not supported");
      default:
        // Steps back to the offending letter, so that the message shows it as written and gives
        // its position.
        --pos_;
        fail("unknown item \"" + std::string(1, text_[pos_]) + "\"");
    }
    items_.push_back(std::move(it));
  }

  // "(...)" around the whole text is the layout's own bracket, not a group.
  void dropOuterParentheses() {
    // An outer count keeps the bracket: "2(I2)" is a real group.
    if (items_.size() < 2 || items_.front().op != Op::Open || items_.front().repeat != 1) return;
    // The first bracket must close at the very last item; in "(I2),(I3)" it does not, and both
    // groups stay.
    if (items_.front().partner != static_cast<int>(items_.size()) - 1) return;
    items_.pop_back();
    items_.erase(items_.begin());
    // Removing the first item moves the rest down by one, so the partner indices must follow. In
    // "(2(I2))" the inner pair sits at 1 and 3 and ends up at 0 and 2.
    for (Item& it : items_) it.partner -= 1;
  }

  std::string_view text_;
  std::vector<Item>& items_;
  std::size_t pos_ = 0;
};

// Items [from, to) with every group written out, appended to `steps`.
void expand(const std::vector<Item>& items, int from, int to, std::vector<Layout::Step>& steps) {
  for (int i = from; i < to; ++i) {
    const Item& it = items[static_cast<std::size_t>(i)];
    if (it.op == Op::Open) {
      // The range stops before Close, and the index then jumps to Close for the loop to step past.
      // So neither bracket becomes a step: "2(I2,1X)" gives I2, 1X, I2, 1X.
      for (int r = 0; r < it.repeat; ++r) expand(items, i + 1, it.partner, steps);
      i = it.partner;
      continue;
    }
    // The item's own repeat is not written out: 26I5 is one step. The index i leads back to the
    // item, which holds the text of a literal.
    steps.push_back({it.op, it.letter, it.repeat, it.width, it.decimals, i});
    if (steps.size() > kMaxSteps) throw Error("layout too long with its groups written out");
  }
}

}  // namespace

Layout::Layout(std::string_view text) : text_(text) {
  Parser(text, items_).parse();
  expand(items_, 0, static_cast<int>(items_.size()), steps_);
  // Skips, literals and slashes take no value, so a layout made up of those leaves hasData_ unset.
  for (const Step& s : steps_) {
    if (s.op == Op::Int || s.op == Op::Fixed || s.op == Op::Expo || s.op == Op::Text)
      hasData_ = true;
  }
}

// Built by appending: GCC 12 at -O3 warns falsely (-Wrestrict) about
// "literal" + std::string.
std::string describe(const Item& item) {
  // The repeat is shown only for a group: the item from 26I5 is described as I5.
  std::string s;
  switch (item.op) {
    case Op::Int:
      s += 'I';
      s += std::to_string(item.width);
      break;
    case Op::Fixed:
    case Op::Expo:
      // The letter distinguishes D from E; an item without one falls back to F or E by its op.
      s += item.letter ? item.letter : (item.op == Op::Fixed ? 'F' : 'E');
      s += std::to_string(item.width);
      s += '.';
      s += std::to_string(item.decimals);
      break;
    case Op::Text:
      s += 'A';
      if (item.width) s += std::to_string(item.width);
      break;
    case Op::Skip:
      s += std::to_string(item.width);
      s += 'X';
      break;
    case Op::Literal:
      s += '\'';
      s += item.literal;
      s += '\'';
      break;
    case Op::Slash:
      s += '/';
      break;
    case Op::Open:
      s += std::to_string(item.repeat);
      s += '(';
      break;
    case Op::Close:
      s += ')';
      break;
  }
  return s;
}

// Returns the zero-based number of the first numeric field filled entirely with stars, or -1. Text
// fields count in the numbering but are not examined. With (I2,1X,2I3) and the record " 7  12***"
// the fields start at offsets 0, 3 and 6, and the result is 2.
int overflowedField(const Layout& layout, std::string_view record) {
  std::size_t col = 0;
  int field = 0;
  for (const Layout::Step& s : layout.steps()) {
    const auto w = static_cast<std::size_t>(s.width);
    switch (s.op) {
      case Op::Skip:
        col += w;
        break;
      case Op::Literal:
        col += layout.items()[static_cast<std::size_t>(s.item)].literal.size();
        break;
      case Op::Slash:
        // The record given is a single one, so the search ends where the layout moves on to the
        // next.
        return -1;
      case Op::Text:
        // Without a width the text's length is not known from the layout, so the columns behind it
        // cannot be located.
        if (w == 0) return -1;
        col += w * static_cast<std::size_t>(s.repeat);
        field += s.repeat;
        break;
      case Op::Int:
      case Op::Fixed:
      case Op::Expo:
        for (int r = 0; r < s.repeat; ++r, ++field, col += w) {
          if (col + w > record.size()) return -1;
          // The parser rejects width 0 for numeric items, so an empty field cannot pass as all
          // stars here.
          if (record.substr(col, w).find_first_not_of('*') == std::string_view::npos) return field;
        }
        break;
      default:
        break;
    }
  }
  return -1;
}

}  // namespace korb::rec
