// The user's own variant of a program (--variant FILE --of PROGRAM), from
// the command line to the verdict: built with the build's compiler and
// flags into the build folder, run beside its program, judged against that
// program's expected output, timed against it in explain; and the ways it
// can go wrong.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "pinned_reports.hpp"
#include "program_runner.hpp"
#include "tested_runtime.hpp"

namespace {

namespace fs = std::filesystem;

// SUITE_BIN_DIR and SUITE_SOURCE_DIR are macros that must expand to string literals when this test
// is compiled. The strings here are initialised from top to bottom, so sourceDir has to stay above
// example and fixtures, which are built from it.
const std::string binDir = SUITE_BIN_DIR;
const std::string sourceDir = SUITE_SOURCE_DIR;
const std::string example = sourceDir + "/examples/padded_rows_tally.cpp";
const std::string fixtures = sourceDir + "/tests/variants";

// The settings are environment assignments such as OMP_NUM_THREADS=2. The build folder is appended
// after the caller's arguments, so a case can begin with its subcommand and need not repeat the
// folder.
ProgramRun runner(const std::vector<std::string>& args, const std::vector<std::string>& settings = {}) {
  std::vector<std::string> all = args;
  all.insert(all.end(), {"--bin-dir", binDir});
  return runProgram("suite-runner", settings, StdoutMode::Capture, all);
}

// The table line of a program.
std::string tableLine(const std::string& out, const std::string& program) {
  // The space after the name keeps tally-private-seed from matching the row of
  // tally-private-seed-padded, and the double space picks a row padded into columns rather than a
  // sentence that starts with the name. The first match wins.
  for (const std::string& line : linesOf(out))
    if (line.rfind(program + " ", 0) == 0 && line.find("  ") != std::string::npos) return line;
  // With no such row the empty string makes a later find or ends_with for a verdict fail, so a
  // lost row is not mistaken for a pass.
  return "";
}

// The stream is a temporary, closed at the end of the statement, so the text is written out before
// the runner opens the file.
void writeSource(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// The folders under a build's variants/ holding a program named `name`.
std::vector<fs::path> builtFolders(const std::string& bin, const std::string& name) {
  // With the error code passed in, a build that has no variants folder yet gives an empty list
  // instead of an exception. The order of the folders is whatever the file system returns.
  std::vector<fs::path> folders;
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(bin + "/variants", ec))
    if (fs::exists(e.path() / name)) folders.push_back(e.path());
  return folders;
}

// The second runtime is used only when the tests themselves run under libgomp. Both the variant
// build's settings file and a built program must be there; otherwise the explain test covers one
// runtime.
bool clangBuildThere() {
  return testedRuntime == OpenMpRuntime::Gomp && access((clangBinDir() + "/suite-variant.txt").c_str(), R_OK) == 0 &&
         access((clangBinDir() + "/tally-private-seed").c_str(), X_OK) == 0;
}

TEST(Variant, TheExampleIsBuiltRunAndJudgedForTheTeamItRanWith) {
  // The fixed team of 8, and the 3 a thread limit leaves it: each judged
  // against tally-private-seed's report for that team. LLVM's runtime warns
  // when the thread limit cuts the team of 8 (libgomp says nothing), and the
  // verdict names that warning.
  const struct {
    std::vector<std::string> settings;
    // The team that really runs, which is not always the setting: OMP_NUM_THREADS=2 still gives 8,
    // while a thread limit of 3 gives 3.
    int team;
  } cases[] = {{{"OMP_NUM_THREADS=2"}, 8}, {{"OMP_THREAD_LIMIT=3"}, 3}};
  for (const auto& c : cases) {
    const ProgramRun run = runner({"run", "--variant", example, "--of", "tally-private-seed", "--wide"}, c.settings);
    ASSERT_EQ(run.exitStatus, 0) << run.out << run.err;
    // True for one combination alone, LLVM with the team cut to 3. The program and its variant run
    // under the same limit, so the same verdict is expected of both rows below.
    const bool warned = testedRuntime == OpenMpRuntime::Llvm && c.team < 8;
    const std::string verdict =
        warned ? "pass (exact; runtime warning: Cannot form a team with 8 threads, using 3 instead)" : "pass (exact)";
    const std::string mine = tableLine(run.out, "padded_rows_tally");
    EXPECT_NE(mine.find("your variant of tally-private-seed"), std::string::npos) << run.out;
    // The spaces around the number make it match a whole column, so a team of 8 is not found
    // inside 18 or 0.83.
    EXPECT_NE(mine.find(" " + std::to_string(c.team) + " "), std::string::npos) << mine;
    EXPECT_TRUE(mine.ends_with(verdict)) << mine;
    EXPECT_TRUE(tableLine(run.out, "tally-private-seed").ends_with(verdict)) << run.out;
    EXPECT_NE(run.out.find("the program and 1 variant print what they should"), std::string::npos) << run.out;
    // Without --quiet the variant's output follows under a heading of its own. The pinned faces
    // are looked for at the full team alone.
    if (c.team == 8) {
      EXPECT_NE(run.out.find("== padded_rows_tally (team 8, "), std::string::npos) << run.out;
      EXPECT_NE(run.out.find(pinned::privateSeedFaces), std::string::npos);
    }
  }
  // Built into the build folder, nothing of the source copied beside it.
  const std::vector<fs::path> folders = builtFolders(binDir, "padded_rows_tally");
  // An empty list would let the loop below pass without looking at anything.
  ASSERT_FALSE(folders.empty());
  for (const fs::path& folder : folders)
    for (const fs::directory_entry& e : fs::directory_iterator(folder))
      EXPECT_NE(e.path().extension(), ".cpp") << e.path();
}

// Status 1 means that a program ran and was judged wrong; a request or a file that cannot be used
// ends with 2 instead.
TEST(Variant, AWrongResultFailsItsCheckWithItsTimeShown) {
  const ProgramRun run = runner({"run", "--quiet", "--variant", fixtures + "/wrong_faces.cpp", "--of", "tally-private-seed"});
  EXPECT_EQ(run.exitStatus, 1) << run.out << run.err;
  const std::string line = tableLine(run.out, "wrong_faces");
  EXPECT_NE(line.find("FAIL"), std::string::npos) << run.out;
  EXPECT_NE(line.find(" 8 "), std::string::npos) << line;
  EXPECT_NE(line.find("0."), std::string::npos) << line;  // its time
  // Both counts lie near 10,000,000, a sixth of the 60,000,000 rolls, and differ by 5,024. The
  // fixture is thus wrong in a way that looks plausible, and the exact comparison has to catch it.
  EXPECT_NE(run.out.find("wrong_faces: line 1: expected '0 10002264', got '0 10007288'"), std::string::npos) << run.out;
  EXPECT_NE(tableLine(run.out, "tally-private-seed").find("pass (exact)"), std::string::npos) << run.out;
}

TEST(Variant, AFileThatDoesNotCompileGivesOneLineNamingItsFirstErrorAndTheLog) {
  const ProgramRun run = runner({"run", "--variant", fixtures + "/does_not_compile.cpp", "--of", "tally-private-seed"});
  EXPECT_EQ(run.exitStatus, 2);
  // Nothing on standard output shows that the compile comes first: the program it is a variant of
  // gets no table row either.
  EXPECT_EQ(run.out, "");
  ASSERT_EQ(linesOf(run.err).size(), 1u) << run.err;
  EXPECT_EQ(run.err.rfind("suite-runner: variant " + fixtures + "/does_not_compile.cpp does not compile (", 0), 0u) << run.err;
  // The 5 is the line of the error in the fixture, so an edit that moves that line must change
  // this figure too.
  EXPECT_NE(run.err.find("does_not_compile.cpp:5:"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("error:"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("tallies"), std::string::npos) << run.err;
  const std::string marker = "(the whole log: ";
  const std::size_t at = run.err.find(marker);
  ASSERT_NE(at, std::string::npos) << run.err;
  // The path runs from the end of the marker to just before the closing parenthesis and the
  // newline, hence the 2. For a message of 200 characters with the 16-character marker at 120, it
  // starts at 136 and is 62 long.
  const std::string log = run.err.substr(at + marker.size(), run.err.size() - at - marker.size() - 2);
  const std::string text = readFile(log);
  EXPECT_NE(text.find("-ffp-contract=off"), std::string::npos) << text;  // the command, with the build's flags
  EXPECT_NE(text.find("tallies"), std::string::npos) << text;
}

TEST(Variant, StandardErrorACrashAndAHangAreJudgedAsTheProgramsAre) {
  const std::string dir = temporaryDirectory();
  writeSource(dir + "/speaks.cpp", "#include <cstdio>\nint main() { std::fputs(\"a word\\n\", stderr); return 0; }\n");
  writeSource(dir + "/crashes.cpp", "#include <cstdlib>\nint main() { std::abort(); }\n");
  // pause() sleeps until a signal comes, so the program uses no processor time and ends only when
  // the runner kills it.
  writeSource(dir + "/hangs.cpp", "#include <unistd.h>\nint main() { for (;;) pause(); }\n");
  const struct {
    const char* name;
    const char* verdict;
    const char* detail;
  } cases[] = {{"speaks", "FAIL", "speaks: wrote to standard error: a word"},
               {"crashes", "FAIL", "crashes: ended by signal 6"},
               {"hangs", "TIMEOUT", "hangs: killed at the time limit"}};
  for (const auto& c : cases) {
    // The short limit holds for draw-ten as well, which must finish within it to pass. Its row is
    // checked beside each failing variant, to show that one failure does not spoil the other
    // verdict.
    const ProgramRun run = runner({"run", "--quiet", "--timeout", "1", "--variant", dir + "/" + c.name + ".cpp", "--of", "draw-ten"});
    EXPECT_EQ(run.exitStatus, 1) << run.out << run.err;
    EXPECT_NE(tableLine(run.out, c.name).find(c.verdict), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(c.detail), std::string::npos) << run.out;
    EXPECT_NE(tableLine(run.out, "draw-ten").find("pass"), std::string::npos) << run.out;
  }
  fs::remove_all(dir);
}

TEST(Variant, TheBuildIsKeyedByTheFilesContent) {
  const std::string dir = temporaryDirectory();
  const std::string mine = dir + "/my_tally.cpp";
  // A copy under another name gives this test folders of its own, apart from those of
  // padded_rows_tally that other tests build and look for.
  fs::copy_file(example, mine);
  const std::vector<std::string> args = {"run", "--quiet", "--variant", mine, "--of", "tally-private-seed"};
  ASSERT_EQ(runner(args).exitStatus, 0);
  std::vector<fs::path> first = builtFolders(binDir, "my_tally");
  // Exactly one folder holds only if no my_tally of other content was left behind, which is why
  // the test removes its folders at the end.
  ASSERT_EQ(first.size(), 1u);
  // A second compile would write the program again and move this time, so an equal time afterwards
  // shows that the built program was reused.
  const fs::file_time_type built = fs::last_write_time(first[0] / "my_tally");
  // Unchanged: the same program, not built again.
  ASSERT_EQ(runner(args).exitStatus, 0);
  EXPECT_EQ(fs::last_write_time(first[0] / "my_tally"), built);
  // Edited: a folder of its own.
  std::ofstream(mine, std::ios::app) << "// edited\n";
  // The added line is a comment and changes nothing the program does, yet it must lead to a new
  // build: the key is the text of the file. The earlier folder stays, which makes two.
  ASSERT_EQ(runner(args).exitStatus, 0);
  std::vector<fs::path> after = builtFolders(binDir, "my_tally");
  EXPECT_EQ(after.size(), 2u);
  for (const fs::path& f : after) fs::remove_all(f);
  fs::remove_all(dir);
}

TEST(Variant, ExplainTimesTheVariantAgainstItsProgramUnderEachRuntime) {
  const std::string dir = temporaryDirectory();
  std::vector<std::string> args = {"explain", "--variant", example, "--of", "tally-private-seed", "--repeats", "3",
                                   "--warmup", "0", "--json", "--out", dir + "/out"};
  // The expected counts below scale with this: one pair for each runtime, and six runs, three of
  // the program and three of the variant, so 12 in all under two runtimes.
  std::size_t runtimes = 1;
  if (clangBuildThere()) {
    args.insert(args.end(), {"--runtime", "gomp,llvm", "--llvm-bin-dir", clangBinDir()});
    runtimes = 2;
  }
  const ProgramRun run = runner(args);
  ASSERT_EQ(run.exitStatus, 0) << run.out << run.err;
  const nlohmann::json doc = nlohmann::json::parse(run.out);
  ASSERT_EQ(doc["pairs"].size(), runtimes);
  for (const nlohmann::json& p : doc["pairs"]) {
    EXPECT_EQ(p["pair"], "padded_rows_tally");
    EXPECT_EQ(p["runs_a"], 3);
    EXPECT_EQ(p["runs_b"], 3);
    // Three runs a side are enough for the ratio to have an interval, so its lower end must be a
    // number.
    EXPECT_FALSE(p["ratio_low"].is_null());
  }
  ASSERT_EQ(doc["runs"].size(), 6 * runtimes);
  for (const nlohmann::json& r : doc["runs"]) EXPECT_EQ(r["check"], "exact") << r["program"] << ": " << r["detail"];
  // Built by each runtime's own compiler.
  if (runtimes == 2) {
    // Each build folder must hold its own copy, since a variant compiled for one runtime would not
    // time the other.
    EXPECT_FALSE(builtFolders(clangBinDir(), "padded_rows_tally").empty());
    EXPECT_FALSE(builtFolders(binDir, "padded_rows_tally").empty());
  }
  fs::remove_all(dir);
}

TEST(Variant, ExplainMarksTheTimeOfAWrongVariant) {
  const std::string dir = temporaryDirectory();
  const ProgramRun run = runner({"explain", "--variant", fixtures + "/wrong_faces.cpp", "--of", "tally-private-seed",
                                 "--repeats", "3", "--warmup", "0", "--out", dir + "/out"});
  // The times are still reported, but the wrong output makes the whole command fail.
  EXPECT_EQ(run.exitStatus, 1) << run.out << run.err;
  const std::string row = tableLine(run.out, "wrong_faces");
  // The spaces matter: the row begins with wrong_faces, so a bare "wrong" would match the name and
  // prove nothing.
  EXPECT_NE(row.find(" wrong "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("wrong_faces: A tally-private-seed, B wrong_faces (your variant)"), std::string::npos) << run.out;
  fs::remove_all(dir);
}

TEST(Variant, ASweepTimesTheVariantAsACellOfItsOwn) {
  // draw-ten's own source as the user's file: a variant of draw-ten that
  // changes nothing.
  const std::string dir = temporaryDirectory();
  // The file is draw_ten with an underscore, so its name does not clash with the program draw-ten
  // and its runs can be told apart in the JSON.
  const ProgramRun run = runner({"sweep", "--variant", sourceDir + "/draw/draw_ten.cpp", "--of", "draw-ten", "--teams", "1,2",
                                 "--repeats", "1", "--warmup", "0", "--json", "--out", dir + "/out"});
  ASSERT_EQ(run.exitStatus, 0) << run.out << run.err;
  const nlohmann::json doc = nlohmann::json::parse(run.out);
  int variantRuns = 0;
  for (const nlohmann::json& r : doc["runs"])
    if (r["program"] == "draw_ten") {
      ++variantRuns;
      // One thread admits one output; two, any order of the draws.
      EXPECT_EQ(r["check"], r["team"] == 1 ? "exact" : "invariants") << r["detail"];
    }
  // Two teams with one repeat each and no warmup. The count also guards the loop above, which
  // would pass silently if no run bore the variant's name.
  EXPECT_EQ(variantRuns, 2);
  fs::remove_all(dir);
}

TEST(Variant, RequestsThatCannotBeMetAreRefusedInOneLine) {
  const std::string dir = temporaryDirectory();
  // This file exists, so the refusal expected for it can come only from its name, which a program
  // of the suite already has.
  writeSource(dir + "/tally-atomic.cpp", "int main() {}\n");
  const struct {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"run", "--variant", example}, "--variant " + example + " needs --of PROGRAM, the program it is a variant of"},
      {{"run", "--of", "draw-ten"}, "--of names the program of the --variant FILE just before it"},
      {{"run", "--variant", example, "--of", "tally-privat-seed"},
       "--of tally-privat-seed: not a program of the suite; did you mean tally-private-seed?"},
      {{"sweep", "--variant", example, "--of", "tally-private-seed"},
       "tally-private-seed does not take its team from OMP_NUM_THREADS, so sweep cannot time a variant of it"},
      {{"run", "--variant", dir + "/tally-atomic.cpp", "--of", "tally-atomic"},
       "--variant " + dir + "/tally-atomic.cpp: the name tally-atomic is taken by a program, a twin or another variant; rename the file"},
      {{"run", "--variant", dir + "/missing.cpp", "--of", "draw-ten"},
       "--variant: cannot open " + dir + "/missing.cpp: No such file or directory"},
  };
  for (const auto& c : cases) {
    const ProgramRun run = runner(c.args);
    EXPECT_EQ(run.exitStatus, 2) << run.out << run.err;
    // Each request is refused before any table is begun, so standard output stays empty and the
    // single line goes to standard error.
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
    EXPECT_EQ(linesOf(run.err).size(), 1u) << run.err;
  }
  fs::remove_all(dir);
}

}  // namespace
