// Two sweeps compared cell by cell. The fixtures in sweeps/ are small sweeps
// of quad-lanes and draw-ten (teams 1 and 2, five runs each, libgomp) in the
// two formats the runner has written: current.json as it writes today, and
// older.json as it wrote before it recorded its command and the team a
// program asked for (commit 1db64d6). older.json holds the same runs as
// current.json within half a percent, in another order. Each case edits a
// copy of a fixture where it needs a difference.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "program_runner.hpp"
#include "report/compare.hpp"
#include "store/columns.hpp"

namespace {

using Json = nlohmann::json;

// The directory comes from a macro the build has to define as a string. Paths are joined to it
// with a "/", here and in the command tests below.
const std::string fixtures = SUITE_SWEEP_FIXTURES;

// Parses the file afresh on each call, so a test can edit its document without touching another's.
// Json::parse throws on text that is not JSON, which ends the test as a failure.
Json fixture(const std::string& name) {
  const std::string text = readFile(fixtures + "/" + name);
  return Json::parse(text);
}

// The document read as a sweep; a failure of the test when it is not one.
SweepFile sweepOf(const Json& doc, const std::string& path) {
  // The document goes back to text and through the real reader, so an edited copy is judged just
  // as a file would be. Nothing is written at `path`: it is the name that messages and reports
  // show. The dump keeps doubles exact, which lets tests compare seconds with EXPECT_EQ.
  const ReadSweep read = readSweepText(doc.dump(), path);
  // ASSERT_ macros cannot be used in a function that returns a value, so the failure is recorded
  // by hand and an empty sweep returned. The caller runs on with no cells, and a later cells.at()
  // would throw.
  if (!read.file) {
    ADD_FAILURE() << path << ": " << read.error;
    return {};
  }
  return *read.file;
}

// Every run of `program` with `team` in the document, changed by `change`.
void forRuns(Json& doc, const std::string& program, int team, const std::function<void(Json&)>& change) {
  // The loop holds references, so `change` edits the document in place. It has to run before
  // anything that is not an object is added to "runs", since indexing such an entry by name
  // throws.
  for (Json& run : doc["runs"])
    if (run["program"] == program && run["team"] == team) change(run);
}

// One factor for every run of the cell moves its level and keeps its relative spread: runs within
// 1% of each other stay within 1%, and NEW/OLD of the cell is the factor itself.
void scaleSeconds(Json& doc, const std::string& program, int team, double factor) {
  forRuns(doc, program, team, [&](Json& run) { run["seconds"] = run["seconds"].get<double>() * factor; });
}

// The seconds of a cell's runs in the document, in file order.
std::vector<double> secondsIn(const Json& doc, const std::string& program, int team) {
  // The document is const here, and operator[] on a const object must not be given a key that is
  // missing. Call this only while every run still has its program, team and, for the cell asked
  // for, seconds.
  std::vector<double> seconds;
  for (const Json& run : doc["runs"])
    if (run["program"] == program && run["team"] == team) seconds.push_back(run["seconds"].get<double>());
  return seconds;
}

// Finds the first cell by program and team and does not look at the runtime, so it suits
// comparisons with one runtime per program and team. The pointer leads into `c.cells`: it is null
// when there is no such cell and dangles once `c` is assigned again, so tests that reuse `c` fetch
// it anew.
const CellComparison* cellIn(const Comparison& c, const std::string& program, int team) {
  for (const CellComparison& x : c.cells)
    if (x.key.program == program && x.key.team == team) return &x;
  return nullptr;
}

// A part of a line is enough, so a test can pin the words it cares about and leave the rest of the
// note free.
bool holds(const std::vector<std::string>& lines, const std::string& part) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

// One line each, for the message of a failing check.
std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  return text;
}

}  // namespace

// ---- reading a sweep file --------------------------------------------------------------

TEST(CompareRead, BothFormatsOfASweepAreReadByFieldName) {
  // Both formats must give the same picture. The 20 entries are 2 programs times 2 teams times 5
  // runs, which makes 4 cells of 5.
  for (const char* name : {"current.json", "older.json"}) {
    SCOPED_TRACE(name);
    const Json doc = fixture(name);
    const SweepFile f = sweepOf(doc, name);
    EXPECT_EQ(f.entries, 20);
    EXPECT_EQ(f.cells.size(), 4U);
    EXPECT_EQ(f.cores, 15);
    EXPECT_EQ(f.cpuModel, "AMD EPYC");
    EXPECT_EQ(f.started, doc["settings"]["started"].get<std::string>());
    // `complete` is optional, and comparing it with an optional holding true fails both for false
    // and for a file that does not say.
    EXPECT_EQ(f.complete, std::optional<bool>(true));
    EXPECT_TRUE(f.recordsVerdict);
    EXPECT_FALSE(f.recordsWarmup);
    EXPECT_FALSE(f.recordsCpu);
    EXPECT_EQ(f.warmups + f.notPassed + f.unreadable, 0);
    EXPECT_EQ(f.compilers.at("gomp"), "GNU 12.2.0");
    for (const auto& [program, team] : {std::pair{"quad-lanes", 1}, {"quad-lanes", 2}, {"draw-ten", 1}, {"draw-ten", 2}}) {
      const auto found = f.cells.find(CellKey{program, "gomp", team, ""});
      ASSERT_NE(found, f.cells.end()) << program << " " << team;
      // The lists are compared whole, so a cell must keep its runs in file order and their seconds
      // unrounded.
      EXPECT_EQ(found->second.seconds, secondsIn(doc, program, team)) << program << " " << team;
      EXPECT_EQ(found->second.notPassed, 0);
    }
  }
}

