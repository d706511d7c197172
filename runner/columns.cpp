/*
 * Writes the results as CSV and JSON from three tables of columns: one for runs, one for
 * summaries, one for pairs. A column joins a name and a scope to a function that makes a typed
 * Cell, and csvText and jsonValue turn that Cell into either format, so a figure is chosen and
 * rounded in one place. The scope decides what the function is given: the row for Scope::Run, a
 * null row for the run table's other scopes, whose values come from the Results alone. The runs'
 * CSV repeats those shared values on every line, while the JSON holds them once, outside the rows.
 */
#include "columns.hpp"

#include <cmath>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "check.hpp"
#include "formats.hpp"

namespace {

using Json = nlohmann::ordered_json;

// Copies the characters into a std::string, so the cell does not depend on how long the record it
// came from lives. A char pointer passed here must not be null, because the string_view has to
// measure it.
Cell text(std::string_view s) { return std::string(s); }
// The parameter widens smaller counts to long long, so they all reach the same overload of the two
// visitors below.
Cell integer(long long v) { return v; }
// A figure with `decimals` decimals, or none when it is not a number.
Cell decimal(double v, int decimals) {
  // Infinities are turned away along with NaN, as JSON has no number for either. The cell then
  // comes out as an empty CSV field and a JSON null.
  if (!std::isfinite(v)) return NoValue{};
  return Decimal{v, decimals};
}
// The one-minute load average, or none when it could not be read.
Cell load(const LoadAverage& l) { return l.one >= 0.0 ? decimal(l.one, 2) : Cell{NoValue{}}; }

// The list as one cell, with single spaces between the words: "a" and "b" give "a b". An empty
// list gives an empty string, not NoValue, so the JSON shows "" and not null.
std::string joinedWords(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& w : words) {
    if (!text.empty()) text += ' ';
    text += w;
  }
  return text;
}

// The bounds of an interval, or none when there is none.
Cell low(const RatioEstimate& e) { return e.hasInterval ? decimal(e.low, 4) : Cell{NoValue{}}; }
// Tests the same flag as low, so a missing interval empties both bounds together.
Cell high(const RatioEstimate& e) { return e.hasInterval ? decimal(e.high, 4) : Cell{NoValue{}}; }
// Zero, a negative number and NaN all fail the comparison and give no value. Positive infinity
// passes it and is then stopped in decimal.
Cell ratio(const RatioEstimate& e) { return e.ratio > 0.0 ? decimal(e.ratio, 4) : Cell{NoValue{}}; }

