/*
 * Names the stored columns of a run, a summary row, a pair of programs and a model cell, and fixes
 * their order and the decimals of their figures. A table row joins a column's name and scope to a
 * function that builds a Cell from the results; some rows of the run table add a second function
 * that takes a Cell read back from a file and sets a field of StoredResults or StoredRun. The
 * small helpers serve both directions: those that write turn an unknown figure into NoValue, and
 * those that read check the type a Cell holds before using it. The tables are constant and private
 * to the file, and the accessors at the end hand them out as spans.
 */
#include "store/columns.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "analyze/run_limits.hpp"
#include "analyze/spread.hpp"
#include "analyze/time_model.hpp"
#include "judge/runs.hpp"
#include "judge/verdict.hpp"
#include "openmp/affinity.hpp"
#include "plan/catalogue.hpp"

// The value is rounded by printf's rules and trailing zeros are kept: fixed(0.0123456, 4) gives
// "0.0123" and fixed(2.0, 3) gives "2.000". The decimal sign is that of the C locale in force.
std::string fixed(double value, int decimals) {
  char text[64];
  // The size passed here bounds the write: 63 characters and the closing zero fit, and a longer
  // number is cut off instead of running past the buffer.
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

namespace {

// The characters are copied into a std::string that the cell owns, so the cell does not depend on
// the lifetime of the run or row it came from. An empty view gives an empty text, which is a
// different cell from NoValue.
Cell text(std::string_view s) { return std::string(s); }
// The long long parameter widens an int before the cell is made, so a count lands in the
// alternative that countIn looks for when the file is read back.
Cell integer(long long v) { return v; }
// A figure with `decimals` decimals, or none when it is not a number.
Cell decimal(double v, int decimals) {
  // Infinities are left out as well as NaN. The Karp-Flatt fraction relies on this: it is NaN for
  // one thread and so becomes an empty cell. Columns that build Cell{Decimal{...}} themselves skip
  // this test, so their values must be finite already.
  if (!std::isfinite(v)) return NoValue{};
  // The value is kept in full with the wished number of decimals beside it; nothing is rounded at
  // this point.
  return Decimal{v, decimals};
}
// The one-minute load average, or none when it could not be read.
Cell load(const LoadAverage& l) { return l.one >= 0.0 ? decimal(l.one, 2) : Cell{NoValue{}}; }

// Puts one space between words: "a", "b", "c" become "a b c", and an empty list gives "". The
// local string hides the function text() in here, so the result is a plain string that the caller
// still has to wrap in a cell.
std::string joinedWords(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& w : words) {
    // The test is on what has been gathered so far and not on a position in the list, which is why
    // the first word gets no space before it.
    if (!text.empty()) text += ' ';
    text += w;
  }
  return text;
}

// What a column reads back from a file's value: text, a finite number, or
// a count (a whole number from 1 to 1,000,000); "", nullopt or 0 for any
// other value.
std::string textIn(const Cell& v) {
  // get_if gives a null pointer when the cell holds another type, where std::get would throw; a
  // file with a number in a text field is therefore read without an exception.
  const auto* t = std::get_if<std::string>(&v);
  // A stored empty text and a value of the wrong type both come back as "", so a caller cannot
  // tell the two apart.
  return t != nullptr ? *t : std::string();
}

// Three alternatives count as numbers, so a time stored as the whole number 2 reads the same as
// one stored as 2.0. A text, a flag or NoValue gives nullopt, which keeps a missing time apart
// from a time of 0. Whole numbers beyond 2 to the power 53 may lose their last digits in the
// conversion.
std::optional<double> numberIn(const Cell& v) {
  double n = 0.0;
  if (const auto* d = std::get_if<Decimal>(&v)) n = d->value;
  else if (const auto* i = std::get_if<long long>(&v)) n = static_cast<double>(*i);
  else if (const auto* u = std::get_if<std::uint64_t>(&v)) n = static_cast<double>(*u);
  else return std::nullopt;
  // Only the Decimal branch can bring in a NaN or an infinity; a converted integer is finite.
  if (!std::isfinite(n)) return std::nullopt;
  return n;
}

// Zero can stand for "no count" because it lies outside the accepted range. A cell with 8 gives 8,
// while 0, -3 and 2,000,000 all give 0. A Decimal of 4.0 gives 0 too, as only the long long
// alternative is looked at.
int countIn(const Cell& v) {
  const auto* i = std::get_if<long long>(&v);
  // The range is tested while the value is still a long long; casting first could turn a huge
  // number into a small int that looks valid.
  return i != nullptr && *i >= 1 && *i <= 1'000'000 ? static_cast<int>(*i) : 0;
}

// The bounds of an interval, or none when there is none.
Cell low(const RatioEstimate& e) { return e.hasInterval ? decimal(e.low, boundDecimals(e.low, 4)) : Cell{NoValue{}}; }
// The decimals are worked out from this bound alone, apart from those of the low bound, so the two
// ends of one interval may carry different numbers of decimals.
Cell high(const RatioEstimate& e) { return e.hasInterval ? decimal(e.high, boundDecimals(e.high, 4)) : Cell{NoValue{}}; }
// A ratio of 0 means that there was nothing to compare, so it becomes an empty cell and not the
// figure 0.0000. The comparison is false for NaN as well, and an infinite ratio is stopped in
// decimal().
Cell ratio(const RatioEstimate& e) { return e.ratio > 0.0 ? decimal(e.ratio, 4) : Cell{NoValue{}}; }
// Eight decimals keep small p-values apart: 0.00001234 is stored as 0.00001234, where four
// decimals would show 0.0000.
Cell pValue(const RankTest& t) { return t.valid ? decimal(t.p, 8) : Cell{NoValue{}}; }
// It hangs on the same flag as pValue, so the p-value's column and the one that says whether it is
// exact are filled or empty together.
Cell pExact(const RankTest& t) { return t.valid ? Cell{t.exact} : Cell{NoValue{}}; }

// The order of the rows is the order of the columns, so a new column belongs at the end of the
// list. Writers of Scope::Run use the run pointer without testing it, and need its program to be
// set; writers of the other scopes ignore the pointer. The readers follow the same split: those of
// Scope::Run set fields of the StoredRun, the others set fields of the StoredResults. A row
// without a second function has no reader.
const Column<RunRecord> runList[] = {
    {"program", Scope::Run, true, [](const Results&, const RunRecord* r) { return text(r->program->name); },
     [](const Cell& v, StoredResults&, StoredRun* r) { r->program = textIn(v); }},
    {"family", Scope::Run, true, [](const Results&, const RunRecord* r) { return text(familyName(r->program->family)); }},
    {"runtime", Scope::Run, true, [](const Results&, const RunRecord* r) { return text(runtimeName(r->runtime)); },
     [](const Cell& v, StoredResults&, StoredRun* r) { r->runtime = textIn(v); }},
    {"compiler", Scope::Run, true, [](const Results& s, const RunRecord* r) { return text(buildOf(s, *r).info.compiler); },
     [](const Cell& v, StoredResults&, StoredRun* r) { r->compiler = textIn(v); }},
    {"build_type", Scope::Run, true, [](const Results& s, const RunRecord* r) { return text(buildOf(s, *r).info.buildType); }},
    {"team", Scope::Run, true, [](const Results&, const RunRecord* r) { return integer(r->team); },
     [](const Cell& v, StoredResults&, StoredRun* r) { r->team = countIn(v); }},
    {"omp_num_threads", Scope::Run, true, [](const Results&, const RunRecord* r) { return text(r->threadsSetting); }},
    {"run", Scope::Run, true, [](const Results&, const RunRecord* r) { return integer(r->run); }},
    {"seconds", Scope::Run, true, [](const Results&, const RunRecord* r) { return Cell{Decimal{r->launch.seconds, 6}}; },
     [](const Cell& v, StoredResults&, StoredRun* r) { r->seconds = numberIn(v); }},
    {"verdict", Scope::Run, true, [](const Results&, const RunRecord* r) { return text(outcomeWord(r->verdict.outcome)); },
     [](const Cell& v, StoredResults&, StoredRun* r) {
       // A value that is not text leaves the verdict as the StoredRun had it. The program and
       // runtime readers differ: they go through textIn and would store "" in that case.
       if (const auto* word = std::get_if<std::string>(&v)) r->verdict = *word;
     }},
    {"check", Scope::Run, true, [](const Results&, const RunRecord* r) { return text(passWord(r->verdict.outcome)); }},
    {"detail", Scope::Run, true, [](const Results&, const RunRecord* r) { return text(r->verdict.detail); }},
    {"exit_status", Scope::Run, true, [](const Results&, const RunRecord* r) { return integer(r->launch.exitStatus); }},
    {"cpu_model", Scope::Machine, true, [](const Results& s, const RunRecord*) { return text(s.machine.cpuModel); },
     [](const Cell& v, StoredResults& d, StoredRun*) { d.cpuModel = textIn(v); }},
    {"cores", Scope::Machine, true, [](const Results& s, const RunRecord*) { return integer(s.machine.cores); },
     [](const Cell& v, StoredResults& d, StoredRun*) { d.cores = countIn(v); }},
    {"omp_thread_limit", Scope::Settings, true,
     [](const Results& s, const RunRecord*) { return text(s.settings.threadLimitSetting); }},
    // Each run's own: a sweep may time several combinations of them.
    {"omp_proc_bind", Scope::Run, true, [](const Results&, const RunRecord* r) { return text(r->openmp.bind); }},
    {"omp_places", Scope::Run, true, [](const Results&, const RunRecord* r) { return text(r->openmp.places); }},
    {"omp_wait_policy", Scope::Run, true, [](const Results&, const RunRecord* r) { return text(r->openmp.waitPolicy); }},
    {"repeats", Scope::Settings, true, [](const Results& s, const RunRecord*) { return integer(s.settings.repeats); }},
    {"started", Scope::Settings, true, [](const Results& s, const RunRecord*) { return text(s.startedAt); },
     [](const Cell& v, StoredResults& d, StoredRun*) { d.started = textIn(v); }},
    {"complete", Scope::Document, true, [](const Results& s, const RunRecord*) { return Cell{s.complete}; },
     [](const Cell& v, StoredResults& d, StoredRun*) {
       // A value that is not a flag changes nothing, so the flag's earlier value in StoredResults
       // stands.
       if (const bool* flag = std::get_if<bool>(&v)) d.complete = *flag;
     }},
    {"command_line", Scope::Settings, true, [](const Results& s, const RunRecord*) { return text(s.settings.request.commandLine); }},
    // Added after the first columns, so that the CSV's earlier columns keep
    // their places.
    {"signal", Scope::Run, true, [](const Results&, const RunRecord* r) { return integer(r->launch.signal); }},
    {"team_asked", Scope::Run, true, [](const Results&, const RunRecord* r) { return integer(r->asked); }},
    {"demonstrates", Scope::Run, true, [](const Results&, const RunRecord* r) { return text(r->program->demonstrates); }},
    {"floating_point", Scope::Run, true,
     [](const Results&, const RunRecord* r) { return text(floatingPointName(r->program->floatingPoint)); }},
    {"command", Scope::Settings, true, [](const Results& s, const RunRecord*) { return text(commandName(s.settings.request.command)); },
     [](const Cell& v, StoredResults& d, StoredRun*) {
       // This is set whatever type the value has, so that a file with a command field of the wrong
       // type can be told from a file without the field. The name itself is taken over only from a
       // text.
       d.commandGiven = true;
       if (const auto* name = std::get_if<std::string>(&v)) d.command = *name;
     }},
    {"timeout_seconds", Scope::Settings, true,
     [](const Results& s, const RunRecord*) { return Cell{Decimal{s.settings.request.timeoutSeconds, 3}}; }},
    // The order of the runs and their part in the figures.
    {"warmup", Scope::Run, true, [](const Results&, const RunRecord* r) { return Cell{r->warmup}; },
     [](const Cell& v, StoredResults&, StoredRun* r) {
       // Notes that the run had the field at all. Without it, a run marked false and a run with no
       // mark would both show warmup as false.
       r->marksWarmup = true;
       // The type is tested first because std::get throws on another alternative. Anything but a
       // stored true counts as not a warm-up.
       r->warmup = std::holds_alternative<bool>(v) && std::get<bool>(v);
     }},
    {"sequence", Scope::Run, true, [](const Results&, const RunRecord* r) { return integer(r->sequence); }},
    {"outlier", Scope::Run, true, [](const Results&, const RunRecord* r) { return Cell{r->outlier}; }},
    {"order", Scope::Settings, true, [](const Results& s, const RunRecord*) { return text(runOrderName(s.settings.order)); }},
    {"seed", Scope::Settings, true, [](const Results& s, const RunRecord*) { return Cell{s.settings.seed}; }},
    {"warmups", Scope::Settings, true, [](const Results& s, const RunRecord*) { return integer(s.settings.warmups); }},
    {"min_effect_percent", Scope::Settings, true,
     [](const Results& s, const RunRecord*) { return Cell{Decimal{s.settings.request.minEffectPercent, 2}}; }},
    {"precision_percent", Scope::Settings, true,
     [](const Results& s, const RunRecord*) { return Cell{Decimal{s.settings.request.limits.precisionPercent, 2}}; }},
    {"min_time_seconds", Scope::Settings, true,
     [](const Results& s, const RunRecord*) { return Cell{Decimal{s.settings.request.limits.minTimeSeconds, 3}}; }},
    {"max_runs", Scope::Settings, true,
     [](const Results& s, const RunRecord*) {
       // The cell is empty unless the limits are adaptive, so a reader of the file does not take a
       // number for a limit that played no part in the sweep.
       return s.settings.request.limits.adaptive() ? integer(maxRunsOf(s.settings.request.limits)) : Cell{NoValue{}};
     }},
    // What the run cost, from wait4, and the machine's load around it.
    {"user_seconds", Scope::Run, true, [](const Results&, const RunRecord* r) { return Cell{Decimal{r->cost.userSeconds, 6}}; },
     [](const Cell& v, StoredResults&, StoredRun* r) { r->userSeconds = numberIn(v); }},
    {"system_seconds", Scope::Run, true,
     [](const Results&, const RunRecord* r) { return Cell{Decimal{r->cost.systemSeconds, 6}}; },
     [](const Cell& v, StoredResults&, StoredRun* r) { r->systemSeconds = numberIn(v); }},
    {"cpu_seconds", Scope::Run, true, [](const Results&, const RunRecord* r) { return Cell{Decimal{r->cost.cpuSeconds, 6}}; },
     [](const Cell& v, StoredResults&, StoredRun* r) { r->cpuSeconds = numberIn(v); }},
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
    {"places", Scope::Run, true,
     [](const Results& s, const RunRecord* r) { return s.settings.showAffinity ? Cell{ThreadCpus{r->places}} : Cell{NoValue{}}; }},
    {"affinity_warning", Scope::Run, true, [](const Results&, const RunRecord* r) { return text(r->affinityWarning); }},
    {"show_affinity", Scope::Settings, true, [](const Results& s, const RunRecord*) { return Cell{s.settings.showAffinity}; }},
    // The machine's state beside its model.
    {"host", Scope::Machine, true, [](const Results& s, const RunRecord*) { return text(s.environment.hostName); }},
    {"kernel_release", Scope::Machine, true, [](const Results& s, const RunRecord*) { return text(s.environment.kernelRelease); }},
    {"vector_flags", Scope::Machine, true,
     [](const Results& s, const RunRecord*) { return text(joinedWords(s.environment.vectorFlags)); }},
    {"clock_governor", Scope::Machine, true, [](const Results& s, const RunRecord*) { return text(s.environment.governor); }},
    // The combination of OpenMP settings the run's cell is named by; "" when
    // the command had one.
    {"openmp_settings", Scope::Run, true, [](const Results&, const RunRecord* r) { return text(r->openmp.label); },
     [](const Cell& v, StoredResults&, StoredRun* r) { r->settings = textIn(v); }},
    // Its number (#1, #2, ... in the tables); 1 when the command had one.
    // The plots find a cell's runs by it: gnuplot reads an empty field at
    // the end of a row as something else, and a number is never empty.
    {"openmp_combination", Scope::Run, true, [](const Results&, const RunRecord* r) { return integer(r->openmp.index + 1); }},
    {"output", Scope::Run, false, [](const Results&, const RunRecord* r) { return text(r->launch.out); }},
    {"stderr", Scope::Run, false, [](const Results&, const RunRecord* r) { return text(r->launch.err); }},
    // The layout of the document, for whoever reads it back.
    {"format", Scope::Document, false, [](const Results&, const RunRecord*) { return integer(resultsFormat); },
     [](const Cell& v, StoredResults& d, StoredRun*) {
       const auto* version = std::get_if<long long>(&v);
       // Every version from 0 up is kept as it stands; a negative number, a text or any other type
       // becomes -1. One test for a negative format thus covers all values that are no version.
       d.format = version != nullptr && *version >= 0 ? *version : -1;
     }},
};

// The evidence's columns: each figure's medians of A and B, B/A and its
// interval, and the line; empty where there is no evidence.
constexpr std::size_t figureAt(Figure f) { return static_cast<std::size_t>(f); }

// Parts 0 to 4 are A's median, B's median, B/A, the low bound and the high bound, in the order in
// which the column macro asks for them. Evidence that is not given leaves all five empty. The
// figure's enum value is the index into the figures, so the order of Figure and the order in which
// that container is filled have to agree.
Cell evidenceValue(const Evidence& e, Figure f, int part) {
  if (!e.given) return NoValue{};
  const FigureComparison& c = e.figures[figureAt(f)];
  // CPU seconds get 6 decimals and utilisation 4, as in the run columns. The other figures are
  // whole numbers per run, but the median of an even number of runs can fall halfway: switches of
  // 3 and 4 give 3.5, which one decimal still shows.
  const int decimals = f == Figure::Cpu ? 6 : f == Figure::Utilisation ? 4 : 1;
  switch (part) {
    case 0: return decimal(c.medianA, decimals);
    case 1: return decimal(c.medianB, decimals);
    // The ratio and its bounds go through the shared helpers, so each can be empty by itself: a
    // ratio without an interval fills this column and leaves the next two blank.
    case 2: return ratio(c.ratio);
    case 3: return low(c.ratio);
    // The default takes part 4 and any larger number. The columns below pass nothing above 4, but
    // a sixth part would need a case of its own or it would repeat the high bound.
    default: return high(c.ratio);
  }
}

// Missing evidence gives NoValue and not an empty text, in step with the figure columns beside it.
Cell evidenceLine(const Evidence& e) { return e.given ? text(e.line) : Cell{NoValue{}}; }

// The figure and the part are template arguments, so each pair of them makes a function of its own
// with the signature of a column's writer. The table can then name it directly, with no state to
// capture.
template <Figure f, int part>
Cell pairEvidence(const Results&, const PairResult* p) { return evidenceValue(p->evidence, f, part); }

// B is the cell of this row and A the one-thread cell, the same way round for each figure. The
// speed-up itself is one-thread time over this cell's, so a speed-up above 1 goes with a time B/A
// below 1.
template <Figure f, int part>
Cell speedupEvidence(const Results&, const Summary* s) { return evidenceValue(s->speedupEvidence, f, part); }

// Whether these cells are filled rests on the evidence's own given flag; hasRuntimeRatio, which
// the other llvm_gomp columns test, is not looked at here.
template <Figure f, int part>
Cell llvmEvidence(const Results&, const Summary* s) { return evidenceValue(s->llvmEvidence, f, part); }

// The five columns of one figure: A's median, B's, B/A, low, high. `of`
// names a template, which cannot stand in parentheses.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define EVIDENCE_COLUMNS(Row, prefix, field, figure, of)                               \
  Column<Row>{prefix field "_a", Scope::Run, true, of<figure, 0>},                     \
      Column<Row>{prefix field "_b", Scope::Run, true, of<figure, 1>},                 \
      Column<Row>{prefix field "_ratio", Scope::Run, true, of<figure, 2>},             \
      Column<Row>{prefix field "_low", Scope::Run, true, of<figure, 3>},               \
      Column<Row>{prefix field "_high", Scope::Run, true, of<figure, 4>}
// One use makes 30 columns, five for each of six figures. The names come from joining adjacent
// string literals, so the prefix must be a literal: "speedup_" with "cpu_seconds" and "_a" gives
// speedup_cpu_seconds_a, and an empty prefix gives cpu_seconds_a. The last column has no comma
// after it; the place of use adds one. A figure added here changes the summary and the pair table
// together, and moves the columns that follow.
#define ALL_EVIDENCE_COLUMNS(Row, prefix, of)                                           \
  EVIDENCE_COLUMNS(Row, prefix, "cpu_seconds", Figure::Cpu, of),                        \
      EVIDENCE_COLUMNS(Row, prefix, "utilisation", Figure::Utilisation, of),            \
      EVIDENCE_COLUMNS(Row, prefix, "voluntary_switches", Figure::VoluntarySwitches, of), \
      EVIDENCE_COLUMNS(Row, prefix, "involuntary_switches", Figure::InvoluntarySwitches, of), \
      EVIDENCE_COLUMNS(Row, prefix, "minor_faults", Figure::MinorFaults, of),          \
      EVIDENCE_COLUMNS(Row, prefix, "max_rss_kib", Figure::MaxRss, of)
// NOLINTEND(bugprone-macro-parentheses)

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
    {"median_low", Scope::Run, true,
     [](const Results&, const Summary* s) { return s->medianEstimate.hasInterval ? Cell{Decimal{s->medianEstimate.low, 6}} : Cell{NoValue{}}; }},
    {"median_high", Scope::Run, true,
     [](const Results&, const Summary* s) { return s->medianEstimate.hasInterval ? Cell{Decimal{s->medianEstimate.high, 6}} : Cell{NoValue{}}; }},
    {"outliers", Scope::Run, true,
     [](const Results&, const Summary* s) { return integer(static_cast<long long>(s->spread.outliers.size())); }},
    {"speedup_low", Scope::Run, true, [](const Results&, const Summary* s) { return low(s->speedupEstimate); }},
    {"speedup_high", Scope::Run, true, [](const Results&, const Summary* s) { return high(s->speedupEstimate); }},
    {"speedup_verdict", Scope::Run, true,
     [](const Results&, const Summary* s) { return text(differenceName(s->speedupDifference)); }},
    {"speedup_no_interval", Scope::Run, true, [](const Results&, const Summary* s) { return text(s->speedupEstimate.noInterval); }},
    {"speedup_p", Scope::Run, true, [](const Results&, const Summary* s) { return pValue(s->speedupTest); }},
    {"speedup_p_exact", Scope::Run, true, [](const Results&, const Summary* s) { return pExact(s->speedupTest); }},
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
    {"llvm_gomp_p", Scope::Run, true,
     [](const Results&, const Summary* s) { return s->hasRuntimeRatio ? pValue(s->llvmTest) : Cell{NoValue{}}; }},
    {"llvm_gomp_p_exact", Scope::Run, true,
     [](const Results&, const Summary* s) { return s->hasRuntimeRatio ? pExact(s->llvmTest) : Cell{NoValue{}}; }},
    {"cpu_seconds", Scope::Run, true, [](const Results&, const Summary* s) { return Cell{Decimal{s->cpuSeconds, 6}}; }},
    {"utilisation", Scope::Run, true, [](const Results&, const Summary* s) { return Cell{Decimal{s->utilisation, 4}}; }},
    {"cpu_burn_notes", Scope::Run, true, [](const Results&, const Summary* s) { return integer(s->cpuBurnNotes); }},
    {"stopped_by", Scope::Run, true, [](const Results&, const Summary* s) { return text(cellStopName(s->stop)); }},
    // A: the one-thread cell, B: this one.
    ALL_EVIDENCE_COLUMNS(Summary, "speedup_", speedupEvidence),
    {"speedup_evidence", Scope::Run, true, [](const Results&, const Summary* s) { return evidenceLine(s->speedupEvidence); }},
    // On the llvm row: A the gomp cell of the same team, B this one.
    ALL_EVIDENCE_COLUMNS(Summary, "llvm_gomp_", llvmEvidence),
    {"llvm_gomp_evidence", Scope::Run, true, [](const Results&, const Summary* s) { return evidenceLine(s->llvmEvidence); }},
    // The cell's OpenMP settings: the label it is named by ("" when the
    // sweep had one combination), and each setting.
    {"openmp_settings", Scope::Run, true, [](const Results&, const Summary* s) { return text(s->openmp.label); }},
    {"omp_proc_bind", Scope::Run, true, [](const Results&, const Summary* s) { return text(s->openmp.bind); }},
    {"omp_places", Scope::Run, true, [](const Results&, const Summary* s) { return text(s->openmp.places); }},
    {"omp_wait_policy", Scope::Run, true, [](const Results&, const Summary* s) { return text(s->openmp.waitPolicy); }},
    {"openmp_combination", Scope::Run, true, [](const Results&, const Summary* s) { return integer(s->openmp.index + 1); }},
};

