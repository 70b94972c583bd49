// The pending input-output error of the file routines, as the class
// library keeps it: a file routine that fails leaves its error code
// pending, and the next caller that asks for it takes it (and clears it).
// Window thread only.
#pragma once

namespace plat {

// Leaves `code` (non-zero) pending, unless an earlier error still is: the
// first error is the one reported.
void SetIOError(int code);

// The pending error code (0 when none is), which asking clears.
int IOResult();

} // namespace plat
