// The names of the model's enums, as the command line, the tables and the
// files spell them.
#include "model/machine.hpp"
#include "model/request.hpp"

// The switch has no default, so a compiler that warns about unhandled enumerators can point here
// when one is added. The empty string is reached only by a value outside the enum.
const char* runtimeName(Runtime runtime) {
  switch (runtime) {
    case Runtime::Gomp: return "gomp";
    case Runtime::Llvm: return "llvm";
  }
  return "";
}

bool runtimeFromName(std::string_view word, Runtime& runtime) {
  // Spellings come from runtimeName, so the match is exact: "LLVM" returns false and leaves
  // runtime unchanged.
  for (Runtime r : {Runtime::Gomp, Runtime::Llvm})
    if (word == runtimeName(r)) {
      runtime = r;
      return true;
    }
  return false;
}

const char* commandName(Command command) {
  switch (command) {
    case Command::Run: return "run";
    case Command::Sweep: return "sweep";
    case Command::Explain: return "explain";
    case Command::Compare: return "compare";
    case Command::Model: return "model";
  }
  return "";
}

const char* runOrderName(RunOrder order) {
  switch (order) {
    case RunOrder::Shuffled: return "shuffled";
    case RunOrder::Fixed: return "fixed";
  }
  return "";
}
