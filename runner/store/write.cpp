// The CSV files and the JSON document written from the column lists: every
// column's value once, in the CSV's text and as the JSON number that text
// reads back as.
#include <cmath>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "analyze/time_model.hpp"
#include "cost_names.hpp"
#include "judge/runs.hpp"
#include "openmp/affinity.hpp"
#include "store/columns.hpp"

namespace {

using Json = nlohmann::ordered_json;

// The visitor needs a call for each kind a Cell can hold, as does the one in jsonValue; a new kind
// goes into both. Text and CPU lists go through csvField because they may hold commas: {0-1},{2-3}
// must stay one field.
std::string csvText(const Cell& cell) {
  struct {
    std::string operator()(const std::string& s) const { return csvField(s); }
    std::string operator()(long long v) const { return std::to_string(v); }
    std::string operator()(const Decimal& d) const { return fixed(d.value, d.decimals); }
    std::string operator()(bool b) const { return b ? "true" : "false"; }
    std::string operator()(std::uint64_t v) const { return std::to_string(v); }
    std::string operator()(NoValue) const { return ""; }
    std::string operator()(const ThreadCpus& p) const { return csvField(placesList(p.threads)); }
  } visitor;
  return std::visit(visitor, cell);
}

// Keeps the kind of the value, so that numbers and flags are not written as strings. A Decimal
// takes the detour through its CSV text: where that text is "0.67", the JSON holds 0.67 and not
// the longer value behind it.
Json jsonValue(const Cell& cell) {
  struct {
    Json operator()(const std::string& s) const { return s; }
    Json operator()(long long v) const { return v; }
    // The number the CSV's text stands for.
    Json operator()(const Decimal& d) const { return std::strtod(fixed(d.value, d.decimals).c_str(), nullptr); }
    Json operator()(bool b) const { return b; }
    Json operator()(std::uint64_t v) const { return v; }
    Json operator()(NoValue) const { return nullptr; }
    Json operator()(const ThreadCpus& p) const {
      // Made as an array from the start, so that a run without threads gives [] and not null.
      Json lists = Json::array();
      for (const ThreadPlace& t : p.threads) lists.push_back(t.cpus);
      return lists;
    }
  } visitor;
  return std::visit(visitor, cell);
}

// Takes only the columns of scope Run; the others are written once, by scopeObject or at the top
// level. The ordered JSON type keeps the fields in the order of the list.
template <typename Row>
Json rowObject(const Results& results, std::span<const Column<Row>> columns, const Row& row) {
  Json object = Json::object();
  for (const Column<Row>& c : columns)
    if (c.scope == Scope::Run) object[c.name] = jsonValue(c.cell(results, &row));
  return object;
}

// The cells get nullptr for the row, so a column with a scope other than Run must take its value
// from `results` alone. It therefore works without a single run.
template <typename Row>
Json scopeObject(const Results& results, std::span<const Column<Row>> columns, Scope scope) {
  Json object = Json::object();
  for (const Column<Row>& c : columns)
    if (c.scope == scope) object[c.name] = jsonValue(c.cell(results, nullptr));
  return object;
}

}  // namespace

