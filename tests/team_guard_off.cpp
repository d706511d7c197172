// The team check of the control build of draw-ten: it checks nothing, so
// that the control shows what the OpenMP runtime itself does with settings
// that the real program's check refuses or lets through.
void leaveTeamUnchecked(const char* /*program*/, int /*team*/) {}