// Each document here breaks one thing the reader relies on to know a sweep: the text, the list of
// runs, the command, the summary or the runs' own fields.
TEST(CompareRead, WhatIsNotASweepIsToldInOneLine) {
  Json runDocument = fixture("current.json");
  runDocument["settings"]["command"] = "run";
  // Without a command the summary decides. An empty one marks the record of a single run and gets
  // a message that says so, while a missing one, as in the next document, gets the shorter
  // message.
  Json olderRunDocument = fixture("older.json");
  olderRunDocument["summary"] = Json::array();
  Json noSummary = fixture("older.json");
  noSummary.erase("summary");
  Json commandNotAName = fixture("current.json");
  commandNotAName["settings"]["command"] = 3;
  // Runs that lack a field are otherwise counted and skipped. Here all of them lack their seconds,
  // which leaves nothing to compare, so the file as a whole is refused.
  Json unreadableRuns = fixture("current.json");
  for (Json& run : unreadableRuns["runs"]) run.erase("seconds");
  // The reasons are looked up as parts of the error. The one for broken JSON stops before the byte
  // number, so the test does not depend on where the parser gives up.
  const std::pair<std::string, std::string> cases[] = {
      {"", "the file is empty"},
      {" \n", "the file is empty"},
      {"{\"runs\": [", "it is not JSON (an error at byte"},
      {"sweep.csv,program", "it is not JSON"},
      {"[1, 2]", "it holds no \"runs\" list"},
      {"{\"summary\": []}", "it holds no \"runs\" list"},
      {"{\"runs\": {}}", "it holds no \"runs\" list"},
      {runDocument.dump(), "it is the record of suite-runner run, not of a sweep or explain"},
      {commandNotAName.dump(), "its settings name no command"},
      {olderRunDocument.dump(), "it names no command and holds no summary, as the record of suite-runner run"},
      {noSummary.dump(), "it names no command and holds no summary"},
      {unreadableRuns.dump(), "none of its runs names a program, runtime, team and seconds"},
  };
  for (const auto& [text, why] : cases) {
    const ReadSweep read = readSweepText(text, "x.json");
    EXPECT_FALSE(read.file) << text.substr(0, 60);
    // The path comes first and the whole error stays on one line, because the command prints it as
    // its single line of error output.
    EXPECT_EQ(read.error.rfind("x.json is not a sweep: ", 0), 0U) << read.error;
    EXPECT_NE(read.error.find(why), std::string::npos) << read.error;
    EXPECT_EQ(read.error.find('\n'), std::string::npos) << read.error;
  }
}

// The format a file gives says how it is read. The fixtures, written before
// it was recorded, read as they always have; a file of today's format that
// names no command is refused instead of being taken for an older sweep,
// and a format this runner does not know is refused.
TEST(CompareRead, TheFormatSaysHowAFileIsRead) {
  // The cases below need a fixture that truly lacks the field; if it were written again with a
  // format, they would test something else.
  const Json older = fixture("older.json");
  ASSERT_FALSE(older.contains("format"));
  Json current = fixture("current.json");
  current["format"] = resultsFormat;
  // Adding today's format to a file that has its command must change nothing: the same entries,
  // cells and seconds as without it.
  const SweepFile f = sweepOf(current, "x.json");
  const SweepFile unversioned = sweepOf(fixture("current.json"), "x.json");
  EXPECT_EQ(f.entries, unversioned.entries);
  ASSERT_EQ(f.cells.size(), unversioned.cells.size());
  for (const auto& [key, runs] : unversioned.cells) EXPECT_EQ(f.cells.at(key).seconds, runs.seconds) << cellName(key);

  // This document is readable without a format, thanks to its summary. Once it claims today's
  // format, the summary no longer stands in for the command and it is refused.
  Json noCommand = older;
  noCommand["format"] = resultsFormat;
  Json newer = current;
  newer["format"] = resultsFormat + 1;
  // The right number as a string is refused too; the reader does not convert it.
  Json formatAsText = current;
  formatAsText["format"] = std::to_string(resultsFormat);
  Json negative = current;
  negative["format"] = -1;
  const std::pair<Json, std::string> cases[] = {
      {noCommand, "its settings name no command"},
      {newer, "it is of format " + std::to_string(resultsFormat + 1) + ", and this runner reads formats up to " +
                  std::to_string(resultsFormat)},
      {formatAsText, "its format is not a whole number"},
      {negative, "its format is not a whole number"},
  };
  for (const auto& [doc, why] : cases) {
    const ReadSweep read = readSweepText(doc.dump(), "x.json");
    EXPECT_FALSE(read.file) << why;
    // The whole message is compared, unlike in the test above, so a change of wording in the
    // reader has to be made here as well.
    EXPECT_EQ(read.error, "x.json is not a sweep: " + why);
  }
}

// The reason after the colon is the system's own text for the error. A path that does not exist
// and a directory take different ways to fail, and both must end in a message and not in an empty
// sweep.
TEST(CompareRead, AFileThatCannotBeReadSaysWhy) {
  const std::string dir = temporaryDirectory();
  EXPECT_EQ(readSweepFile(dir + "/none.json").error, "cannot read " + dir + "/none.json: No such file or directory");
  EXPECT_EQ(readSweepFile(dir).error, "cannot read " + dir + ": Is a directory");
  std::filesystem::remove_all(dir);
}

