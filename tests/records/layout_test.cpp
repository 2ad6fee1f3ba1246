// Compiling layout texts: the items they give, and the messages for texts
// that are not layouts.

#include <gtest/gtest.h>

#include "records/records.h"

namespace korb::rec {
namespace {

// Items as "descriptor" strings, with repeat counts in front where > 1.
std::string itemList(const Layout& l) {
  std::string s;
  for (const Item& it : l.items()) {
    if (!s.empty()) s += ' ';
    // A group's count is left to describe, which prints it even when it is 1, as the expected "1(
    // I5 )" shows. Adding it here too would turn "10(" into "1010(".
    if (it.repeat > 1 && it.op != Op::Open) s += std::to_string(it.repeat);
    s += describe(it);
  }
  return s;
}

struct ParseCase {
  const char* text;
  const char* items;
};

TEST(Layout, ParsesTheNotation) {
  const ParseCase cases[] = {
      {"(I2,1X,3F10.7,I3,  26I5)", "I2 1X 3F10.7 I3 26I5"},
      {"(I7,I3,9I10)", "I7 I3 9I10"},
      {"10(2X,A4)", "10( 2X A4 )"},
      {"E10.3,A10,6F10.6", "E10.3 A10 6F10.6"},  // outer parentheses may be left out
      {"3(I10,I5,I4,1X,I6)", "3( I10 I5 I4 1X I6 )"},
      {"(I1,A1,A2,F6.0,6F10.0)", "I1 A1 A2 F6.0 6F10.0"},
      {"(F10.1,8(1X,E13.6))", "F10.1 8( 1X E13.6 )"},
      {"(2(I2,3(1X,A1)))", "2( I2 3( 1X A1 ) )"},
      {"((I5))", "1( I5 )"},          // only the outermost pair is the layout's own
      {"(D12.4,A,X)", "D12.4 A 1X"},  // X alone is 1X
      {"( i 5 , f 10 . 3 , 2x , a4 )", "I5 F10.3 2X A4"},  // blanks and lower case
      {"('a='I3/'b='I3)", "'a=' I3 / 'b=' I3"},            // no comma next to / and texts
      {"(I3,2/,I3)", "I3 2/ I3"},
      {"('it''s',\"say \"\"hi\"\"\")", "'it's' 'say \"hi\"'"},
      {"('a,(b)')", "'a,(b)'"},
      {"()", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Layout l(c.text);
    EXPECT_EQ(itemList(l), c.items);
    // The layout keeps its text as given: blanks, lower case and left-out outer parentheses
    // survive, though the items come out normalised.
    EXPECT_EQ(l.text(), c.text);
  }
}

TEST(Layout, GroupsKnowTheirPartners) {
  Layout l("(I2,2(I3,3(1X,A1)),I4)");
  const auto& it = l.items();
  // Numbered from 0: I2, open, I3, open, 1X, A1, close, close, I4. The size is asserted, not just
  // expected, because the lines below index into the list.
  ASSERT_EQ(it.size(), 9u);
  EXPECT_EQ(it[1].op, Op::Open);
  // A partner is an index into items(), and the link runs both ways between the opening and the
  // closing item.
  EXPECT_EQ(it[1].partner, 7);
  EXPECT_EQ(it[7].partner, 1);
  EXPECT_EQ(it[3].op, Op::Open);
  EXPECT_EQ(it[3].partner, 6);
  EXPECT_EQ(it[6].partner, 3);
}

TEST(Layout, StepsWriteGroupsOut) {
  Layout l("(I2,2(I3,2(1X,A1)))");
  std::string s;
  // Each step refers to an item by index, so a repeated item shows up again with the same index.
  // Here that gives 1 + 2 * (1 + 2 * 2) = 11 steps, and the parentheses themselves are not among
  // them.
  for (const auto& st : l.steps())
    s += describe(l.items()[static_cast<std::size_t>(st.item)]) + " ";
  EXPECT_EQ(s, "I2 I3 1X A1 1X A1 I3 1X A1 1X A1 ");
  EXPECT_TRUE(l.hasData());
  EXPECT_FALSE(Layout("('text',2X,/)").hasData());
}

struct BadCase {
  const char* text;
  // Need only occur somewhere in what(), so most cases leave out the position.
  const char* message;
};

TEST(Layout, RejectsMalformedTexts) {
  // Positions count from 1 and include the opening parenthesis: "(I5" has three characters, so the
  // missing ")" is reported at 4. The last case is short as text but would write out to 1000 *
  // 1000 steps.
  const BadCase cases[] = {
      {"(I5", "layout \"(I5\": \")\" missing at character 4"},
      {"(I5))", "\")\" without \"(\" at character 5"},
      {"(I5,,I3)", "empty item at character 5"},
      {"(I5,)", "empty item at character 6"},
      {"(,I5)", "empty item at character 2"},
      {"(Q3)", "unknown item \"Q\" at character 2"},
      {"(F10)", "\".d\" missing after F10"},
      {"(E10.)", "decimals missing"},
      {"(I)", "width missing after I"},
      {"(I0)", "width 0 after I"},
      {"(A0)", "width 0 after A"},
      {"(0I5)", "count 0"},
      {"(3'ab')", "count before a quoted text"},
      {"(I5F10.3)", "comma missing at character 4"},
      {"(2X A4)", "comma missing"},
      {"(2P,F10.3)", "scale factors (nP) are not supported"},
      {"(I5.3)", "Iw.m is not supported"},
      {"(E10.3E3)", "exponent digits (Ew.dEe) are not supported"},
      {"('abc)", "quoted text not closed"},
      {"(3)", "item missing"},
      {"(99999999I5)", "number too large"},
      {"(1000(1000(I5)))", "layout too long"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      Layout l(c.text);
      // Reached only when the constructor did not throw; the failure is not fatal, so the
      // remaining cases still run.
      ADD_FAILURE() << "accepted";
    } catch (const Error& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace korb::rec
