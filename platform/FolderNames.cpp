// Folder names read once and kept while an inotify watch on the folder says
// that they hold.
#include "FolderNames.h"

#include <QFile>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QStringList>

#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <functional>

namespace plat {
namespace {

// Folders kept at most: each holds a watch, which the system counts per
// user. Past that, all are let go and read again as they are needed.
constexpr qsizetype kMaxFolders = 64;

constexpr uint32_t kWatched =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// The watch sees every change only where a folder changes through this
// machine's kernel alone: not over NFS, SMB or FUSE.
bool ChangesAreSeen(int dirFd) {
  struct statfs fs {};
  if (::fstatfs(dirFd, &fs) != 0)
    return false;
  switch (static_cast<uint32_t>(fs.f_type)) {
  case 0xEF53:      // ext2, ext3, ext4
  case 0x58465342:  // xfs
  case 0x9123683E:  // btrfs
  case 0x01021994:  // tmpfs
  case 0x858458F6:  // ramfs
  case 0xF2F52010:  // f2fs
  case 0x794C7630:  // overlayfs
  case 0x2FC12FC1:  // zfs
  case 0xCA451A4E:  // bcachefs
  case 0x4D44:      // vfat, msdos
  case 0x2011BAB0:  // exfat
  case 0x7366746E:  // ntfs3
    return true;
  default:
    return false;
  }
}

// The key under which names equal without regard to case meet: each code
// point folded as QString's case-insensitive comparison folds it.
QString Folded(const QString &name) {
  QList<uint> points = name.toUcs4();
  for (uint &p : points)
    p = QChar::toCaseFolded(p);
  return QString::fromUcs4(reinterpret_cast<const char32_t *>(points.constData()), points.size());
}

// One folder's names, and which folder they are of.
struct Folder {
  dev_t Dev = 0;
  ino_t Ino = 0;
  int Watch = -1;
  QHash<QString, QStringList> Names;  // the entries by folded name, in the order met

  void Add(const QString &name) {
    QStringList &same = Names[Folded(name)];
    if (!same.contains(name))
      same << name;
  }
  void Remove(const QString &name) {
    const auto it = Names.find(Folded(name));
    if (it == Names.end())
      return;
    it->removeAll(name);
    if (it->isEmpty())
      Names.erase(it);
  }
  QString Match(const QString &name) const {
    for (const QString &entry : Names.value(Folded(name)))
      if (entry.compare(name, Qt::CaseInsensitive) == 0)
        return entry;
    return {};
  }
};

// Every name of the open folder `dirFd`, which it closes; false when the
// folder could not be read to its end.
bool ReadNames(int dirFd, const std::function<void(const QString &)> &each) {
  DIR *dir = ::fdopendir(dirFd);
  if (!dir) {
    ::close(dirFd);
    return false;
  }
  for (;;) {
    errno = 0;
    const dirent *entry = ::readdir(dir);
    if (!entry)
      break;
    const QByteArray name(entry->d_name);
    if (name != "." && name != "..")
      each(QFile::decodeName(name));
  }
  const bool complete = errno == 0;
  ::closedir(dir);
  return complete;
}

class FolderCache {
public:
  ~FolderCache() { ForgetAll(); }

  QString Lookup(const QString &folder, const QString &name) {
    QMutexLocker guard(&FLock);
    Drain();
    const QByteArray path = QFile::encodeName(folder);
    struct stat st {};
    if (::stat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
      return {};
    const auto kept = FFolders.find(folder);
    if (kept != FFolders.end() && kept->Dev == st.st_dev && kept->Ino == st.st_ino)
      return kept->Match(name);
    if (kept != FFolders.end())
      Forget(kept->Watch);
    return Read(folder, path).Match(name);
  }

private:
  // Reads the folder now and keeps its names when a watch on that very
  // folder, made before the first name is read, will tell every change.
  Folder Read(const QString &folder, const QByteArray &path) {
    Folder read;
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
      if (fd >= 0)
        ::close(fd);
      return read;
    }
    read.Dev = st.st_dev;
    read.Ino = st.st_ino;
    if (FFolders.size() >= kMaxFolders)
      ForgetAll();
    if (FNotify < 0)
      FNotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (FNotify >= 0 && ChangesAreSeen(fd)) {
      // The open folder itself, not whatever its path names by now.
      const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
      read.Watch = ::inotify_add_watch(FNotify, self.constData(), kWatched);
    }
    const bool complete = ReadNames(fd, [&](const QString &n) { read.Add(n); });
    if (read.Watch >= 0 && complete)
      FFolders.insert(folder, read);
    else if (read.Watch >= 0)
      Release(read.Watch);
    return read;
  }

  // Applies every change the watches have told since the last time.
  void Drain() {
    alignas(inotify_event) char buffer[64 * 1024];
    while (FNotify >= 0) {
      const ssize_t got = ::read(FNotify, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR)
        continue;
      if (got < 0 && errno == EAGAIN)
        return;
      if (got <= 0) {
        ForgetAll();  // nothing can be trusted that the watches did not tell
        return;
      }
      for (ssize_t at = 0; at < got && FNotify >= 0;) {
        const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
        Apply(*event);
        at += ssize_t(sizeof(inotify_event) + event->len);
      }
    }
  }

  void Apply(const inotify_event &event) {
    if (event.mask & IN_Q_OVERFLOW) {
      ForgetAll();
      return;
    }
    if (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED)) {
      Forget(event.wd);
      return;
    }
    const QString name = QFile::decodeName(QByteArray(event.name));
    for (Folder &folder : FFolders) {
      if (folder.Watch != event.wd)
        continue;
      if (event.mask & (IN_CREATE | IN_MOVED_TO))
        folder.Add(name);
      else if (event.mask & (IN_DELETE | IN_MOVED_FROM))
        folder.Remove(name);
    }
  }

  // Lets go of every folder that one watch serves (one folder reached by
  // several paths shares its watch).
  void Forget(int watch) {
    FFolders.removeIf([&](const auto &kept) { return kept.value().Watch == watch; });
    Release(watch);
  }

  void Release(int watch) {
    for (const Folder &folder : FFolders)
      if (folder.Watch == watch)
        return;
    ::inotify_rm_watch(FNotify, watch);
  }

  // Closing the instance ends all its watches; the next look-up opens anew.
  void ForgetAll() {
    FFolders.clear();
    if (FNotify >= 0)
      ::close(FNotify);
    FNotify = -1;
  }

  QMutex FLock;
  int FNotify = -1;
  QHash<QString, Folder> FFolders;  // by POSIX path
};

} // namespace

QString CaseInsensitiveEntry(const QString &folder, const QString &name) {
  static FolderCache cache;
  return cache.Lookup(folder, name);
}

} // namespace plat