// Warm-up runs, runs that did not pass and runs without the core fields are
// counted apart and left out of the cells; the others stay.
TEST(CompareRead, RunsThatDoNotCountAreLeftOut) {
  Json doc = fixture("current.json");
  // Taken before the broken runs are added: secondsIn reads fields that some of them lack, and the
  // number 7 added below is no object at all.
  const std::vector<double> kept = secondsIn(doc, "quad-lanes", 1);
  Json extra = doc["runs"][0];  // a run of quad-lanes with team 1
  ASSERT_EQ(extra["program"], "quad-lanes");
  ASSERT_EQ(extra["team"], 1);
  // Far from the roughly half a second of the real runs, so a copy that was counted by mistake
  // would show in the list of the cell's seconds.
  extra["seconds"] = 9.0;
  // Every call starts from a new copy of `extra`, so a change made for one case does not carry
  // over to the next.
  const auto with = [&](const std::function<void(Json&)>& change) {
    Json run = extra;
    change(run);
    doc["runs"].push_back(run);
  };
  with([](Json& r) { r["warmup"] = true; });
  with([](Json& r) { r["warmup"] = true; });
  with([](Json& r) { r["verdict"] = "fail"; });
  with([](Json& r) { r["verdict"] = "timeout"; });
  // A run without a verdict counts as not passed here because other runs of the file have one. In
  // a file with no verdicts at all such a run is counted, as the next test shows.
  with([](Json& r) { r.erase("verdict"); });
  with([](Json& r) { r.erase("seconds"); });
  with([](Json& r) { r["seconds"] = -1.0; });
  with([](Json& r) { r["seconds"] = "0.5"; });
  with([](Json& r) { r["team"] = 0; });
  with([](Json& r) { r["team"] = 1.5; });
  with([](Json& r) { r["program"] = ""; });
  with([](Json& r) { r.erase("runtime"); });
  doc["runs"].push_back(7);
  // A run marked as counted stays.
  with([](Json& r) {
    // warmup set to false must not be taken for a warm-up run merely because the field is there.
    r["warmup"] = false;
    r["seconds"] = 0.52;
  });
  const SweepFile f = sweepOf(doc, "x.json");
  EXPECT_TRUE(f.recordsWarmup);
  EXPECT_EQ(f.warmups, 2);
  // The three are "fail", "timeout" and the run whose verdict was erased.
  EXPECT_EQ(f.notPassed, 3);
  // The eight are: no seconds, negative seconds, seconds as text, team 0, team 1.5, an empty
  // program, no runtime, and the entry that is a bare 7.
  EXPECT_EQ(f.unreadable, 8);
  const CellRuns& cell = f.cells.at(CellKey{"quad-lanes", "gomp", 1, ""});
  std::vector<double> expected = kept;
  expected.push_back(0.52);
  EXPECT_EQ(cell.seconds, expected);
  // The runs that did not pass are also counted in their own cell. All three are copies of a run
  // of quad-lanes with team 1, so the count of the cell equals that of the file.
  EXPECT_EQ(cell.notPassed, 3);
}

// Whether verdicts are recorded is a property of the whole file. With none left, a missing verdict
// says nothing about a run, so all 20 count; a null is treated as missing.
TEST(CompareRead, WithoutAnyVerdictEveryRunCounts) {
  Json doc = fixture("older.json");
  for (Json& run : doc["runs"]) run.erase("verdict");
  doc["runs"][0]["verdict"] = nullptr;  // not a verdict either
  const SweepFile f = sweepOf(doc, "x.json");
  EXPECT_FALSE(f.recordsVerdict);
  EXPECT_EQ(f.notPassed, 0);
  int counted = 0;
  for (const auto& [key, runs] : f.cells) counted += static_cast<int>(runs.seconds.size());
  EXPECT_EQ(counted, 20);
}

TEST(CompareRead, CpuSecondsFromTheTotalOrUserPlusSystem) {
  Json doc = fixture("current.json");
  int i = 0;
  for (Json& run : doc["runs"]) {
    // Even runs get a total, odd ones only the two parts, which the reader must add: 0.125 + 0.5 =
    // 0.625. These values are exact in binary, so the check below can use ==.
    if (i++ % 2 == 0) {
      run["cpu_seconds"] = 0.25;
    } else {
      run["user_seconds"] = 0.125;
      run["system_seconds"] = 0.5;
    }
  }
  const SweepFile all = sweepOf(doc, "x.json");
  EXPECT_TRUE(all.recordsCpu);
  for (const auto& [key, runs] : all.cells) {
    ASSERT_EQ(runs.cpuSeconds.size(), runs.seconds.size());
    for (double cpu : runs.cpuSeconds) EXPECT_TRUE(cpu == 0.25 || cpu == 0.625) << cpu;
  }
  // One passing run without it: the file does not record the CPU of every run.
  doc["runs"][1].erase("system_seconds");
  // Run 1 is an odd one and has no total to fall back on. With only its user time left its CPU
  // time is unknown, and a single such run is enough for the whole file.
  EXPECT_FALSE(sweepOf(doc, "x.json").recordsCpu);
}

// ---- comparing two sweeps ----------------------------------------------------------------

TEST(Compare, TheSameRunsInAnotherOrderAreWithinNoise) {
  // The two files hold their runs in different orders, so equal results also show that cells are
  // matched by key and not by place in the file.
  const SweepFile older = sweepOf(fixture("older.json"), "older.json");
  const SweepFile current = sweepOf(fixture("current.json"), "current.json");
  const Comparison c = compareSweeps(older, current, 42);
  ASSERT_EQ(c.cells.size(), 4U);
  for (const CellComparison& x : c.cells) {
    EXPECT_EQ(x.verdict, Difference::WithinNoise) << cellName(x.key);
    EXPECT_TRUE(x.time.hasInterval);
    // An interval with 1 inside it is what "within noise" means: the runs allow for NEW being
    // faster as well as slower.
    EXPECT_LT(x.time.low, 1.0);
    EXPECT_GT(x.time.high, 1.0);
    EXPECT_NEAR(x.time.ratio, 1.0, 0.01) << cellName(x.key);
    EXPECT_EQ(x.before.runs, 5);
    EXPECT_EQ(x.after.runs, 5);
  }
  // No smallest effect is passed, so all four cells count as noise. The command applies 2% unless
  // told otherwise and calls two of the same cells no practical difference.
  EXPECT_EQ(c.count(Difference::WithinNoise), 4);
  EXPECT_TRUE(c.onlyOld.empty());
  EXPECT_TRUE(c.onlyNew.empty());
  // The older format lacks nothing the comparison needs; neither file has
  // the CPU time of its runs.
  EXPECT_EQ(c.notGiven, std::vector<std::string>{"CPU NEW/OLD: neither file records the CPU time of every run"});
  EXPECT_TRUE(c.notes.empty()) << joined(c.notes);
}