// The order here is the order of the CSV's columns and of the keys in the JSON. The fields are the
// name, the scope, whether the runs' CSV shows the column, and the function for the cell. A
// function whose scope is not Scope::Run is called with a null row and must read only the Results.
// Names must differ within the table, since a second use of a name would overwrite the first in a
// JSON object. The captured output and stderr are marked false, so they appear in the JSON alone.
const Column<RunRecord> runList[] = {
    {"program", Scope::Run, true, [](const Results&, const RunRecord* r) { return text(r->program->name); }},
    {"family", Scope::Run, true, [](const Results&, const RunRecord* r) { return text(familyName(r->program->family)); }},
    {"runtime", Scope::Run, true, [](const Results&, const RunRecord* r) { return text(runtimeName(r->runtime)); }},
    {"compiler", Scope::Run, true, [](const Results& s, const RunRecord* r) { return text(buildOf(s, *r).info.compiler); }},
    {"build_type", Scope::Run, true, [](const Results& s, const RunRecord* r) { return text(buildOf(s, *r).info.buildType); }},
    {"team", Scope::Run, true, [](const Results&, const RunRecord* r) { return integer(r->team); }},
    {"omp_num_threads", Scope::Run, true, [](const Results&, const RunRecord* r) { return text(r->threadsSetting); }},
    {"run", Scope::Run, true, [](const Results&, const RunRecord* r) { return integer(r->run); }},
    {"seconds", Scope::Run, true, [](const Results&, const RunRecord* r) { return Cell{Decimal{r->launch.seconds, 6}}; }},
    {"verdict", Scope::Run, true, [](const Results&, const RunRecord* r) { return text(outcomeWord(r->verdict.outcome)); }},
    {"check", Scope::Run, true, [](const Results&, const RunRecord* r) { return text(checkWord(r->verdict.outcome)); }},
    {"detail", Scope::Run, true, [](const Results&, const RunRecord* r) { return text(r->verdict.detail); }},
    {"exit_status", Scope::Run, true, [](const Results&, const RunRecord* r) { return integer(r->launch.exitStatus); }},
    {"cpu_model", Scope::Machine, true, [](const Results& s, const RunRecord*) { return text(s.machine.cpuModel); }},
    {"cores", Scope::Machine, true, [](const Results& s, const RunRecord*) { return integer(s.machine.cores); }},
    {"omp_thread_limit", Scope::Settings, true,
     [](const Results& s, const RunRecord*) { return text(s.settings.threadLimitSetting); }},
    {"omp_proc_bind", Scope::Settings, true, [](const Results& s, const RunRecord*) { return text(s.settings.bind); }},
    {"omp_places", Scope::Settings, true, [](const Results& s, const RunRecord*) { return text(s.settings.places); }},
    {"omp_wait_policy", Scope::Settings, true, [](const Results& s, const RunRecord*) { return text(s.settings.waitPolicy); }},
    {"repeats", Scope::Settings, true, [](const Results& s, const RunRecord*) { return integer(s.settings.repeats); }},
    {"started", Scope::Settings, true, [](const Results& s, const RunRecord*) { return text(s.startedAt); }},
    {"complete", Scope::Document, true, [](const Results& s, const RunRecord*) { return Cell{s.complete}; }},
    {"command_line", Scope::Settings, true, [](const Results& s, const RunRecord*) { return text(s.settings.commandLine); }},
    // Added after the first columns, so that the CSV's earlier columns keep
    // their places.
    {"signal", Scope::Run, true, [](const Results&, const RunRecord* r) { return integer(r->launch.signal); }},
    {"team_asked", Scope::Run, true, [](const Results&, const RunRecord* r) { return integer(r->asked); }},
    {"demonstrates", Scope::Run, true, [](const Results&, const RunRecord* r) { return text(r->program->demonstrates); }},
    {"floating_point", Scope::Run, true,
     [](const Results&, const RunRecord* r) { return text(floatingPointName(r->program->floatingPoint)); }},
    {"command", Scope::Settings, true, [](const Results& s, const RunRecord*) { return text(commandName(s.settings.command)); }},
    {"timeout_seconds", Scope::Settings, true,
     [](const Results& s, const RunRecord*) { return Cell{Decimal{s.settings.timeoutSeconds, 3}}; }},
    // The order of the runs and their part in the figures.
    {"warmup", Scope::Run, true, [](const Results&, const RunRecord* r) { return Cell{r->warmup}; }},
    {"sequence", Scope::Run, true, [](const Results&, const RunRecord* r) { return integer(r->sequence); }},
    {"outlier", Scope::Run, true, [](const Results&, const RunRecord* r) { return Cell{r->outlier}; }},
    {"order", Scope::Settings, true, [](const Results& s, const RunRecord*) { return text(runOrderName(s.settings.order)); }},
    {"seed", Scope::Settings, true, [](const Results& s, const RunRecord*) { return Cell{s.settings.seed}; }},
    {"warmups", Scope::Settings, true, [](const Results& s, const RunRecord*) { return integer(s.settings.warmups); }},
    // What the run cost, from wait4, and the machine's load around it.
    {"user_seconds", Scope::Run, true, [](const Results&, const RunRecord* r) { return Cell{Decimal{r->cost.userSeconds, 6}}; }},
    {"system_seconds", Scope::Run, true,
     [](const Results&, const RunRecord* r) { return Cell{Decimal{r->cost.systemSeconds, 6}}; }},
    {"cpu_seconds", Scope::Run, true, [](const Results&, const RunRecord* r) { return Cell{Decimal{r->cost.cpuSeconds, 6}}; }},
    {"utilisation", Scope::Run, true, [](const Results&, const RunRecord* r) { return Cell{Decimal{r->cost.utilisation, 4}}; }},
    {"voluntary_switches", Scope::Run, true, [](const Results&, const RunRecord* r) { return integer(r->cost.voluntarySwitches); }},
    {"involuntary_switches", Scope::Run, true,
     [](const Results&, const RunRecord* r) { return integer(r->cost.involuntarySwitches); }},
    {"minor_faults", Scope::Run, true, [](const Results&, const RunRecord* r) { return integer(r->cost.minorFaults); }},
    {"max_rss_kib", Scope::Run, true, [](const Results&, const RunRecord* r) { return integer(r->cost.maxRssKiB); }},
    {"cpu_burn_note", Scope::Run, true, [](const Results&, const RunRecord* r) { return text(r->note); }},
    {"load_before", Scope::Run, true, [](const Results&, const RunRecord* r) { return load(r->loadBefore); }},
    {"load_after", Scope::Run, true, [](const Results&, const RunRecord* r) { return load(r->loadAfter); }},
    // Where the threads ran, when shown.
    {"places", Scope::Run, true, [](const Results&, const RunRecord* r) { return text(placesList(r->places)); }},
    {"affinity_warning", Scope::Run, true, [](const Results&, const RunRecord* r) { return text(r->affinityWarning); }},
    {"show_affinity", Scope::Settings, true, [](const Results& s, const RunRecord*) { return Cell{s.settings.showAffinity}; }},
    // The machine's state beside its model.
    {"host", Scope::Machine, true, [](const Results& s, const RunRecord*) { return text(s.environment.hostName); }},
    {"kernel_release", Scope::Machine, true, [](const Results& s, const RunRecord*) { return text(s.environment.kernelRelease); }},
    {"vector_flags", Scope::Machine, true,
     [](const Results& s, const RunRecord*) { return text(joinedWords(s.environment.vectorFlags)); }},
    {"clock_governor", Scope::Machine, true, [](const Results& s, const RunRecord*) { return text(s.environment.governor); }},
    {"output", Scope::Run, false, [](const Results&, const RunRecord* r) { return text(r->launch.out); }},
    {"stderr", Scope::Run, false, [](const Results&, const RunRecord* r) { return text(r->launch.err); }},
};

