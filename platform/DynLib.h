// Loading a library at run time: LoadLibrary, GetProcAddress, FreeLibrary.
#pragma once

#include <QString>

namespace plat {

using HMODULE = void *;

// A bare name is looked for in the program's own folder first, then where
// the system looks for libraries; a name with a folder is taken as it is.
// Answers nullptr when it cannot be loaded.
HMODULE LoadLibrary(const QString &name);
void *GetProcAddress(HMODULE lib, const char *name);
bool FreeLibrary(HMODULE lib);

} // namespace plat