// A cell 25% slower and one twice as fast, each beyond its runs' spread of
// about 1%: the verdicts, and the order by the size of the change.
TEST(Compare, ClearChangesAreSlowerAndFasterAndComeFirst) {
  // NEW/OLD becomes 0.5, 1.25, 1.001 and, for the untouched cell, 1. Sorted by distance from 1,
  // that is the order the cells must come in, whichever direction they moved.
  const Json old = fixture("current.json");
  Json changed = old;
  scaleSeconds(changed, "quad-lanes", 2, 1.25);
  scaleSeconds(changed, "draw-ten", 1, 0.5);
  scaleSeconds(changed, "draw-ten", 2, 1.001);
  const Comparison c = compareSweeps(sweepOf(old, "OLD"), sweepOf(changed, "NEW"), 7);
  ASSERT_EQ(c.cells.size(), 4U);
  EXPECT_EQ(cellName(c.cells[0].key), "draw-ten gomp team 1");
  EXPECT_EQ(c.cells[0].verdict, Difference::Faster);
  EXPECT_NEAR(c.cells[0].time.ratio, 0.5, 1e-9);
  EXPECT_LT(c.cells[0].time.high, 1.0);
  EXPECT_EQ(cellName(c.cells[1].key), "quad-lanes gomp team 2");
  EXPECT_EQ(c.cells[1].verdict, Difference::Slower);
  EXPECT_NEAR(c.cells[1].time.ratio, 1.25, 1e-9);
  EXPECT_GT(c.cells[1].time.low, 1.0);
  EXPECT_EQ(c.cells[1].why, "");
  // The unchanged cell (ratio exactly 1) comes after the one changed by 0.1%.
  EXPECT_EQ(cellName(c.cells[2].key), "draw-ten gomp team 2");
  EXPECT_EQ(cellName(c.cells[3].key), "quad-lanes gomp team 1");
  for (int i : {2, 3}) EXPECT_EQ(c.cells[static_cast<std::size_t>(i)].verdict, Difference::WithinNoise);
  EXPECT_EQ(c.count(Difference::Slower), 1);
  EXPECT_EQ(c.count(Difference::Faster), 1);
  EXPECT_GE(c.cells[0].effect(), c.cells[1].effect());

  // The report lists the cells in that order, with the seed.
  const std::string text = comparisonText(c, sweepOf(old, "OLD"), sweepOf(changed, "NEW"));
  // The leading newline ties each search to the start of a row, and the blanks follow the widths
  // of the columns, so a change of the table's layout shows up here.
  const std::size_t first = text.find("\ndraw-ten    gomp        1");
  const std::size_t second = text.find("\nquad-lanes  gomp        2");
  const std::size_t third = text.find("\ndraw-ten    gomp        2");
  ASSERT_NE(first, std::string::npos) << text;
  EXPECT_LT(first, second) << text;
  EXPECT_LT(second, third) << text;
  EXPECT_NE(text.find("(10000 resamples, seed 7)"), std::string::npos) << text;
  // The summary has no count for "no practical difference" when no smallest effect was given; the
  // command's summary, checked further down, has one.
  EXPECT_NE(text.find("4 cells in both: 1 slower, 1 faster, 2 within noise, 0 without an interval"), std::string::npos)
      << text;
  EXPECT_NE(text.find("1.250 ["), std::string::npos) << text;
}

// The verdict can be read from the interval printed beside it: a bound
// close to 1 gets the digits that put it on its side, in the report and in
// the JSON.
TEST(Compare, TheVerdictCanBeReadFromThePrintedInterval) {
  // Comparing a file with itself gives a complete comparison whose first cell is then overwritten
  // by hand, since real runs would hardly yield a bound this close to 1.
  const SweepFile file = sweepOf(fixture("current.json"), "OLD");
  Comparison c = compareSweeps(file, file, 7);
  ASSERT_FALSE(c.cells.empty());
  CellComparison& x = c.cells.front();
  x.time.ratio = 0.97;
  x.time.low = 0.95;
  // With three decimals this bound would print as 1.000, and the interval would seem to reach 1
  // although the verdict is "faster". The report has to add digits until the bound reads as below
  // 1.
  x.time.high = 0.99996;
  // The verdict is derived again from the edited interval; the one from compareSweeps belongs to
  // the old numbers. For seconds lower is better, so an interval wholly below 1 means faster.
  x.verdict = differenceOf(x.time, Better::Lower);
  ASSERT_EQ(x.verdict, Difference::Faster);
  const std::string text = comparisonText(c, file, file);
  EXPECT_NE(text.find("0.970 [0.950, 0.99996]  ~1.000  faster"), std::string::npos) << text;  // p of the runs between
  const Json doc = Json::parse(comparisonJson(c, file, file));
  EXPECT_DOUBLE_EQ(doc["cells"][0]["high"].get<double>(), 0.99996) << doc["cells"][0];
}

// The intervals come from random resampling, so they repeat only if everything random is drawn
// from the seed. The bounds are compared exactly on purpose: a near match would hide a second
// source of randomness.
TEST(Compare, TheSameSeedGivesTheSameIntervals) {
  const Json old = fixture("older.json");
  Json changed = fixture("current.json");
  scaleSeconds(changed, "quad-lanes", 1, 1.01);
  const SweepFile a = sweepOf(old, "OLD");
  const SweepFile b = sweepOf(changed, "NEW");
  const Comparison first = compareSweeps(a, b, 123456789);
  const Comparison again = compareSweeps(a, b, 123456789);
  ASSERT_EQ(first.cells.size(), again.cells.size());
  for (std::size_t i = 0; i < first.cells.size(); ++i) {
    EXPECT_EQ(first.cells[i].key, again.cells[i].key);
    EXPECT_EQ(first.cells[i].time.low, again.cells[i].time.low);
    EXPECT_EQ(first.cells[i].time.high, again.cells[i].time.high);
    EXPECT_EQ(first.cells[i].time.seed, 123456789U);
  }
  EXPECT_EQ(comparisonText(first, a, b), comparisonText(again, a, b));
  const Json document = Json::parse(comparisonJson(first, a, b));
  // Read as an unsigned 64-bit number, because a seed may be as large as 18446744073709551615 and
  // would not fit a signed type.
  EXPECT_EQ(document["seed"].get<std::uint64_t>(), 123456789U);
  EXPECT_EQ(document["resamples"], 10000);
}