// Every column here has Scope::Run, and a new one needs it too: rowsCsv writes a column whatever
// its scope, but rowObject drops the others, so the JSON would lack it. The llvm_gomp columns
// depend on hasRuntimeRatio; without it the figures become NoValue and the texts "". In the CSV
// both are empty fields, in the JSON the first are null and the second empty strings.
const Column<Summary> summaryList[] = {
    {"program", Scope::Run, true, [](const Results&, const Summary* s) { return text(s->program->name); }},
    {"runtime", Scope::Run, true, [](const Results&, const Summary* s) { return text(runtimeName(s->runtime)); }},
    {"team", Scope::Run, true, [](const Results&, const Summary* s) { return integer(s->team); }},
    {"median_seconds", Scope::Run, true, [](const Results&, const Summary* s) { return Cell{Decimal{s->median, 6}}; }},
    {"speedup", Scope::Run, true, [](const Results&, const Summary* s) { return Cell{Decimal{s->speedup, 4}}; }},
    {"efficiency", Scope::Run, true, [](const Results&, const Summary* s) { return Cell{Decimal{s->efficiency, 4}}; }},
    {"runs", Scope::Run, true, [](const Results&, const Summary* s) { return integer(s->runs); }},
    {"passed", Scope::Run, true, [](const Results&, const Summary* s) { return integer(s->passed); }},
    {"warmup_runs", Scope::Run, true, [](const Results&, const Summary* s) { return integer(s->warmups); }},
    {"timed_runs", Scope::Run, true, [](const Results&, const Summary* s) { return integer(s->spread.runs); }},
    {"min_seconds", Scope::Run, true, [](const Results&, const Summary* s) { return Cell{Decimal{s->spread.min, 6}}; }},
    {"max_seconds", Scope::Run, true, [](const Results&, const Summary* s) { return Cell{Decimal{s->spread.max, 6}}; }},
    {"mad_seconds", Scope::Run, true, [](const Results&, const Summary* s) { return Cell{Decimal{s->spread.mad, 6}}; }},
    {"iqr_seconds", Scope::Run, true, [](const Results&, const Summary* s) { return Cell{Decimal{s->spread.iqr, 6}}; }},
    {"outliers", Scope::Run, true,
     [](const Results&, const Summary* s) { return integer(static_cast<long long>(s->spread.outliers.size())); }},
    {"speedup_low", Scope::Run, true, [](const Results&, const Summary* s) { return low(s->speedupEstimate); }},
    {"speedup_high", Scope::Run, true, [](const Results&, const Summary* s) { return high(s->speedupEstimate); }},
    {"speedup_verdict", Scope::Run, true,
     [](const Results&, const Summary* s) { return text(differenceName(s->speedupDifference)); }},
    {"speedup_no_interval", Scope::Run, true, [](const Results&, const Summary* s) { return text(s->speedupEstimate.noInterval); }},
    {"karp_flatt", Scope::Run, true, [](const Results&, const Summary* s) { return decimal(s->karpFlatt, 4); }},
    {"llvm_gomp_ratio", Scope::Run, true,
     [](const Results&, const Summary* s) { return s->hasRuntimeRatio ? ratio(s->llvmOverGomp) : Cell{NoValue{}}; }},
    {"llvm_gomp_low", Scope::Run, true,
     [](const Results&, const Summary* s) { return s->hasRuntimeRatio ? low(s->llvmOverGomp) : Cell{NoValue{}}; }},
    {"llvm_gomp_high", Scope::Run, true,
     [](const Results&, const Summary* s) { return s->hasRuntimeRatio ? high(s->llvmOverGomp) : Cell{NoValue{}}; }},
    {"llvm_gomp_verdict", Scope::Run, true,
     [](const Results&, const Summary* s) { return text(s->hasRuntimeRatio ? differenceName(s->llvmDifference) : ""); }},
    {"llvm_gomp_no_interval", Scope::Run, true,
     [](const Results&, const Summary* s) { return text(s->hasRuntimeRatio ? s->llvmOverGomp.noInterval : ""); }},
    {"cpu_seconds", Scope::Run, true, [](const Results&, const Summary* s) { return Cell{Decimal{s->cpuSeconds, 6}}; }},
    {"utilisation", Scope::Run, true, [](const Results&, const Summary* s) { return Cell{Decimal{s->utilisation, 4}}; }},
    {"cpu_burn_notes", Scope::Run, true, [](const Results&, const Summary* s) { return integer(s->cpuBurnNotes); }},
};

