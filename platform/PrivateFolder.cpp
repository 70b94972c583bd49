// Folders of the user's own.
#include "PrivateFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

bool MakePrivateFolder(const QString &posixPath) { return PrivateFolderProblem(posixPath).isEmpty(); }

QString PrivateFolderProblem(const QString &posixPath) {
  const QString quoted = u'"' + posixPath + u'"';
  // Only the parents are made here, with the usual mode. The result is not checked, because a
  // parent that is still missing makes the mkdir below fail with its own errno.
  QDir().mkpath(QFileInfo(posixPath).absolutePath());
  const QByteArray path = QFile::encodeName(posixPath);
  // Making first and inspecting afterwards needs no separate existence test. EEXIST goes on to the
  // checks below, which a folder made just now passes through as well.
  if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
    return QStringLiteral("the folder %1 cannot be made (%2)").arg(quoted, QString::fromLocal8Bit(std::strerror(errno)));
  // An existing entry of that name is taken only as it stands: lstat sees a
  // link itself, not where it leads.
  struct stat st {};
  if (::lstat(path.constData(), &st) != 0)
    return QStringLiteral("the folder %1 cannot be read (%2)").arg(quoted, QString::fromLocal8Bit(std::strerror(errno)));
  if (S_ISLNK(st.st_mode))
    return QStringLiteral("%1 is a symbolic link, not a folder of your own: make it a real folder").arg(quoted);
  if (!S_ISDIR(st.st_mode))
    return QStringLiteral("%1 is no folder").arg(quoted);
  if (st.st_uid != ::geteuid())
    return QStringLiteral("the folder %1 belongs to another user").arg(quoted);
  // The mask keeps the group and other bits: 0750 leaves 050 and is refused, 0700 leaves 0. An
  // existing folder's mode is reported, never changed.
  if ((st.st_mode & 077) != 0)
    return QStringLiteral("other users may open the folder %1 (its mode is %2, a private folder's is 0700): "
                          "make it private with chmod 700 %1")
        .arg(quoted, QStringLiteral("0%1").arg(st.st_mode & 0777, 3, 8, QLatin1Char('0')));
  return {};
}

} // namespace plat
