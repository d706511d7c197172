// Every entry's kernels keep their loop steps within the entry's window: in
// the built programs, the innermost loop of each kernel instantiated for the
// entry's schedule has no more vector-writing instructions between two
// consecutive vsqrtpd (the next step's first after a step's last included,
// round the loop) than the CPU overlaps (kernel_schedule.hpp's windowAvx2,
// windowAvx512; the bench's probe/root_window rows measure them). The
// instructions are read from the programs' disassembly as the compiler laid
// them out, which is what the CPU sees.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "program_runner.hpp"
#include "schedule_table.hpp"

namespace {

struct Instruction {
  unsigned long address;
  std::string op;
  std::string operands;
};

// The functions of a program's disassembly, by demangled name.
std::map<std::string, std::vector<Instruction>> functionsOf(const std::string& program) {
  std::map<std::string, std::vector<Instruction>> functions;
  const std::string command = "objdump -d --no-show-raw-insn -C '" + programPath(program) + "'";
  // The command is objdump on a program this build made, by its quoted path.
  std::FILE* pipe = popen(command.c_str(), "r");  // NOLINT(cert-env33-c)
  if (pipe == nullptr) return functions;
  const std::regex header(R"(^[0-9a-f]+ <(.*)>:$)");
  const std::regex instruction(R"(^\s*([0-9a-f]+):\s+(\S+)\s*(.*)$)");
  std::vector<Instruction>* current = nullptr;
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
    std::string line(buffer);
    if (!line.empty() && line.back() == '\n') line.pop_back();
    std::smatch m;
    if (std::regex_match(line, m, header)) {
      current = &functions[m[1].str()];
    } else if (current != nullptr && std::regex_match(line, m, instruction)) {
      current->push_back({std::stoul(m[1].str(), nullptr, 16), m[2].str(), m[3].str()});
    }
  }
  pclose(pipe);
  return functions;
}

bool writesVector(const Instruction& i) {
  static const std::regex destination(R"(%[xyz]mm[0-9]+$)");
  return std::regex_search(i.operands, destination);
}

// The largest number of vector-writing instructions between consecutive
// roots of `width` ("%ymm", "%zmm") in the innermost loop that holds any,
// round the loop; -1 when no loop holds one.
int largestGap(const std::vector<Instruction>& code, const std::string& width) {
  const auto isRoot = [&](const Instruction& i) {
    return i.op.rfind("vsqrtpd", 0) == 0 && i.operands.find(width) != std::string::npos;
  };
  std::size_t bestFirst = 0;
  std::size_t bestLast = 0;
  bool found = false;
  for (std::size_t j = 0; j < code.size(); ++j) {
    if (code[j].op.empty() || code[j].op[0] != 'j') continue;
    const unsigned long target = std::strtoul(code[j].operands.c_str(), nullptr, 16);
    if (target >= code[j].address) continue;
    std::size_t first = j;
    while (first > 0 && code[first].address > target) --first;
    if (code[first].address != target) continue;
    int roots = 0;
    for (std::size_t k = first; k <= j; ++k) roots += isRoot(code[k]) ? 1 : 0;
    if (roots == 0) continue;
    if (!found || j - first < bestLast - bestFirst) {
      bestFirst = first;
      bestLast = j;
      found = true;
    }
  }
  if (!found) return -1;
  std::vector<std::size_t> roots;
  for (std::size_t k = bestFirst; k <= bestLast; ++k)
    if (isRoot(code[k])) roots.push_back(k);
  int largest = 0;
  for (std::size_t r = 0; r < roots.size(); ++r) {
    int gap = 0;
    std::size_t k = roots[r];
    const std::size_t next = roots[(r + 1) % roots.size()];
    do {
      k = k == bestLast ? bestFirst : k + 1;
      if (k != next && writesVector(code[k]) && !isRoot(code[k])) ++gap;
    } while (k != next);
    largest = gap > largest ? gap : largest;
  }
  return largest;
}

// The schedule in a kernel's demangled name (the demangler leaves out
// members that are zero: RootSplit{2} is {2, 0}, no IssueOrder StepAhead).
bool scheduleOf(const std::string& name, KernelSchedule& s) {
  static const std::regex schedule(R"(KernelSchedule\{\(SqrtMethod\)(\d), RootSplit\{(\d+)(?:, (\d+))?\}(?:, \(IssueOrder\)(\d))?\})");
  std::smatch m;
  if (!std::regex_search(name, m, schedule)) return false;
  s.root = static_cast<SqrtMethod>(std::stoi(m[1].str()));
  s.split = RootSplit{std::stoi(m[2].str()), m[3].matched ? std::stoi(m[3].str()) : 0};
  s.order = m[4].matched ? static_cast<IssueOrder>(std::stoi(m[4].str())) : IssueOrder::StepAhead;
  return true;
}

struct Kernel {
  const char* what;
  const char* program;
  const char* function;  // after the path's namespace
  const PathSchedules ScheduleEntry::*schedules;
};

