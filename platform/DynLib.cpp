// Run-time library loading over dlopen, looking in the program's folder first.
#include "DynLib.h"

#include "FileSys.h"
#include "Paths.h"

#include <dlfcn.h>

namespace plat {

HMODULE LoadLibrary(const QString &name) {
  if (name.isEmpty())
    return nullptr;
  const bool bare = !name.contains('/') && !name.contains('\\');
  if (bare) {
    const QString local = ToPosix(ExeDir() + name);
    // The full path holds a slash, so dlopen tries just that file; on any failure the bare name
    // below goes through the system's search. RTLD_NOW makes unresolved symbols fail here, not at
    // a later call.
    if (void *lib = dlopen(local.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL))
      return lib;
    return dlopen(name.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
  }
  return dlopen(ToPosix(name).toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
}

void *GetProcAddress(HMODULE lib, const char *name) {
  if (!lib || !name)
    return nullptr;
  return dlsym(lib, name);
}

// dlclose answers 0 on success; a null handle gives false.
bool FreeLibrary(HMODULE lib) { return lib && dlclose(lib) == 0; }

} // namespace plat
