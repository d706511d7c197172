#include "summary.hpp"

#include <omp.h>

#include <cstddef>
#include <utility>

#include "cpu_info.hpp"
#include "kernel_models.hpp"
#include "kernel_schedule.hpp"
#include "kernel_rows.hpp"
#include "median.hpp"
#include "probes.hpp"
#include "report/formats.hpp"
#include "shared_step_rows.hpp"
#include "simd_path.hpp"
#include "store/columns.hpp"
#include "whole_program_rows.hpp"

namespace {

// The median over the repetitions of one counter; 0 when it did not run.
double counterOf(const Measurements& measured, const std::string& name, const char* counter) {
  const auto run = measured.find(name);
  if (run == measured.end()) return 0.0;
  const auto found = run->second.counters.find(counter);
  return found == run->second.counters.end() ? 0.0 : median(found->second);
}

std::string labelOf(const Measurements& measured, const std::string& name) {
  const auto run = measured.find(name);
  return run == measured.end() ? std::string() : run->second.label;
}

// The goals against the vectorised loop on one thread are set for CPUs with
// AVX-512 (F, DQ, VL: the Avx512 path); elsewhere the ratios are shown
// without a verdict.
bool oneThreadGoalsApply() { return simdPathAvailable(SimdPath::Avx512); }

// The two halves of a kernel row's label: the unit that binds its own mix
// and the one that binds the ideal split.
std::pair<std::string, std::string> bindingUnits(const std::string& label) {
  const std::size_t slash = label.find(" / ");
  if (slash == std::string::npos) return {label, label};
  return {label.substr(0, slash), label.substr(slash + 3)};
}

// A table of the runner's formatter, each line set in by two spaces as the
// summary's lines are.
void printTable(const std::vector<std::string>& header, const std::vector<std::vector<std::string>>& rows,
                const std::vector<bool>& rightAligned, std::FILE* out) {
  const std::string table = formatTable(header, rows, rightAligned);
  std::size_t start = 0;
  while (start < table.size()) {
    const std::size_t end = table.find('\n', start);
    std::fprintf(out, "  %s\n", table.substr(start, end - start).c_str());
    start = end + 1;
  }
}

// "<= 0.65 met" or "<= 0.65 missed" for a ratio held to `goal`.
std::string verdict(double ratio, double goal) {
  return "<= " + fixed(goal, 2) + (ratio <= goal ? " met" : " missed");
}

// The clock: one cycle per dependent integer addition.
void printClock(double cycleNs, double imulNs, std::FILE* out) {
  if (cycleNs <= 0.0) return;
  std::fprintf(out, "Clock: %.3f GHz from the integer add chain (one cycle per addition)", 1.0 / cycleNs);
  if (imulNs > 0.0) std::fprintf(out, "; the imul chain takes %.2f cycles per step (3 expected)", imulNs / cycleNs);
  std::fprintf(out, "\n");
}

void printProbes(const Measurements& measured, double cycleNs, std::FILE* out) {
  bool header = false;
  for (const Probe probe : allProbes) {
    const double ns = counterOf(measured, std::string("probe/") + probeKey(probe), "ns");
    if (ns == 0.0) continue;
    if (!header) {
      std::fprintf(out, "\nProbes, one thread, ns per operation (per double for the vector instructions)%s:\n",
                   cycleNs > 0.0 ? " and cycles per instruction" : "");
      header = true;
    }
    std::fprintf(out, "  %-14s %8.3f", probeName(probe), ns);
    if (cycleNs > 0.0) std::fprintf(out, " %8.2f", ns * doublesPerOperation(probe) / cycleNs);
    std::fprintf(out, "\n");
  }
}

// The one-thread table: per row the kernel's time, its two bounds with the
// unit that binds each, its ratios to its own bound and to the vectorised
// loop, and its goal.
void printKernelTable(const Measurements& measured, const std::vector<std::string>& kernelRows, std::FILE* out) {
  const bool goals = oneThreadGoalsApply();
  std::vector<std::vector<std::string>> rows;
  bool below = false;
  for (const std::string& row : kernelRows) {
    const double ns = counterOf(measured, row, "ns");
    if (ns == 0.0) continue;
    const auto [own, ideal] = bindingUnits(labelOf(measured, row));
    const double xBound = counterOf(measured, row, "x_bound");
    const double xVec = counterOf(measured, row, "x_vec");
    const double goal = kernelRowGoal(row);
    // The mark of a row well below its own bound stands right after the
    // ratio, in the place a blank keeps in the other rows.
    rows.push_back({row, fixed(ns, 3), fixed(counterOf(measured, row, "cyc"), 3), own,
                    fixed(counterOf(measured, row, "bound_cyc"), 3), ideal, fixed(counterOf(measured, row, "ideal_cyc"), 3),
                    fixed(xBound, 3) + (xBound < 0.95 ? "!" : " "), xVec > 0.0 ? fixed(xVec, 3) : "",
                    goals && goal > 0.0 && xVec > 0.0 ? verdict(xVec, goal) : ""});
    below = below || xBound < 0.95;
  }
  if (rows.empty()) return;
  std::fprintf(out,
               "\nOne thread, per term (per sample for sample_serial), ns and cycles; own bound: the slowest\n"
               "unit for the kernel's own operations and split of its roots, ideal split: the same with the\n"
               "roots shared out at best between the square-root unit and the multiply-add units, each\n"
               "measured in the same iterations, with the unit that binds; vec: the vectorised loop, likewise:\n");
  printTable({"kernel", "ns", "cyc", "own bound", "cyc", "ideal split", "cyc", "x bound ", "x vec", "goal"}, rows,
             {false, true, true, false, true, false, true, true, true, false}, out);
  if (!goals) {
    std::fprintf(out, "  (the goals against the vectorised loop are set for CPUs with AVX-512; this one has none)\n");
  }
  if (below) {
    std::fprintf(out, "  !: well below its own bound, so the kernel avoids that work and its model is out of date\n");
  }
}

void printWholePrograms(const Measurements& measured, std::FILE* out) {
  std::vector<std::vector<std::string>> rows;
  std::string team;
  for (const WholeProgram& w : wholePrograms()) {
    // ns per term of 10^9 terms: seconds per run.
    const double seconds = counterOf(measured, w.name, "ns");
    if (seconds == 0.0) continue;
    if (rows.empty()) team = labelOf(measured, w.name);
    const double xVec = counterOf(measured, w.name, "x_vec");
    rows.push_back({w.name, fixed(seconds, 4), fixed(counterOf(measured, w.name, "vec_ns"), 4), fixed(xVec, 3),
                    w.goal > 0.0 ? verdict(xVec, w.goal) : ""});
  }
  if (rows.empty()) return;
  std::fprintf(out, "\nWhole programs, %s, warm (the team kept across iterations), wall time of one run\n"
               "against the vectorised loop as a parallel for simd reduction with the same team, in the same\n"
               "iterations:\n",
               team.c_str());
  printTable({"program", "s", "vec s", "x vec", "goal"}, rows, {false, true, true, true, false}, out);
}

void printSharedStep(const Measurements& measured, std::FILE* out) {
  std::vector<std::vector<std::string>> rows;
  for (const auto& [kind, rolls] : sharedStepRuns()) {
    for (int team : teamSizes()) {
      const std::string name = std::string(kind) + "/team:" + std::to_string(team);
      const double ns = counterOf(measured, name, "ns");
      if (ns == 0.0) continue;
      const double ratio = counterOf(measured, name, "ratio");
      const bool reference = std::string(kind) == "plain_cas";  // held to no goal
      rows.push_back({kind, std::to_string(team), fixed(1e3 / ns, 1), fixed(1e3 / counterOf(measured, name, "one_ns"), 1),
                      fixed(ratio, 3),
                      !reference && (team == 8 || team == omp_get_max_threads()) ? verdict(ratio, 1.25) : ""});
    }
  }
  if (rows.empty()) return;
  std::fprintf(out, "\nShared generator step, team against one thread in the same iterations\n"
               "(ratio: time per roll of the team over that of one thread):\n");
  printTable({"kind", "team", "M rolls/s", "1 thread", "ratio", "goal"}, rows, {false, true, true, true, true, false}, out);
}

}  // namespace

std::string cpuDescription() {
  const CpuInfo cpu = readCpuInfo();
  std::string description = cpu.modelName.empty() ? "unknown x86-64" : cpu.modelName;
  if (!cpu.family.empty()) description += " (family " + cpu.family + " model " + cpu.model + ")";
  description += simdPathAvailable(SimdPath::Avx2) ? ", AVX2+FMA" : ", SSE2 only";
  description += simdPathAvailable(SimdPath::Avx512) ? ", AVX-512" : ", no AVX-512";
  return description;
}

void printSummary(const Measurements& measured, const std::vector<std::string>& kernelRows, const std::string& cpu,
                  std::FILE* out) {
  if (measured.empty()) return;
  std::fprintf(out, "\nCPU: %s\n", cpu.c_str());
  std::fprintf(out, "schedule: %s\n", scheduleDescription(scheduleInUse()).c_str());
  const double cycleNs = counterOf(measured, "probe/clock_chain", "ns");
  printClock(cycleNs, counterOf(measured, "probe/imul_chain", "ns"), out);
  printProbes(measured, cycleNs, out);
  printKernelTable(measured, kernelRows, out);
  printWholePrograms(measured, out);
  printSharedStep(measured, out);
}
