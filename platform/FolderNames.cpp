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

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <unordered_map>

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

// Names kept at most, in all folders together, which keeps the kept names
// to a few megabytes; a folder whose names do not fit is read for each
// look-up instead.
constexpr qsizetype kMaxNames = 40000;

// The key under which names equal without regard to case meet: the hash
// of each code point folded as QString's case-insensitive comparison folds
// it. Names that share a key are told apart by comparing them.
size_t Key(const QString &name) {
  QList<uint> points = name.toUcs4();
  for (uint &p : points)
    p = QChar::toCaseFolded(p);
  return qHashRange(points.cbegin(), points.cend());
}

// Whether the entry `bytes` is `name` without regard to case.
bool SameName(const QByteArray &bytes, const QString &name) {
  return QFile::decodeName(bytes).compare(name, Qt::CaseInsensitive) == 0;
}

// One folder's names, kept as the bytes the folder holds (two names that
// are no valid UTF-8 may read alike and are still two), and which folder
// they are of, open, so that a told change is looked at in that very
// folder.
struct Folder {
  struct Entry {
    QByteArray Bytes;
    quint64 Order;  // when it was met
  };

  dev_t Dev = 0;
  ino_t Ino = 0;
  int Watch = -1;
  int Fd = -1;
  std::unordered_multimap<size_t, Entry> Names;  // by Key
  quint64 Met = 0;

  qsizetype Size() const { return qsizetype(Names.size()); }
  void Add(const QByteArray &bytes) {
    const size_t key = Key(QFile::decodeName(bytes));
    const auto [first, last] = Names.equal_range(key);
    if (std::none_of(first, last, [&](const auto &kept) { return kept.second.Bytes == bytes; }))
      Names.emplace(key, Entry{bytes, Met++});
  }
  void Remove(const QByteArray &bytes) {
    const auto [first, last] = Names.equal_range(Key(QFile::decodeName(bytes)));
    const auto found = std::find_if(first, last, [&](const auto &kept) { return kept.second.Bytes == bytes; });
    if (found != last)
      Names.erase(found);
  }
  // A change told by name: the name is looked at as the folder holds it now,
  // so the names stay true whatever order the changes are told in (a swap
  // of two names tells each of them as gone and as come).
  void Recheck(const QByteArray &bytes) {
    struct stat st {};
    if (::fstatat(Fd, bytes.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0)
      Add(bytes);
    else
      Remove(bytes);
  }
  // The first entry met that matches.
  QString Match(const QString &name) const {
    const Entry *first = nullptr;
    const auto [from, to] = Names.equal_range(Key(name));
    for (auto it = from; it != to; ++it)
      if ((!first || it->second.Order < first->Order) && SameName(it->second.Bytes, name))
        first = &it->second;
    return first ? QFile::decodeName(first->Bytes) : QString();
  }
};

// Every name of the open folder `dirFd`, which it closes; false when the
// folder could not be read to its end.
bool ReadNames(int dirFd, const std::function<void(const QByteArray &)> &each) {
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
      each(name);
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
    return Read(folder, path, name);
  }

  qsizetype KeptNames() {
    QMutexLocker guard(&FLock);
    return Total();
  }

private:
  // Reads the folder now, answering the entry that matches `name`, and
  // keeps its names when a watch on that very folder, made before the first
  // name is read, will tell every change, and when they fit.
  QString Read(const QString &folder, const QByteArray &path, const QString &name) {
    Folder read;
    read.Fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat st {};
    if (read.Fd < 0 || ::fstat(read.Fd, &st) != 0) {
      Close(read);
      return {};
    }
    read.Dev = st.st_dev;
    read.Ino = st.st_ino;
    if (FFolders.size() >= kMaxFolders)
      ForgetAll();
    if (FNotify < 0)
      FNotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (FNotify >= 0 && ChangesAreSeen(read.Fd)) {
      // The open folder itself, not whatever its path names by now.
      const QByteArray self = "/proc/self/fd/" + QByteArray::number(read.Fd);
      read.Watch = ::inotify_add_watch(FNotify, self.constData(), kWatched);
    }
    QByteArray match;
    bool keeping = read.Watch >= 0;
    const bool complete = ReadNames(::dup(read.Fd), [&](const QByteArray &entry) {
      if (match.isNull() && SameName(entry, name))
        match = entry;
      if (keeping && read.Size() >= kMaxNames) {
        keeping = false;
        read.Names.clear();
      }
      if (keeping)
        read.Add(entry);
    });
    if (keeping && complete) {
      FFolders.insert(folder, read);
      MakeRoom(read.Watch);
    } else {
      if (read.Watch >= 0)
        Release(read.Watch);
      Close(read);
    }
    return match.isNull() ? QString() : QFile::decodeName(match);
  }

  qsizetype Total() const {
    qsizetype total = 0;
    for (const Folder &folder : FFolders)
      total += folder.Size();
    return total;
  }

  // Lets go of the largest folders until the names kept fit, sparing the
  // folder that watch `spare` serves.
  void MakeRoom(int spare = -1) {
    while (Total() > kMaxNames) {
      const Folder *largest = nullptr;
      for (const Folder &folder : FFolders)
        if (folder.Watch != spare && (!largest || folder.Size() > largest->Size()))
          largest = &folder;
      if (!largest)
        return;
      Forget(largest->Watch);
    }
  }

  // Applies every change the watches have told since the last time.
  void Drain() {
    alignas(inotify_event) char buffer[64 * 1024];
    while (FNotify >= 0) {
      const ssize_t got = ::read(FNotify, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR)
        continue;
      if (got < 0 && errno == EAGAIN)
        break;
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
    MakeRoom();  // folders that grew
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
    if (!(event.mask & (IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO)) || event.len == 0)
      return;
    const QByteArray name(event.name);
    for (Folder &folder : FFolders)
      if (folder.Watch == event.wd)
        folder.Recheck(name);
  }

  // Lets go of every folder that one watch serves (one folder reached by
  // several paths shares its watch).
  void Forget(int watch) {
    FFolders.removeIf([&](auto kept) {
      if (kept.value().Watch != watch)
        return false;
      Close(kept.value());
      return true;
    });
    Release(watch);
  }

  void Release(int watch) {
    for (const Folder &folder : FFolders)
      if (folder.Watch == watch)
        return;
    ::inotify_rm_watch(FNotify, watch);
  }

  static void Close(Folder &folder) {
    if (folder.Fd >= 0)
      ::close(folder.Fd);
    folder.Fd = -1;
  }

  // Closing the instance ends all its watches; the next look-up opens anew.
  void ForgetAll() {
    for (Folder &folder : FFolders)
      Close(folder);
    FFolders.clear();
    if (FNotify >= 0)
      ::close(FNotify);
    FNotify = -1;
  }

  QMutex FLock;
  int FNotify = -1;
  QHash<QString, Folder> FFolders;  // by POSIX path
};

FolderCache &Cache() {
  static FolderCache cache;
  return cache;
}

} // namespace

QString CaseInsensitiveEntry(const QString &folder, const QString &name) { return Cache().Lookup(folder, name); }

qsizetype KeptFolderNames() { return Cache().KeptNames(); }

} // namespace plat
