// The pending input-output error.
#include "IoResult.h"

namespace {
int PendingError = 0;
} // namespace

namespace plat {

void SetIOError(int code) {
  if (PendingError == 0)
    PendingError = code;
}

int IOResult() {
  const int code = PendingError;
  PendingError = 0;
  return code;
}

} // namespace plat
