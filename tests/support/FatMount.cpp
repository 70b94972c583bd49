// A FAT image mounted through FUSE.
#include "FatMount.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace testsupport {
namespace {

// Builds a FAT image in a temporary folder and mounts it through fusefat. The constructor is a
// chain of steps that each need the one before; the first failure leaves its reason in FMissing
// and FMounted stays false, so a test can skip. The destructor body unmounts before the member
// FDir is destroyed and removes the folder that holds the mount point.
constexpr int kImageBytes = 8 * 1024 * 1024;
constexpr long kFuseMagic = 0x65735546;
constexpr int kToolMilliseconds = 30000;

QString Tool(const QString &name) {
  const QString onPath = QStandardPaths::findExecutable(name);
  // The sbin folders are often absent from an ordinary user's PATH, so they are searched second.
  return onPath.isEmpty() ? QStandardPaths::findExecutable(name, {"/usr/sbin", "/sbin"}) : onPath;
}

// Runs `program` with its output in `log` (the FUSE daemon that fusefat
// leaves behind keeps writing there, so no pipe of ours may hold it),
// answering that output when it fails, else empty.
QString Run(const QString &program, const QStringList &args, const QString &log) {
  QProcess process;
  process.setStandardOutputFile(log);
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(program, args);
  if (process.waitForFinished(kToolMilliseconds) && process.exitStatus() == QProcess::NormalExit &&
      process.exitCode() == 0)
    return {};
  QFile output(log);
  output.open(QIODevice::ReadOnly);
  // The program's name comes first, so the answer is not empty even when a failing tool printed
  // nothing; callers take empty as success.
  return program + ": " + QString::fromLocal8Bit(output.readAll()).trimmed();
}

bool IsFuseMount(const QString &path) {
  struct statfs fs {};
  // On a folder where nothing is mounted, statfs succeeds but reports the file system underneath,
  // so the type has to be compared too.
  return ::statfs(QFile::encodeName(path).constData(), &fs) == 0 && fs.f_type == kFuseMagic;
}

} // namespace

FatMount::FatMount() {
  // Opening the device, rather than looking for its name, also catches a node that exists but may
  // not be used.
  const int fuse = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
  if (fuse < 0) {
    FMissing = QStringLiteral("no usable /dev/fuse here");
    return;
  }
  ::close(fuse);
  const QString mkfs = Tool("mkfs.vfat");
  const QString fusefat = Tool("fusefat");
  if (mkfs.isEmpty() || fusefat.isEmpty()) {
    FMissing = QStringLiteral("mkfs.vfat (dosfstools) or fusefat is not installed");
    return;
  }
  const QString image = FDir.filePath("fat.img");
  QFile file(image);
  if (!FDir.isValid() || !file.open(QIODevice::WriteOnly) || !file.resize(kImageBytes) ||
      !QDir(FDir.path()).mkdir("mnt")) {
    FMissing = QStringLiteral("no room for the FAT image");
    return;
  }
  file.close();
  FMissing = Run(mkfs, {image}, FDir.filePath("mkfs.log"));
  if (FMissing.isEmpty())
    FMissing = Run(fusefat, {"-o", "rw+", image, Root()}, FDir.filePath("fusefat.log"));
  // A zero exit code from fusefat is not enough; the mount point itself must report FUSE.
  FMounted = FMissing.isEmpty() && IsFuseMount(Root());
  if (!FMounted && FMissing.isEmpty())
    FMissing = QStringLiteral("fusefat did not mount the image");
}

FatMount::~FatMount() {
  const QString log = FDir.filePath("fusermount.log");
  // A plain unmount fails while something still uses the mount; -z then detaches it at once and
  // finishes when the last user is gone.
  if (FMounted && !Run(Tool("fusermount"), {"-u", Root()}, log).isEmpty())
    Run(Tool("fusermount"), {"-u", "-z", Root()}, log);
}

} // namespace testsupport