// The pair pointer is followed without a test, so each row must have its pair set. The program
// names come from the pair and not from the row's two program pointers, so they are there even for
// a program that did not run. Medians and deviations are written as they stand, with 0 for a side
// without runs, and runs_a and runs_b tell such a 0 from a measured time; the ratio, its bounds
// and the p-value are left empty when unknown.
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
    {"p_value", Scope::Run, true, [](const Results&, const PairResult* p) { return pValue(p->test); }},
    {"p_exact", Scope::Run, true, [](const Results&, const PairResult* p) { return pExact(p->test); }},
    {"why_wide", Scope::Run, true, [](const Results&, const PairResult* p) { return text(p->whyWide); }},
    {"predicted_ratio", Scope::Run, true,
     [](const Results&, const PairResult* p) { return p->predictedRatio > 0.0 ? decimal(p->predictedRatio, 4) : Cell{NoValue{}}; }},
    ALL_EVIDENCE_COLUMNS(PairResult, "", pairEvidence),
    {"evidence", Scope::Run, true, [](const Results&, const PairResult* p) { return evidenceLine(p->evidence); }},
};

#undef ALL_EVIDENCE_COLUMNS
#undef EVIDENCE_COLUMNS

// The model's cells. The terms are in one field, "<term> <seconds> s"
// joined by "; ", and in the JSON as an array of their own.
std::string termsText(const Prediction& p) {
  // The local string hides the function text() here as well; the "terms" column wraps the result
  // in a cell. Two terms of 0.5 and 0.00125 seconds give "<term> 0.500000 s; <term> 0.001250 s",
  // and a prediction without terms gives "".
  std::string text;
  // Six decimals match the predicted_seconds column; a term under half a microsecond is therefore
  // listed as 0.000000 s, but it is not dropped.
  for (const Term& t : p.terms)
    text += (text.empty() ? "" : "; ") + std::string(costWords(t.cost)) + " " + fixed(t.seconds, 6) + " s";
  return text;
}