// Without a difference the comparison says what kept it from telling one.
TEST(Compare, WhyNoDifferenceIsTold) {
  const Json old = fixture("current.json");

  Json fewRuns = old;  // quad-lanes team 1 keeps two of its five runs
  Json& runs = fewRuns["runs"];
  int seen = 0;
  // erase() returns the next entry, so the iterator moves on only when nothing was erased.
  // `++seen` stands last in the condition and therefore counts runs of this cell alone: the first
  // two stay, the third to fifth go.
  for (auto it = runs.begin(); it != runs.end();) {
    if ((*it)["program"] == "quad-lanes" && (*it)["team"] == 1 && ++seen > 2) it = runs.erase(it);
    else ++it;
  }
  Comparison c = compareSweeps(sweepOf(old, "OLD"), sweepOf(fewRuns, "NEW"), 1);
  const CellComparison* cell = cellIn(c, "quad-lanes", 1);
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->verdict, Difference::NoInterval);
  EXPECT_FALSE(cell->time.hasInterval);
  // Two runs are too few for an interval, yet the ratio is still reported.
  EXPECT_GT(cell->time.ratio, 0.0);
  EXPECT_EQ(cell->why, "NEW has 2 runs; an interval needs 3");
  EXPECT_EQ(c.count(Difference::NoInterval), 1);

  Json failed = old;  // every run of draw-ten with team 2 failed its check
  // A cell whose runs all failed still belongs to NEW. It is compared with zero runs and says why,
  // instead of being listed as found only in OLD.
  forRuns(failed, "draw-ten", 2, [](Json& r) { r["verdict"] = "fail"; });
  c = compareSweeps(sweepOf(old, "OLD"), sweepOf(failed, "NEW"), 1);
  cell = cellIn(c, "draw-ten", 2);
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->verdict, Difference::NoInterval);
  EXPECT_EQ(cell->after.runs, 0);
  EXPECT_EQ(cell->why, "NEW has no passing run of it");
  EXPECT_TRUE(holds(c.notes, "NEW: 5 runs that did not pass are not counted")) << joined(c.notes);

  Json oneCore = old;  // a machine of one core: the team of 2 took turns
  // Set in both files, as `noisy` is copied from this one, so the core count is no difference
  // between them and only shows that a team of 2 outnumbers the cores.
  oneCore["machine"]["cores"] = 1;
  Json noisy = oneCore;
  // One factor for each of the cell's five runs; a sixth run would read past the end. The middle
  // factor is 1.0, so the cell's level hardly moves while its runs spread from 0.8 to 1.3 times,
  // too wide to tell a difference.
  const double factors[] = {0.8, 1.3, 1.0, 1.15, 0.9};
  int i = 0;
  forRuns(noisy, "quad-lanes", 2, [&](Json& r) { r["seconds"] = r["seconds"].get<double>() * factors[i++]; });
  c = compareSweeps(sweepOf(oneCore, "OLD"), sweepOf(noisy, "NEW"), 1);
  cell = cellIn(c, "quad-lanes", 2);
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->verdict, Difference::WithinNoise);
  EXPECT_NE(cell->why.find("the team of 2 shares 1 core, so its threads take turns"), std::string::npos) << cell->why;
  EXPECT_NE(cell->why.find("NEW's runs vary by"), std::string::npos) << cell->why;
  // A team of one takes no turns.
  EXPECT_EQ(cellIn(c, "quad-lanes", 1)->why.find("shares"), std::string::npos);
}

// What a file does not record is named once, as what cannot be given.
TEST(Compare, FiguresTheFilesCannotGiveAreNamed) {
  const Json older = fixture("older.json");
  Json withCpu = fixture("current.json");
  // CPU time at twice the seconds in every run. The second copy raises it by half for one cell and
  // leaves the seconds alone, so the ratio of CPU time has to come from its own figures.
  for (Json& run : withCpu["runs"]) run["cpu_seconds"] = run["seconds"].get<double>() * 2.0;
  Json withCpuToo = withCpu;
  forRuns(withCpuToo, "quad-lanes", 2, [](Json& r) { r["cpu_seconds"] = r["cpu_seconds"].get<double>() * 1.5; });

  // The older file has no CPU times: the ratio of CPU cannot be given.
  Comparison c = compareSweeps(sweepOf(older, "OLD"), sweepOf(withCpu, "NEW"), 1);
  EXPECT_EQ(c.notGiven, std::vector<std::string>{"CPU NEW/OLD: OLD does not record the CPU time of every run"});
  for (const CellComparison& x : c.cells) EXPECT_FALSE(x.cpuRatio) << cellName(x.key);
  std::string text = comparisonText(c, sweepOf(older, "OLD"), sweepOf(withCpu, "NEW"));
  // The newline after the name picks out the column heading, which ends its line. The "not given"
  // line holds the same words followed by a colon and must not match.
  EXPECT_EQ(text.find("CPU NEW/OLD\n"), std::string::npos) << text;
  EXPECT_NE(text.find("not given: CPU NEW/OLD: OLD does not record the CPU time of every run\n"), std::string::npos);

  // Both have them: the ratio of the median CPU times, in its own column.
  c = compareSweeps(sweepOf(withCpu, "OLD"), sweepOf(withCpuToo, "NEW"), 1);
  EXPECT_TRUE(c.notGiven.empty()) << joined(c.notGiven);
  // The ratio is optional, and an empty optional must not be dereferenced, so the test stops here
  // if it is missing.
  ASSERT_TRUE(cellIn(c, "quad-lanes", 2)->cpuRatio);
  EXPECT_NEAR(*cellIn(c, "quad-lanes", 2)->cpuRatio, 1.5, 1e-12);
  EXPECT_NEAR(*cellIn(c, "quad-lanes", 1)->cpuRatio, 1.0, 1e-12);
  text = comparisonText(c, sweepOf(withCpu, "OLD"), sweepOf(withCpuToo, "NEW"));
  EXPECT_NE(text.find("CPU NEW/OLD\n"), std::string::npos) << text;

  // No core count, no verdicts.
  Json bare = older;
  // Without the machine the reader has no core count, and without verdicts it counts every run.
  // The comparison still works, and both gaps have to be named.
  bare.erase("machine");
  for (Json& run : bare["runs"]) run.erase("verdict");
  c = compareSweeps(sweepOf(bare, "OLD"), sweepOf(older, "NEW"), 1);
  EXPECT_TRUE(holds(c.notGiven, "whether a team outnumbered the cores: OLD records no core count")) << joined(c.notGiven);
  EXPECT_TRUE(holds(c.notGiven, "which runs passed their check: OLD records no verdicts, so all its runs count"))
      << joined(c.notGiven);
  EXPECT_EQ(c.count(Difference::WithinNoise), 4);
  text = comparisonText(c, sweepOf(bare, "OLD"), sweepOf(older, "NEW"));
  // The first OLD is the report's label for the file, the second the path, which this test has
  // also set to "OLD".
  EXPECT_NE(text.find("OLD  OLD: sweep started 2026-12-31T11:02:17Z, 20 passing runs in 4 cells; CPU not recorded "
                      "(cores not recorded)\n"),
            std::string::npos)
      << text;

  // Warm-up runs marked in one file only.
  Json warmed = fixture("current.json");
  Json warmup = warmed["runs"][0];
  warmup["warmup"] = true;
  // About six times a normal run: counted by mistake, it would widen the interval and spoil the
  // totals checked below.
  warmup["seconds"] = 3.0;
  warmed["runs"].push_back(warmup);
  c = compareSweeps(sweepOf(older, "OLD"), sweepOf(warmed, "NEW"), 1);
  EXPECT_TRUE(holds(c.notes, "OLD marks no warm-up runs, so all its passing runs count; NEW leaves out 1 run of warm-up"))
      << joined(c.notes);
  EXPECT_EQ(cellIn(c, "quad-lanes", 1)->verdict, Difference::WithinNoise);
  text = comparisonText(c, sweepOf(older, "OLD"), sweepOf(warmed, "NEW"));
  EXPECT_NE(text.find("20 passing runs in 4 cells, 1 run of warm-up not counted;"), std::string::npos) << text;
}

