/*
 * Formats small fixed tables and compares the whole text, so padding, rules and blank lines are
 * all held exactly. One two-row sample feeds both the terminal and the Markdown tests, and the
 * last check joins it with an untitled table into a document.
 */
#include <gtest/gtest.h>

#include <string>

#include "report/table.hpp"

// Tables in a terminal and in Markdown: the essential columns, every column
// with --wide, and cells that would break a pipe table.

namespace {

// The detail column is the one left out of the essential view, and it holds both awkward cells, a
// pipe and a line break. The team column is right-aligned.
Table sample() {
  return {"cells",
          {{"program"}, {"detail", false, false}, {"team", true}},
          {{"quad-lanes", "a|b", "2"}, {"draw-ten", "two\nlines", "15"}}};
}

}  // namespace

TEST(Tables, TheEssentialColumnsOrEveryOne) {
  EXPECT_EQ(formatTable(sample(), Columns::Essential),
            "program     team\n"
            "----------------\n"
            "quad-lanes     2\n"
            "draw-ten      15\n");
  // The terminal form leaves both cells as they are. The line break counts as one character, so
  // detail is 9 wide and the rule is 10 + 2 + 9 + 2 + 4 = 27 dashes.
  EXPECT_EQ(formatTable(sample(), Columns::All),
            "program     detail     team\n"
            "---------------------------\n"
            "quad-lanes  a|b           2\n"
            "draw-ten    two\nlines    15\n");
}

TEST(Tables, MarkdownPipeTables) {
  // A raw pipe would start a new cell and a raw line break would end the row, hence the escape and
  // the blank.
  EXPECT_EQ(markdownTable(sample(), Columns::All),
            "## cells\n\n"
            "| program | detail | team |\n"
            "| --- | --- | ---: |\n"
            "| quad-lanes | a\\|b | 2 |\n"
            "| draw-ten | two lines | 15 |\n");
  EXPECT_EQ(markdownTable(sample(), Columns::Essential),
            "## cells\n\n"
            "| program | team |\n"
            "| --- | ---: |\n"
            "| quad-lanes | 2 |\n"
            "| draw-ten | 15 |\n");
  const Table other{"", {{"a"}}, {{"1"}}};
  // The empty note adds no paragraph, and the untitled table gets no heading.
  EXPECT_EQ(markdownDocument("suite-runner run", {"machine: Model, 2 cores", ""}, {sample(), other}, Columns::Essential),
            "# suite-runner run\n\n"
            "machine: Model, 2 cores\n\n"
            "## cells\n\n| program | team |\n| --- | ---: |\n| quad-lanes | 2 |\n| draw-ten | 15 |\n"
            "\n| a |\n| --- |\n| 1 |\n");
}