// The columns ending in _a and _b, and those with _a_ and _b_ inside, take the same figure from
// spreadA and spreadB, so a figure added for one side needs its twin for the other. Seconds carry
// 6 decimals and ratios 4, as in the summary table. As there, every column must keep Scope::Run to
// reach the JSON.
const Column<PairResult> pairList[] = {
    {"pair", Scope::Run, true, [](const Results&, const PairResult* p) { return text(p->pair->name); }},
    {"change", Scope::Run, true, [](const Results&, const PairResult* p) { return text(p->pair->change); }},
    {"program_a", Scope::Run, true, [](const Results&, const PairResult* p) { return text(p->pair->programA); }},
    {"program_b", Scope::Run, true, [](const Results&, const PairResult* p) { return text(p->pair->programB); }},
    {"twin", Scope::Run, true, [](const Results&, const PairResult* p) { return Cell{p->pair->twin}; }},
    {"runtime", Scope::Run, true, [](const Results&, const PairResult* p) { return text(runtimeName(p->runtime)); }},
    {"team", Scope::Run, true, [](const Results&, const PairResult* p) { return integer(p->team); }},
    {"runs_a", Scope::Run, true, [](const Results&, const PairResult* p) { return integer(p->spreadA.runs); }},
    {"runs_b", Scope::Run, true, [](const Results&, const PairResult* p) { return integer(p->spreadB.runs); }},
    {"median_a_seconds", Scope::Run, true, [](const Results&, const PairResult* p) { return Cell{Decimal{p->spreadA.median, 6}}; }},
    {"median_b_seconds", Scope::Run, true, [](const Results&, const PairResult* p) { return Cell{Decimal{p->spreadB.median, 6}}; }},
    {"mad_a_seconds", Scope::Run, true, [](const Results&, const PairResult* p) { return Cell{Decimal{p->spreadA.mad, 6}}; }},
    {"mad_b_seconds", Scope::Run, true, [](const Results&, const PairResult* p) { return Cell{Decimal{p->spreadB.mad, 6}}; }},
    {"outliers_a", Scope::Run, true,
     [](const Results&, const PairResult* p) { return integer(static_cast<long long>(p->spreadA.outliers.size())); }},
    {"outliers_b", Scope::Run, true,
     [](const Results&, const PairResult* p) { return integer(static_cast<long long>(p->spreadB.outliers.size())); }},
    {"ratio", Scope::Run, true, [](const Results&, const PairResult* p) { return ratio(p->ratio); }},
    {"ratio_low", Scope::Run, true, [](const Results&, const PairResult* p) { return low(p->ratio); }},
    {"ratio_high", Scope::Run, true, [](const Results&, const PairResult* p) { return high(p->ratio); }},
    {"verdict", Scope::Run, true, [](const Results&, const PairResult* p) { return text(differenceName(p->difference)); }},
    {"no_interval", Scope::Run, true, [](const Results&, const PairResult* p) { return text(p->ratio.noInterval); }},
    {"why_wide", Scope::Run, true, [](const Results&, const PairResult* p) { return text(p->whyWide); }},
};

