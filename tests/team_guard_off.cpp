// The team guard of the control build of draw-ten: it checks nothing, and
// the control links no other part of the guard (not even the check LLVM's
// runtime gets before main), so that it shows what the OpenMP runtime itself
// does with settings that the real program's guard refuses or lets through.
// The planned team goes only to the check, which ignores it.
#include "team.hpp"

int plannedTeamSize(int requested) { return requested; }

void requireTeam(const char* /*program*/, int /*team*/) {}