std::string csvField(std::string_view text) {
  // Most plain text, the empty field included, passes unchanged.
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string quoted = "\"";
  for (char c : text) {
    // The text say "hi" becomes "say ""hi""" once the outer quotes are added.
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

// The header and the rows pass over the same list with the same inCsv test, which keeps names and
// values in line. Without runs the header stands alone.
std::string resultsCsv(const Results& results) {
  std::string text;
  for (const Column<RunRecord>& c : runColumns())
    if (c.inCsv) text += std::string(text.empty() ? "" : ",") + c.name;
  text += "\n";
  for (const RunRecord& r : results.runs) {
    std::string row;
    // A flag and not row.empty(), because the first cell may be empty text: its comma would be
    // lost and every later value would move one column to the left.
    bool first = true;
    for (const Column<RunRecord>& c : runColumns()) {
      if (!c.inCsv) continue;
      if (!first) row += ',';
      // Columns of the machine, the settings and the document get no row and repeat one value in
      // every line.
      row += csvText(c.cell(results, c.scope == Scope::Run ? &r : nullptr));
      first = false;
    }
    text += row + "\n";
  }
  return text;
}

namespace {

// Unlike resultsCsv this looks at neither inCsv nor scope: every column of the list is written,
// and each is given the row.
template <typename Row>
std::string rowsCsv(const Results& results, std::span<const Column<Row>> columns, const std::vector<Row>& rows) {
  std::string text;
  for (const Column<Row>& c : columns) text += std::string(text.empty() ? "" : ",") + c.name;
  text += "\n";
  for (const Row& r : rows) {
    std::string row;
    for (std::size_t i = 0; i < columns.size(); ++i) {
      if (i > 0) row += ',';
      row += csvText(columns[i].cell(results, &r));
    }
    text += row + "\n";
  }
  return text;
}

}  // namespace

std::string cellsCsv(const Results& results) { return rowsCsv(results, summaryColumns(), results.summary); }

std::string pairsCsv(const Results& results) { return rowsCsv(results, pairColumns(), results.pairs); }

std::string modelCsv(const Results& results) { return rowsCsv(results, modelColumns(), results.modelCells); }

// Keys appear in the order they are set here. readResultsJson looks up "runs", "summary",
// "machine" and "settings" by these names, so a renamed key must change there too.
std::string resultsJson(const Results& results) {
  Json doc = Json::object();
  Json runs = Json::array();
  for (const RunRecord& r : results.runs) runs.push_back(rowObject(results, runColumns(), r));
  doc["runs"] = std::move(runs);
  Json summary = Json::array();
  for (const Summary& s : results.summary) summary.push_back(rowObject(results, summaryColumns(), s));
  doc["summary"] = std::move(summary);
  if (results.settings.request.command == Command::Explain) {
    Json pairs = Json::array();
    for (const PairResult& p : results.pairs) pairs.push_back(rowObject(results, pairColumns(), p));
    doc["pairs"] = std::move(pairs);
  }
  // Without costs both keys are left out, rather than written as empty lists.
  if (!results.costs.empty()) {
    // The machine's costs per build and team, every cost under its key: the
    // medians the model reads, and each round as it was measured.
    const auto costRows = [](const std::vector<CostsAtTeam>& list) {
      Json rows = Json::array();
      for (const CostsAtTeam& c : list) {
        Json row = Json{{"runtime", runtimeName(c.runtime)}, {"team", c.team}, {"probe_seconds", c.probeSeconds},
                        {"rounds", c.rounds}};
        // Every row carries every cost's key, with null for one that was not given, so the rows
        // share one shape.
        for (const CostName& name : costNames)
          row[name.key] = c.costs.has(name.cost) ? Json(c.costs[name.cost]) : Json(nullptr);
        rows.push_back(std::move(row));
      }
      return rows;
    };
    doc["costs"] = costRows(results.costs);
    doc["cost_rounds"] = costRows(results.costRounds);
  }
  if (results.settings.request.command == Command::Model) {
    Json cells = Json::array();
    for (const ModelCell& c : results.modelCells) {
      Json row = rowObject(results, modelColumns(), c);
      Json terms = Json::array();
      // JSON has no number for infinity or NaN, so a term whose seconds are not finite gets null.
      for (const Term& t : c.prediction.terms)
        terms.push_back(Json{{"term", costWords(t.cost)},
                             {"cost", costKey(t.cost)},
                             {"count", t.count},
                             {"seconds", std::isfinite(t.seconds) ? Json(t.seconds) : Json(nullptr)},
                             {"distance", t.distance},
                             {"conditions", t.conditions}});
      row["terms"] = std::move(terms);
      cells.push_back(std::move(row));
    }
    doc["model"] = std::move(cells);
  }
  const int failed = failedRuns(results);
  // The cast keeps the subtraction in one unsigned type: 10 runs with 3 failed give 7.
  doc["passed"] = results.runs.size() - static_cast<std::size_t>(failed);
  doc["failed"] = failed;
  // These land beside the keys set by hand, so a Document column must not share a name with one of
  // them: the later assignment would replace the earlier.
  for (const Column<RunRecord>& c : runColumns())
    if (c.scope == Scope::Document) doc[c.name] = jsonValue(c.cell(results, nullptr));
  doc["planned_runs"] = results.planned;
  doc["machine"] = scopeObject(results, runColumns(), Scope::Machine);
  Json builds = Json::array();
  for (const ProgramBuild& b : results.builds)
    builds.push_back(Json{{"runtime", runtimeName(b.runtime)},
                          {"compiler", b.info.compiler},
                          {"build_type", b.info.buildType},
                          {"bin_dir", b.binDir},
                          {"openmp_library", b.info.openmpLibrary},
                          {"openmp_version", b.info.openmpVersion},
                          {"openmp_spec", b.info.openmpSpec},
                          {"compile_flags", b.info.compileFlags}});
  doc["builds"] = std::move(builds);
  // The columns come first; the two team lists are added by hand, as they are not taken from the
  // column list.
  Json settings = scopeObject(results, runColumns(), Scope::Settings);
  settings["teams"] = results.settings.teams;
  settings["teams_asked"] = results.settings.teamsAsked;
  doc["settings"] = std::move(settings);
  // Indents by 2 and leaves UTF-8 unescaped. The replace handler matters because the default one
  // throws on bytes that are not valid UTF-8.
  return doc.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}