// std::visit picks the overload for the type the cell holds, so a new kind of cell needs an
// overload here and in jsonValue. Only strings go through csvField. NoValue and an empty string
// both give an empty field, so a reader of the CSV cannot tell them apart; the JSON can.
std::string csvText(const Cell& cell) {
  struct {
    std::string operator()(const std::string& s) const { return csvField(s); }
    std::string operator()(long long v) const { return std::to_string(v); }
    std::string operator()(const Decimal& d) const { return fixed(d.value, d.decimals); }
    std::string operator()(bool b) const { return b ? "true" : "false"; }
    // Kept apart from the long long overload because a seed may be as large as
    // 18446744073709551615, which a signed 64-bit number cannot hold.
    std::string operator()(std::uint64_t v) const { return std::to_string(v); }
    std::string operator()(NoValue) const { return ""; }
  } visitor;
  return std::visit(visitor, cell);
}

// Keeps the cell's type, so numbers and booleans stay unquoted. A Decimal is first written out
// with its decimals and then read back: 1.23456 with 4 decimals is 1.2346 in the CSV and the
// number 1.2346 here, not the longer original. strtod follows the C locale, so its decimal point
// must be the one that fixed writes.
Json jsonValue(const Cell& cell) {
  struct {
    Json operator()(const std::string& s) const { return s; }
    Json operator()(long long v) const { return v; }
    // The number the CSV's text stands for.
    Json operator()(const Decimal& d) const { return std::strtod(fixed(d.value, d.decimals).c_str(), nullptr); }
    Json operator()(bool b) const { return b; }
    Json operator()(std::uint64_t v) const { return v; }
    Json operator()(NoValue) const { return nullptr; }
  } visitor;
  return std::visit(visitor, cell);
}

// One row of a table as an object. Columns of other scopes are left out because scopeObject writes
// them once for the whole document. inCsv is not asked, which is how output and stderr get in. An
// ordered_json keeps its keys in the order of insertion, so they follow the table.
template <typename Row>
Json rowObject(const Results& results, std::span<const Column<Row>> columns, const Row& row) {
  // Starting from an object, not a default Json, makes a table without matching columns give {}
  // instead of null.
  Json object = Json::object();
  for (const Column<Row>& c : columns)
    if (c.scope == Scope::Run) object[c.name] = jsonValue(c.cell(results, &row));
  return object;
}

// The values of one shared scope, taken without any row. It must not be called with Scope::Run,
// whose functions would read through the null pointer.
template <typename Row>
Json scopeObject(const Results& results, std::span<const Column<Row>> columns, Scope scope) {
  Json object = Json::object();
  for (const Column<Row>& c : columns)
    if (c.scope == scope) object[c.name] = jsonValue(c.cell(results, nullptr));
  return object;
}

}  // namespace

// The three spans view arrays that live as long as the program, so a caller may keep them. Their
// lengths come from the arrays, so a new column needs no count changed.
std::span<const Column<RunRecord>> runColumns() { return runList; }
std::span<const Column<Summary>> summaryColumns() { return summaryList; }
std::span<const Column<PairResult>> pairColumns() { return pairList; }

