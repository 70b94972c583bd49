// Folders of the user's own.
#include "PrivateFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

bool MakePrivateFolder(const QString &posixPath) {
  QDir().mkpath(QFileInfo(posixPath).absolutePath());
  const QByteArray path = QFile::encodeName(posixPath);
  if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
    return false;
  // An existing entry of that name is taken only as it stands: lstat sees a
  // link itself, not where it leads.
  struct stat st {};
  return ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
         (st.st_mode & 077) == 0;
}

} // namespace plat