TEST(Compare, CellsOfOneFileAndOtherMachinesOrBuildsAreNoted) {
  const Json old = fixture("current.json");
  Json other = old;
  // The runtime is part of a cell's key, so these runs leave the gomp cells and form llvm cells
  // that OLD does not have. Two cells remain in common and two are left over on each side.
  forRuns(other, "draw-ten", 1, [](Json& r) { r["runtime"] = "llvm"; });
  forRuns(other, "draw-ten", 2, [](Json& r) { r["runtime"] = "llvm"; });
  forRuns(other, "quad-lanes", 2, [](Json& r) { r["compiler"] = "GNU 13.2.0"; });
  // quad-lanes is the only program still on gomp by now, so its runs all name one compiler, and
  // the note can set one build against the other.
  for (Json& run : other["runs"])
    if (run["runtime"] == "gomp") run["compiler"] = "GNU 13.2.0";
  other["machine"]["cpu_model"] = "Intel Xeon";
  other["complete"] = false;
  const Comparison c = compareSweeps(sweepOf(old, "OLD"), sweepOf(other, "NEW"), 1);
  EXPECT_EQ(c.cells.size(), 2U);
  ASSERT_EQ(c.onlyOld.size(), 2U);
  ASSERT_EQ(c.onlyNew.size(), 2U);
  const std::string notes = joined(c.notes);
  // Cells that differ only in their team share one line, which lists the teams.
  EXPECT_TRUE(holds(c.notes, "only in OLD: draw-ten gomp teams 1, 2")) << notes;
  EXPECT_TRUE(holds(c.notes, "only in NEW: draw-ten llvm teams 1, 2")) << notes;
  EXPECT_TRUE(holds(c.notes, "the sweeps ran on different CPUs (OLD: AMD EPYC; NEW: Intel Xeon)")) << notes;
  EXPECT_TRUE(holds(c.notes, "gomp: built by GNU 12.2.0 in OLD and by GNU 13.2.0 in NEW")) << notes;
  EXPECT_TRUE(holds(c.notes, "NEW was stopped before its end")) << notes;
}

// ---- the command -----------------------------------------------------------------------------

namespace {

// Runs the real program in a process of its own, so these tests see what a user sees: the exit
// status, the output and the error output apart from each other.
ProgramRun compare(const std::vector<std::string>& args) {
  std::vector<std::string> all = {"compare"};
  all.insert(all.end(), args.begin(), args.end());
  return runProgram("suite-runner", {}, StdoutMode::Capture, all);
}

// The stream is a temporary that is closed at the end of its statement, so the whole text is on
// disk before the path is handed to another process. The text need not be JSON.
std::string writeJson(const std::string& dir, const std::string& name, const std::string& text) {
  std::string path = dir + "/" + name;
  std::ofstream(path) << text;
  return path;
}

}  // namespace

TEST(CompareCommand, EndsWith0WhenNothingIsSlowerAnd1WhenACellIs) {
  const std::string dir = temporaryDirectory();
  const std::string older = fixtures + "/older.json";
  const std::string current = fixtures + "/current.json";
  // The seed is fixed because the counts checked below depend on how far each interval reaches,
  // and that shifts a little with the resampling.
  ProgramRun run = compare({older, current, "--seed", "5"});
  EXPECT_EQ(run.exitStatus, 0) << run.out << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_NE(run.out.find("4 cells in both: 0 slower, 0 faster, 2 no practical difference, 2 within noise"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("seed 5)"), std::string::npos) << run.out;

  Json slower = fixture("current.json");
  scaleSeconds(slower, "quad-lanes", 1, 1.2);
  const std::string slowerPath = writeJson(dir, "slower.json", slower.dump());
  // No seed is given here, so the intervals differ from one call to the next. A slowdown of 20%
  // against a spread of about 1% is clear with any of them.
  run = compare({current, slowerPath});
  EXPECT_EQ(run.exitStatus, 1) << run.out << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_NE(run.out.find("1 slower"), std::string::npos) << run.out;
  // The first row is the slower cell; a fresh seed is printed.
  const std::vector<std::string> lines = linesOf(run.out);
  // The rule of dashes ends the table's heading, so the line after it is the first cell. The two
  // assertions that follow keep the iterator from being read at or past the end.
  const auto dashes = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("---", 0) == 0; });
  ASSERT_NE(dashes, lines.end()) << run.out;
  ASSERT_NE(dashes + 1, lines.end());
  EXPECT_EQ((dashes + 1)->rfind("quad-lanes  gomp        1", 0), 0U) << run.out;
  EXPECT_NE((dashes + 1)->find("slower"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("resamples, seed "), std::string::npos);

  // Faster is not a failure; the other way round it is.
  run = compare({slowerPath, current});
  // Only a slower cell makes the status 1; the same two files the other way round give a faster
  // one and end with 0.
  EXPECT_EQ(run.exitStatus, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("1 faster"), std::string::npos) << run.out;

  // The same as one JSON document, with the seed.
  run = compare({current, slowerPath, "--json", "--seed=99"});
  // The status is the same with --json, and --seed=99 must work like the form with a blank.
  EXPECT_EQ(run.exitStatus, 1) << run.err;
  const Json document = Json::parse(run.out);
  EXPECT_EQ(document["seed"], 99);
  EXPECT_EQ(document["slower"], 1);
  ASSERT_EQ(document["cells"].size(), 4U);
  EXPECT_EQ(document["cells"][0]["program"], "quad-lanes");
  EXPECT_EQ(document["cells"][0]["verdict"], "slower");
  EXPECT_NEAR(document["cells"][0]["ratio"].get<double>(), 1.2, 1e-4);
  EXPECT_GT(document["cells"][0]["low"].get<double>(), 1.0);
  EXPECT_EQ(document["old"]["path"], current);
  std::filesystem::remove_all(dir);
}