const Kernel kernels[] = {
    {"strict", "quad-blocks", "strictLanes<", &ScheduleEntry::strict},
    {"pairs", "quad-blocks", "pairSum<", &ScheduleEntry::pair},
    {"lanes", "quad-blocks", "laneSum<", &ScheduleEntry::lanes},
    {"sample-lcg", "sample-lcg", "blockSum<", &ScheduleEntry::lcg},
};

// Whether `name` is the function `kernel` itself, not one that takes it as a
// template argument (clang keeps strictSumInBlocks<..., &avx2::strictLanes<...>>
// out of line, with the kernel's name inside its own).
bool namesTheKernel(const std::string& name, const std::string& kernel) {
  const std::size_t at = name.find(kernel);
  if (at == std::string::npos) return false;
  int depth = 0;
  for (std::size_t i = 0; i < at; ++i) {
    if (name[i] == '<' || name[i] == '(') ++depth;
    if (name[i] == '>' || name[i] == ')') --depth;
  }
  return depth == 0;
}

}  // namespace

TEST(RootWindow, EveryEntrysStepsFitItsWindow) {
  std::map<std::string, std::map<std::string, std::vector<Instruction>>> programs;
  for (const Kernel& k : kernels)
    if (programs.count(k.program) == 0) programs[k.program] = functionsOf(k.program);
  int checked = 0;
  for (const ScheduleEntry& e : scheduleEntries()) {
    for (const SimdPath path : {SimdPath::Avx2, SimdPath::Avx512}) {
      const int window = path == SimdPath::Avx512 ? e.windowAvx512 : e.windowAvx2;
      if (window == 0) continue;
      const std::string space = path == SimdPath::Avx512 ? "avx512::" : "avx2::";
      for (const Kernel& k : kernels) {
        const KernelSchedule wanted = onPath(e.*k.schedules, path);
        bool found = false;
        for (const auto& [name, code] : programs[k.program]) {
          KernelSchedule s{};
          if (!namesTheKernel(name, space + k.function) || !scheduleOf(name, s) || !(s == wanted)) continue;
          found = true;
          const int gap = largestGap(code, path == SimdPath::Avx512 ? "%zmm" : "%ymm");
          EXPECT_GE(gap, 0) << name << ": no loop with a root";
          EXPECT_LE(gap, window) << e.name << ", " << k.what << " on " << simdPathName(path) << ": " << gap
                                 << " vector-writing instructions between two roots in " << name;
          ++checked;
        }
        EXPECT_TRUE(found) << e.name << ", " << k.what << " on " << simdPathName(path) << ": no such kernel in "
                           << k.program;
      }
    }
  }
  EXPECT_GT(checked, 0);
}

// The measure itself, on a loop written out: roots with 3 and then 5
// vector-writing instructions after them, round a loop; a store between
// them does not count.
TEST(RootWindow, GapsAreCountedRoundTheInnermostLoop) {
  const std::vector<Instruction> code = {
      {0x10, "vmovapd", "%ymm1,%ymm2"},          // before the loop
      {0x14, "vsqrtpd", "%ymm0,%ymm3"},          // loop top: root
      {0x18, "vaddpd", "%ymm1,%ymm2,%ymm4"},     // 1
      {0x1c, "vfmadd231pd", "%ymm1,%ymm2,%ymm5"},  // 2
      {0x20, "vmovapd", "%ymm5,(%rax)"},         // a store: no
      {0x24, "vpaddq", "%ymm1,%ymm2,%ymm6"},     // 3
      {0x28, "vsqrtpd", "%ymm0,%ymm7"},          // root
      {0x2c, "vaddpd", "%ymm1,%ymm2,%ymm4"},     // 1
      {0x30, "vaddpd", "%ymm1,%ymm2,%ymm4"},     // 2
      {0x34, "add", "$0x1,%rcx"},                // not a vector
      {0x38, "cmp", "%rcx,%rdx"},
      {0x3c, "jne", "14 <loop>"},                // back to the top: 2 from the second root to the first
      {0x40, "vaddpd", "%ymm1,%ymm2,%ymm4"},     // after the loop
  };
  EXPECT_EQ(largestGap(code, "%ymm"), 3);
  EXPECT_EQ(largestGap(code, "%zmm"), -1);
  KernelSchedule s{};
  ASSERT_TRUE(scheduleOf("bool quad_vector::avx2::strictLanes<KernelSchedule{(SqrtMethod)3, RootSplit{8, 2}}, x>", s));
  EXPECT_EQ(s, (KernelSchedule{SqrtMethod::Mixed, RootSplit{8, 2}, IssueOrder::StepAhead}));
  ASSERT_TRUE(scheduleOf("blockSum<KernelSchedule{(SqrtMethod)1, RootSplit{10}, (IssueOrder)1}>", s));
  EXPECT_EQ(s, (KernelSchedule{SqrtMethod::Instruction, RootSplit{10, 0}, IssueOrder::Interleaved}));
}
