// Fuzz target: an installation script of any bytes is read, prepared and
// run in demonstration mode in the real main window (offscreen), as a run
// does: the part before the first receiver line while it is read, then the
// rest. The stand-in user (FuzzSession.cpp) answers for the person at the
// screen, so each input runs to its end quickly.
#include "FuzzSession.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz::StartSession();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  fuzz::RunInput(data, size, 0, false);
  return 0;
}