// Status 2 is kept apart from 1, so a script can tell a comparison that could not be made from one
// that found a slower cell.
TEST(CompareCommand, BadInputEndsWith2AndOneLine) {
  const std::string dir = temporaryDirectory();
  const std::string current = fixtures + "/current.json";
  Json llvmOnly = fixture("current.json");
  // The files hold the same programs and teams, but the runtime differs in every key, so no cell
  // is left to compare.
  for (Json& run : llvmOnly["runs"]) run["runtime"] = "llvm";
  Json runDocument = fixture("current.json");
  runDocument["settings"]["command"] = "run";
  const std::string llvmPath = writeJson(dir, "llvm.json", llvmOnly.dump());
  const std::string runPath = writeJson(dir, "run.json", runDocument.dump());
  const std::string textPath = writeJson(dir, "sweep.csv", "program,family\n");
  struct Case {
    std::vector<std::string> args;
    std::string line;
  };
  // Each line is the start of what must be printed, so a long message may be cut where its end
  // does not matter. The second large seed is 2 to the power of 64, one more than the largest
  // allowed.
  const Case cases[] = {
      {{current}, "suite-runner: compare takes two sweep files, OLD.json NEW.json; 1 given (see suite-runner --help)"},
      {{}, "suite-runner: compare takes two sweep files, OLD.json NEW.json; none is given (see suite-runner --help)"},
      {{current, current, current}, "suite-runner: compare takes two sweep files, OLD.json NEW.json; 3 given"},
      {{current, current, "--seed", "-1"}, "suite-runner: --seed wants a whole number from 0 to 18446744073709551615, not '-1'"},
      {{current, current, "--seed", "18446744073709551616"}, "suite-runner: --seed wants a whole number"},
      {{current, current, "--repeats", "3"}, "suite-runner: unknown option '--repeats' for compare"},
      {{current, dir + "/none.json"}, "suite-runner: cannot read " + dir + "/none.json: No such file or directory"},
      {{dir, current}, "suite-runner: cannot read " + dir + ": Is a directory"},
      {{textPath, current}, "suite-runner: " + textPath + " is not a sweep: it is not JSON (an error at byte"},
      {{current, runPath}, "suite-runner: " + runPath + " is not a sweep: it is the record of suite-runner run, not of a sweep"},
      {{current, llvmPath},
       "suite-runner: " + current + " and " + llvmPath + " share no cell (program, runtime and team) with a counted run"},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& a : c.args) shown += " " + a;
    const ProgramRun run = compare(c.args);
    EXPECT_EQ(run.exitStatus, 2) << shown << "\n" << run.out << run.err;
    // Nothing may reach the normal output, or a reader of --json could take half a document for a
    // result.
    EXPECT_EQ(run.out, "") << shown;
    EXPECT_EQ(linesOf(run.err).size(), 1U) << shown << "\n" << run.err;
    EXPECT_EQ(run.err.rfind(c.line, 0), 0U) << shown << "\n" << run.err;
  }
  std::filesystem::remove_all(dir);
}

// ---- the smallest effect, the rank test, the geometric mean, explain files -----------------

namespace {

// Every run of the cell at `seconds` times (1 + i / 1000) for its i-th run:
// a spread of a few tenths of a percent.
void tightCell(Json& doc, const std::string& program, int team, double seconds) {
  // `i` starts at 0 on each call and advances only on runs of the cell. With `seconds` 1.0 five
  // runs become 1.000, 1.001, 1.002, 1.003 and 1.004.
  int i = 0;
  forRuns(doc, program, team, [&](Json& run) { run["seconds"] = seconds * (1.0 + 0.001 * i++); });
}

}  // namespace

TEST(CompareEffect, ASmallSlowdownIsNoPracticalDifferenceWithinTheBandAndSlowerWithout) {
  Json before = fixture("current.json");
  tightCell(before, "quad-lanes", 1, 1.0);
  Json after = before;
  // The old runs span 1.000 to 1.004 and the new ones 1.010 to about 1.014. Any new run over any
  // old one lies between 1.010/1.004, about 1.006, and 1.014: beyond a band of 0.5%, inside one of
  // 2% or 5%. That is why the verdict turns between these two rows.
  scaleSeconds(after, "quad-lanes", 1, 1.01);
  const SweepFile older = sweepOf(before, "old.json");
  const SweepFile newer = sweepOf(after, "new.json");
  const struct {
    double percent;
    Difference verdict;
  } cases[] = {{0.0, Difference::Slower}, {0.5, Difference::Slower}, {2.0, Difference::NoPracticalDifference},
               {5.0, Difference::NoPracticalDifference}};
  for (const auto& c : cases) {
    // The seed is the same for each band, so the interval is too, and only the verdict can change.
    const Comparison comparison = compareSweeps(older, newer, 11, defaultResamples, c.percent);
    const CellComparison* cell = cellIn(comparison, "quad-lanes", 1);
    ASSERT_NE(cell, nullptr);
    ASSERT_TRUE(cell->time.hasInterval);
    EXPECT_GT(cell->time.low, 1.0) << c.percent;  // slower beyond the noise at every band
    EXPECT_EQ(cell->verdict, c.verdict) << c.percent << "%: " << cell->time.low << ".." << cell->time.high;
  }
  // The same runs, the other way round: faster only without the band.
  EXPECT_EQ(cellIn(compareSweeps(newer, older, 11, defaultResamples, 0.0), "quad-lanes", 1)->verdict, Difference::Faster);
  EXPECT_EQ(cellIn(compareSweeps(newer, older, 11, defaultResamples, 2.0), "quad-lanes", 1)->verdict,
            Difference::NoPracticalDifference);
}

