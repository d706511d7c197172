#pragma once

#include <string>
#include <vector>

// Tables as a person reads them: in a terminal, columns padded to their
// widest cell; in a Markdown file, a pipe table. A table's columns are
// essential or not: the essential ones fit a terminal of 100 columns, the
// others are shown with --wide (and are always in the CSV and JSON files).

// "1 core", "15 cores": a count and its noun, as the reports write it.
std::string countOf(long count, const char* noun);

// Columns padded to their widest cell; columns whose flag is set are
// right-aligned.
std::string formatTable(const std::vector<std::string>& header, const std::vector<std::vector<std::string>>& rows,
                        const std::vector<bool>& rightAligned);

struct TableColumn {
  std::string header;
  bool right = false;      // right-aligned (numbers)
  bool essential = true;   // shown without --wide
};

struct Table {
  std::string title;  // the Markdown file's heading for it
  std::vector<TableColumn> columns;
  std::vector<std::vector<std::string>> rows;  // a cell per column
};

// Which columns to show: every one (--wide), or the essential ones.
enum class Columns { All, Essential };

// The table as text for a terminal.
std::string formatTable(const Table& table, Columns shown);

// The table as a Markdown pipe table, its title a heading above it. A cell's
// "|" is escaped, and a line break becomes a space.
std::string markdownTable(const Table& table, Columns shown);

// The tables a report printed, to be written as Markdown too; a report
// function adds its tables here when given one.
using Tables = std::vector<Table>;

// A Markdown document: `heading`, the lines of `context` (such as the
// machine's) as a paragraph each, then each table.
std::string markdownDocument(const std::string& heading, const std::vector<std::string>& context, const Tables& tables,
                             Columns shown);
