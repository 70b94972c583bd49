// A folder's files by its descriptor: readdir, fstatat and unlinkat.
#include "FolderFiles.h"

#include "Paths.h"

#include <QFile>

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

// A folder that cannot be opened leaves FFd at -1, for which Files gives an empty list and Delete
// false.
TFolderFiles::TFolderFiles(const QString &folder) {
  const QString posix = ToPosix(folder);
  if (!posix.isEmpty())
    FFd = ::open(QFile::encodeName(posix).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

TFolderFiles::~TFolderFiles() {
  if (FFd >= 0)
    ::close(FFd);
}

std::vector<TFolderFiles::Entry> TFolderFiles::Files() const {
  std::vector<Entry> files;
  // closedir closes the descriptor it was given, so a duplicate is listed and FFd stays open for
  // fstatat and Delete. Both share one read position, hence the rewind: a second call would
  // otherwise start at the end.
  const int listing = FFd >= 0 ? ::dup(FFd) : -1;
  DIR *dir = listing >= 0 ? ::fdopendir(listing) : nullptr;
  if (!dir) {
    // fdopendir takes over the descriptor only when it succeeds.
    if (listing >= 0)
      ::close(listing);
    return files;
  }
  ::rewinddir(dir);
  while (const dirent *entry = ::readdir(dir)) {
    const QByteArray name(entry->d_name);
    struct stat st {};
    if (name == "." || name == ".." || ::fstatat(FFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
      continue;
    // This look follows links; it fails for a link whose target is gone, which therefore stays in
    // the list.
    if (::fstatat(FFd, entry->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode))
      continue;
    files.push_back({name, QFile::decodeName(name)});
  }
  ::closedir(dir);
  std::sort(files.begin(), files.end(), [](const Entry &a, const Entry &b) {
    // Different bytes can decode to the same Name; the bytes then settle the order.
    const int byName = a.Name.compare(b.Name);
    return byName != 0 ? byName < 0 : a.Bytes < b.Bytes;
  });
  return files;
}

bool TFolderFiles::Delete(const Entry &entry) const {
  struct stat st {};
  if (FFd < 0 || ::fstatat(FFd, entry.Bytes.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return false;
  // What a link leads to decides, as the file's attribute reads it; one
  // whose target is gone is a plain file.
  if (::fstatat(FFd, entry.Bytes.constData(), &st, 0) == 0 && (S_ISDIR(st.st_mode) || !(st.st_mode & S_IWUSR)))
    return false;
  // Without AT_REMOVEDIR no folder is removed, even one that took the name after the checks.
  return ::unlinkat(FFd, entry.Bytes.constData(), 0) == 0;
}

} // namespace plat