// Quotes a field only when it holds a comma, a double quote or a line break; spaces alone leave it
// bare. Inside the quotes each double quote is doubled: the text a "b", c becomes "a ""b"", c".
// Line breaks are kept as they are, so one record may cover several lines of the file.
std::string csvField(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

// One header line, then one line for each entry of results.runs, warm-ups included; with no runs
// only the header is left. Header and rows skip columns by the same inCsv test, which keeps the
// values under their names.
std::string resultsCsv(const Results& results) {
  std::string text;
  for (const Column<RunRecord>& c : runColumns())
    if (c.inCsv) text += std::string(text.empty() ? "" : ",") + c.name;
  text += "\n";
  for (const RunRecord& r : results.runs) {
    std::string row;
    // The header can ask whether the text is still empty, because column names are not. A cell may
    // be an empty field, so a row needs a flag of its own to know when a comma is due.
    bool first = true;
    for (const Column<RunRecord>& c : runColumns()) {
      if (!c.inCsv) continue;
      if (!first) row += ',';
      // Shared columns get null here just as they do from scopeObject, so their functions see the
      // same arguments for both formats.
      row += csvText(c.cell(results, c.scope == Scope::Run ? &r : nullptr));
      first = false;
    }
    text += row + "\n";
  }
  return text;
}

namespace {

// The table writer for summaries and pairs. It looks at neither inCsv nor the scope: every column
// is written, and every function gets the row. The Results go along because all column functions
// share one signature.
template <typename Row>
std::string rowsCsv(const Results& results, std::span<const Column<Row>> columns, const std::vector<Row>& rows) {
  std::string text;
  for (const Column<Row>& c : columns) text += std::string(text.empty() ? "" : ",") + c.name;
  text += "\n";
  for (const Row& r : rows) {
    std::string row;
    for (std::size_t i = 0; i < columns.size(); ++i) {
      // The comma depends on the position and not on the row's text, so an empty first cell still
      // gets its separator.
      if (i > 0) row += ',';
      row += csvText(columns[i].cell(results, &r));
    }
    text += row + "\n";
  }
  return text;
}

}  // namespace

// When results.summary is empty the text is the header line alone, and the same holds for pairsCsv
// and results.pairs.
std::string cellsCsv(const Results& results) { return rowsCsv(results, summaryColumns(), results.summary); }

std::string pairsCsv(const Results& results) { return rowsCsv(results, pairColumns(), results.pairs); }

// Builds the whole document in memory and returns it as text ending in a newline. The keys come
// out in the order they are assigned below, so moving a block changes the layout of the file.
std::string resultsJson(const Results& results) {
  Json doc = Json::object();
  // An explicit array, so that a session without runs gives [] and not null. The lists below start
  // the same way.
  Json runs = Json::array();
  for (const RunRecord& r : results.runs) runs.push_back(rowObject(results, runColumns(), r));
  // Moved, not copied, since the array holds the captured output of every run; runs is not used
  // again after this.
  doc["runs"] = std::move(runs);
  Json summary = Json::array();
  for (const Summary& s : results.summary) summary.push_back(rowObject(results, summaryColumns(), s));
  doc["summary"] = std::move(summary);
  // Only explain gets the "pairs" key, and it gets it even when the list is empty. For other
  // commands the key is absent, so a reader has to test for it.
  if (results.settings.command == Command::Explain) {
    Json pairs = Json::array();
    for (const PairResult& p : results.pairs) pairs.push_back(rowObject(results, pairColumns(), p));
    doc["pairs"] = std::move(pairs);
  }
  const int failed = failedRuns(results);
  // Derived from the failures, so that passed and failed add up to the number of entries in
  // "runs": 10 runs with 3 failed give 7. The subtraction is unsigned and relies on the failures
  // not outnumbering the runs, or it would wrap to a huge number.
  doc["passed"] = results.runs.size() - static_cast<std::size_t>(failed);
  doc["failed"] = failed;
  // Document-scope values go straight to the top level instead of into an object of their own. In
  // the table above that is "complete".
  for (const Column<RunRecord>& c : runColumns())
    if (c.scope == Scope::Document) doc[c.name] = jsonValue(c.cell(results, nullptr));
  doc["planned_runs"] = results.planned;
  // The run table also describes the machine and the settings, so a column added there with one of
  // those scopes reaches both the CSV and this object.
  doc["machine"] = scopeObject(results, runColumns(), Scope::Machine);
  // A row of "runs" names only the compiler and build type of its build; the rest is told here,
  // once per build. The nested braces become an object because each inner list is a pair that
  // starts with a string.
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
  Json settings = scopeObject(results, runColumns(), Scope::Settings);
  // Added by hand because no kind of Cell holds a list. Both become JSON arrays, and they are
  // missing from the runs' CSV, where a row has its own team and team_asked.
  settings["teams"] = results.settings.teams;
  settings["teams_asked"] = results.settings.teamsAsked;
  doc["settings"] = std::move(settings);
  // Captured output may hold bytes that are not valid UTF-8. The library's default is to throw on
  // them, which would lose the whole document; replace writes U+FFFD in their place. The other
  // arguments indent by 2 spaces and leave non-ASCII characters unescaped.
  return doc.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}
