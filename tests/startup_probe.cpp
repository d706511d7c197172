// Loaded into a program of the suite with LD_PRELOAD, it shows what the
// program's start-up leaves for main, as STARTUP_PROBE says:
//
//   STARTUP_PROBE=mxcsr        main is not run: in its place the probe prints
//                              "mxcsr=XXXX" (the SSE control register, in hex,
//                              as main would have found it, after every
//                              constructor of the program) and exits with 0.
//   STARTUP_PROBE=dirty-stack  before the program starts, the stack below the
//                              loader's frame, where main's frame will lie, is
//                              filled with 0xA5 bytes, so that memory main reads
//                              before writing it is no longer zero.
//
// The probe takes the place of the C library's __libc_start_main, which
// runs the program's constructors and then main.
#include <dlfcn.h>
#include <unistd.h>
#include <xmmintrin.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using Main = int (*)(int, char**, char**);
using StartMain = int (*)(Main, int, char**, void (*)(), void (*)(), void (*)(), void*);

bool mode(const char* name) {
  const char* value = std::getenv("STARTUP_PROBE");
  return value != nullptr && std::strcmp(value, name) == 0;
}

int reportMxcsr(int /*argc*/, char** /*argv*/, char** /*envp*/) {
  std::printf("mxcsr=%04x\n", _mm_getcsr());
  std::fflush(stdout);
  _exit(0);
}

// The loader runs this before the program's own start-up, on the stack main
// will use later.
__attribute__((constructor)) void dirtyTheStack() {
  if (!mode("dirty-stack")) return;
  volatile unsigned char area[256 * 1024];
  for (std::size_t k = 0; k < sizeof area; ++k) area[k] = 0xA5;
}

}  // namespace

// The name is the C library's own, which the probe must take.
// NOLINTNEXTLINE(bugprone-reserved-identifier)
extern "C" int __libc_start_main(Main main, int argc, char** argv, void (*init)(), void (*fini)(),
                                 void (*loaderFini)(), void* stackEnd) {
  const auto next = reinterpret_cast<StartMain>(dlsym(RTLD_NEXT, "__libc_start_main"));
  if (next == nullptr) {
    std::fprintf(stderr, "startup_probe: no __libc_start_main to call\n");
    _exit(126);
  }
  return next(mode("mxcsr") ? reportMxcsr : main, argc, argv, init, fini, loaderFini, stackEnd);
}