// Gives the term the cell suspects, or null when there is none, so that the two suspected columns
// can test and use one result. The pointer leads into the cell's own list of terms and is good
// only while that list is unchanged.
const Term* suspectOf(const ModelCell* c) {
  // A negative index stands for "no suspect" and is tested before the cast, which would turn -1
  // into a huge position. The upper end is not tested: the index must lie within the terms of this
  // same prediction.
  return c->suspected >= 0 ? &c->prediction.terms[static_cast<std::size_t>(c->suspected)] : nullptr;
}

// A cell can have a prediction without measured runs, or runs without a prediction, so the columns
// of each side are emptied by their own tests. The count of timed runs is written even at 0, which
// explains an empty measured_seconds beside it.
const Column<ModelCell> modelList[] = {
    {"program", Scope::Run, true, [](const Results&, const ModelCell* c) { return text(c->program->name); }},
    {"runtime", Scope::Run, true, [](const Results&, const ModelCell* c) { return text(runtimeName(c->runtime)); }},
    {"team", Scope::Run, true, [](const Results&, const ModelCell* c) { return integer(c->team); }},
    {"formula", Scope::Run, true, [](const Results&, const ModelCell* c) { return text(formulaText(c->program->name)); }},
    {"predicted_seconds", Scope::Run, true,
     [](const Results&, const ModelCell* c) { return decimal(c->prediction.seconds, 6); }},
    {"measured_seconds", Scope::Run, true,
     [](const Results&, const ModelCell* c) { return c->measured.runs > 0 ? decimal(c->measured.median, 6) : Cell{NoValue{}}; }},
    {"timed_runs", Scope::Run, true, [](const Results&, const ModelCell* c) { return integer(c->measured.runs); }},
    {"measured_over_predicted", Scope::Run, true,
     [](const Results&, const ModelCell* c) { return ratio(c->measuredOverPredicted); }},
    {"measured_over_predicted_low", Scope::Run, true,
     [](const Results&, const ModelCell* c) { return low(c->measuredOverPredicted); }},
    {"measured_over_predicted_high", Scope::Run, true,
     [](const Results&, const ModelCell* c) { return high(c->measuredOverPredicted); }},
    {"misses", Scope::Run, true,
     [](const Results&, const ModelCell* c) {
       // The condition is the one ratio() uses, so this column is empty exactly when no measured
       // ratio above 0 exists. A plain false there would read as a prediction that held.
       return c->measuredOverPredicted.ratio > 0.0 ? Cell{c->misses} : Cell{NoValue{}};
     }},
    {"dominant_term", Scope::Run, true,
     [](const Results&, const ModelCell* c) {
       // The guard comes before the index: a prediction of 0 seconds may have no terms, and then
       // there is no dominant one to look up. dominant_share has the same guard, so the term and
       // its share appear together.
       return c->prediction.seconds > 0.0 ? text(costWords(c->prediction.terms[c->prediction.dominant].cost)) : Cell{NoValue{}};
     }},
    {"dominant_share", Scope::Run, true,
     [](const Results&, const ModelCell* c) { return c->prediction.seconds > 0.0 ? decimal(c->prediction.share, 4) : Cell{NoValue{}}; }},
    {"suspected_term", Scope::Run, true,
     [](const Results&, const ModelCell* c) { return suspectOf(c) ? text(costWords(suspectOf(c)->cost)) : Cell{NoValue{}}; }},
    {"suspected_because", Scope::Run, true,
     [](const Results&, const ModelCell* c) { return suspectOf(c) ? text(suspectOf(c)->conditions) : Cell{NoValue{}}; }},
    {"terms", Scope::Run, true, [](const Results&, const ModelCell* c) { return text(termsText(c->prediction)); }},
    {"missing_costs", Scope::Run, true, [](const Results&, const ModelCell* c) { return text(c->prediction.missing); }},
};

}  // namespace

// The span refers to the table itself, which lives as long as the program, so callers may keep it.
// It lists the columns in the order of the table.
std::span<const Column<RunRecord>> runColumns() { return runList; }
std::span<const Column<Summary>> summaryColumns() { return summaryList; }
std::span<const Column<PairResult>> pairColumns() { return pairList; }

// The element type differs from table to table, so code that walks the columns has to pass a row
// of the matching type: a ModelCell here.
std::span<const Column<ModelCell>> modelColumns() { return modelList; }
