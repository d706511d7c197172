/*
 * Lays out rows of text cells as aligned columns for a terminal or as Markdown pipe tables. For a
 * Table, the columns to show are first reduced to a list of positions, and that list then picks
 * headers, alignment flags and cells alike, so they stay matched. The terminal form ends in the
 * general formatTable, while a Markdown document is put together from one markdownTable per table.
 */
#include "report/table.hpp"

#include <algorithm>

std::string formatTable(const std::vector<std::string>& header, const std::vector<std::vector<std::string>>& rows,
                        const std::vector<bool>& rightAligned) {
  std::vector<std::size_t> width(header.size(), 0);
  for (std::size_t c = 0; c < header.size(); ++c) width[c] = header[c].size();
  // Cells beyond the header's columns are ignored, here and when printing.
  for (const auto& row : rows)
    for (std::size_t c = 0; c < row.size() && c < width.size(); ++c) width[c] = std::max(width[c], row[c].size());
  auto line = [&](const std::vector<std::string>& cells) {
    std::string text;
    for (std::size_t c = 0; c < width.size(); ++c) {
      const std::string cell = c < cells.size() ? cells[c] : "";
      // Cannot go below zero, since the width is at least that of the header and of each row's
      // cell in this column.
      const std::string pad(width[c] - cell.size(), ' ');
      const bool right = c < rightAligned.size() && rightAligned[c];
      const bool last = c + 1 == width.size();
      // A left-aligned last column gets no padding, which keeps trailing blanks off the lines.
      text += right ? pad + cell : (last ? cell : cell + pad);
      if (!last) text += "  ";
    }
    return text + "\n";
  };
  std::string text = line(header);
  std::size_t total = 0;
  for (std::size_t w : width) total += w;
  // The rule spans the widths plus two blanks between columns: widths 3 and 5 give 10 dashes.
  // Without columns the subtraction would wrap round, hence the test.
  text += std::string(total + 2 * (width.empty() ? 0 : width.size() - 1), '-') + "\n";
  for (const auto& row : rows) text += line(row);
  return text;
}

namespace {

// The positions of the columns shown.
std::vector<std::size_t> shownColumns(const Table& table, Columns shown) {
  std::vector<std::size_t> at;
  for (std::size_t c = 0; c < table.columns.size(); ++c)
    if (shown == Columns::All || table.columns[c].essential) at.push_back(c);
  return at;
}

// Keeps a cell on one line and within its column; each line-break character becomes its own space,
// so a CR LF pair gives two.
std::string markdownCell(const std::string& text) {
  std::string cell;
  for (char c : text) {
    if (c == '|') cell += "\\|";
    else if (c == '\n' || c == '\r') cell += ' ';
    else cell += c;
  }
  return cell;
}

}  // namespace

std::string formatTable(const Table& table, Columns shown) {
  const std::vector<std::size_t> at = shownColumns(table, shown);
  std::vector<std::string> header;
  std::vector<bool> right;
  for (std::size_t c : at) {
    header.push_back(table.columns[c].header);
    right.push_back(table.columns[c].right);
  }
  std::vector<std::vector<std::string>> rows;
  for (const auto& row : table.rows) {
    std::vector<std::string> cells;
    // A row shorter than the column list is filled up with empty cells.
    for (std::size_t c : at) cells.push_back(c < row.size() ? row[c] : "");
    rows.push_back(std::move(cells));
  }
  return formatTable(header, rows, right);
}

std::string markdownTable(const Table& table, Columns shown) {
  const std::vector<std::size_t> at = shownColumns(table, shown);
  std::string text = table.title.empty() ? "" : "## " + markdownCell(table.title) + "\n\n";
  std::string header = "|";
  std::string rule = "|";
  for (std::size_t c : at) {
    header += ' ';
    header += markdownCell(table.columns[c].header);
    header += " |";
    // In a pipe table the colon after the dashes marks a right-aligned column.
    rule += table.columns[c].right ? " ---: |" : " --- |";
  }
  text += header + "\n" + rule + "\n";
  for (const auto& row : table.rows) {
    std::string line = "|";
    for (std::size_t c : at) {
      line += ' ';
      line += markdownCell(c < row.size() ? row[c] : "");
      line += " |";
    }
    text += line + "\n";
  }
  return text;
}

std::string markdownDocument(const std::string& heading, const std::vector<std::string>& context, const Tables& tables,
                             Columns shown) {
  std::string text = "# " + markdownCell(heading) + "\n\n";
  for (const std::string& line : context)
    if (!line.empty()) text += markdownCell(line) + "\n\n";
  for (std::size_t i = 0; i < tables.size(); ++i) {
    // The blank line separates a table's last row from what follows, which Markdown would
    // otherwise read as part of the table.
    if (i > 0) text += '\n';
    text += markdownTable(tables[i], shown);
  }
  return text;
}

std::string countOf(long count, const char* noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}
