// A real FAT file system for tests, as a USB stick has: a small image made
// with mkfs.vfat in a temporary folder, mounted read-write with fusefat for
// as long as the object lives. FAT keeps no modes and no hard links.
#pragma once

#include <QString>
#include <QTemporaryDir>

namespace testsupport {

class FatMount {
public:
  FatMount();
  ~FatMount();  // unmounts
  FatMount(const FatMount &) = delete;
  FatMount &operator=(const FatMount &) = delete;

  bool Mounted() const { return FMounted; }
  // Why it could not be mounted (no /dev/fuse, no fusefat, ...), for
  // GTEST_SKIP.
  QString Missing() const { return FMissing; }
  // The mounted file system's root, a POSIX path.
  QString Root() const { return FDir.filePath(QStringLiteral("mnt")); }
  QString Path(const QString &name) const { return Root() + u'/' + name; }

private:
  QTemporaryDir FDir;
  bool FMounted = false;
  QString FMissing;
};

} // namespace testsupport