TEST(CompareEffect, EveryCellCarriesItsRankTest) {
  Json before = fixture("current.json");
  Json after = fixture("current.json");
  scaleSeconds(after, "quad-lanes", 1, 1.2);
  const Comparison c = compareSweeps(sweepOf(before, "old.json"), sweepOf(after, "new.json"), 3);
  for (const CellComparison& x : c.cells) {
    // The expected test is worked out from the document's own seconds, so the comparison must have
    // handed over just the runs of that cell.
    const RankTest expected = mannWhitney(secondsIn(after, x.key.program, x.key.team), secondsIn(before, x.key.program, x.key.team));
    ASSERT_TRUE(x.test.valid) << cellName(x.key);
    EXPECT_EQ(x.test.p, expected.p) << cellName(x.key);
    EXPECT_EQ(x.test.exact, expected.exact);
  }
  // Five runs each, wholly apart: the smallest p two samples of five allow.
  EXPECT_NEAR(cellIn(c, "quad-lanes", 1)->test.p, 2.0 / 252.0, 1e-12);
  // The same runs: no evidence of a difference.
  EXPECT_DOUBLE_EQ(cellIn(c, "draw-ten", 1)->test.p, 1.0);
}

TEST(CompareEffect, TheGeometricMeanOfTheCommonCells) {
  Json before = fixture("current.json");
  Json after = fixture("current.json");
  scaleSeconds(after, "quad-lanes", 1, 1.2);
  const Comparison c = compareSweeps(sweepOf(before, "old.json"), sweepOf(after, "new.json"), 3, defaultResamples, 2.0);
  ASSERT_EQ(c.geometricMeanCells, 4);
  // Three cells unchanged and one 20% slower.
  EXPECT_NEAR(c.geometricMean.ratio, std::pow(1.2, 0.25), 1e-9);
  ASSERT_TRUE(c.geometricMean.hasInterval);
  EXPECT_LE(c.geometricMean.low, c.geometricMean.ratio);
  EXPECT_GE(c.geometricMean.high, c.geometricMean.ratio);
  const std::string text = comparisonText(c, sweepOf(before, "old.json"), sweepOf(after, "new.json"));
  EXPECT_NE(text.find("geometric mean NEW/OLD over 4 cells: 1.047 ["), std::string::npos) << text;
  const Json doc = Json::parse(comparisonJson(c, sweepOf(before, "old.json"), sweepOf(after, "new.json")));
  EXPECT_EQ(doc["geometric_mean"]["cells"], 4);
  EXPECT_NEAR(doc["geometric_mean"]["ratio"].get<double>(), 1.0466, 1e-4);
  EXPECT_EQ(doc["min_effect_percent"], 2.0);
  EXPECT_FALSE(doc["cells"][0]["p_value"].is_null());
}

TEST(CompareCommand, TwoExplainFilesCompareAsSweepsDo) {
  const std::string dir = temporaryDirectory();
  Json before = fixture("current.json");
  // Only the command in the settings is changed. The reader takes the record of an explain as it
  // takes a sweep's, while that of a plain run is refused.
  before["settings"]["command"] = "explain";
  Json after = before;
  scaleSeconds(after, "quad-lanes", 2, 1.25);
  const std::string oldPath = writeJson(dir, "old-explain.json", before.dump());
  const std::string newPath = writeJson(dir, "new-explain.json", after.dump());
  const ProgramRun run = compare({oldPath, newPath, "--seed", "4"});
  EXPECT_EQ(run.exitStatus, 1) << run.out << run.err;
  EXPECT_NE(run.out.find("OLD  " + oldPath + ": explain started"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("1 slower"), std::string::npos) << run.out;
  // A sweep against an explain: the cells compare, with a note.
  const ProgramRun mixed = compare({fixtures + "/current.json", oldPath, "--seed", "4"});
  EXPECT_EQ(mixed.exitStatus, 0) << mixed.out << mixed.err;
  EXPECT_NE(mixed.out.find("note: OLD is the record of sweep and NEW of explain"), std::string::npos) << mixed.out;
  std::filesystem::remove_all(dir);
}

TEST(CompareCommand, ASlowerCellWithinTheEffectDoesNotFail) {
  const std::string dir = temporaryDirectory();
  Json before = fixture("current.json");
  tightCell(before, "quad-lanes", 1, 1.0);
  Json after = before;
  // The slowdown of 1% lies wholly between about 1.006 and 1.014, as worked out for the same
  // numbers above. It is real but inside the command's usual band of 2%, so the status stays 0.
  scaleSeconds(after, "quad-lanes", 1, 1.01);
  const std::string oldPath = writeJson(dir, "old.json", before.dump());
  const std::string newPath = writeJson(dir, "new.json", after.dump());
  ProgramRun run = compare({oldPath, newPath, "--seed", "4"});
  EXPECT_EQ(run.exitStatus, 0) << run.out << run.err;
  // quad-lanes team 2 is unchanged and tight: within the band too.
  EXPECT_NE(run.out.find("0 slower, 0 faster, 2 no practical difference"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("no practical difference: the whole interval within 2% of 1 (--min-effect)"), std::string::npos)
      << run.out;
  // The same files and seed with the band switched off: now the same interval, wholly above 1,
  // counts as slower and the status becomes 1.
  run = compare({oldPath, newPath, "--seed", "4", "--min-effect", "0"});
  EXPECT_EQ(run.exitStatus, 1) << run.out << run.err;
  EXPECT_NE(run.out.find("1 slower"), std::string::npos) << run.out;
  run = compare({oldPath, newPath, "--min-effect", "-1"});
  // An effect out of range is bad input, so it ends with 2 like the other mistakes on the command
  // line.
  EXPECT_EQ(run.exitStatus, 2);
  EXPECT_NE(run.err.find("--min-effect wants a percentage from 0 to 100, not '-1'"), std::string::npos) << run.err;
  std::filesystem::remove_all(dir);
}
