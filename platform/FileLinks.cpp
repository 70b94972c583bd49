// Symbolic links on the drive-letter view.
#include "FileLinks.h"

#include "Paths.h"

#include <QFileInfo>

namespace plat {

bool IsSymLink(const QString &path) {
  const QString posix = ToPosix(ExcludeTrailingBackslash(path));
  return !posix.isEmpty() && QFileInfo(posix).isSymLink();
}

} // namespace plat
