// Fuzz target: as script_fuzz, but the run connects over USB to the
// simulated receiver (the driver libraries beside the program), so the
// receiver conditions and the file statements on receiver paths run
// against a disk. Each input gets a fresh disk in the session's temporary
// folder, with the receiver's top folders and a few files on it, and an
// empty call log.
#include "FuzzSession.h"

#include "PvrSimControl.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

QTemporaryDir PvrFolderStore;  // static, so that it goes when the fuzzer ends
QTemporaryDir *const PvrFolder = &PvrFolderStore;
std::string ControlFile;

void PutFile(const QString &path, const QByteArray &bytes) {
  QFile f(path);
  if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
    f.write(bytes);
}

void FreshDisk() {
  const QString disk = PvrFolder->filePath(QStringLiteral("disk"));
  QDir(disk).removeRecursively();
  for (const char *folder : {"ProgramFiles/Auto Start", "ProgramFiles/Settings", "DataFiles"})
    QDir(disk).mkpath(QString::fromLatin1(folder));
  PutFile(disk + QStringLiteral("/ProgramFiles/Clock.tap"), QByteArray(300, 'c'));
  PutFile(disk + QStringLiteral("/DataFiles/a.dat"), QByteArrayLiteral("a"));
  pvrsim::ClearLog(ControlFile);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  ControlFile = PvrFolder->filePath(QStringLiteral("pvr.state")).toStdString();
  pvrsim::State s;
  s.Disk = PvrFolder->filePath(QStringLiteral("disk")).toStdString();
  s.Devices.push_back({"winusb", {}});
  pvrsim::Save(ControlFile, s);
  qputenv(pvrsim::kStateFileVariable, QByteArray::fromStdString(ControlFile));
  fuzz::StartSession();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  FreshDisk();
  fuzz::RunInput(data, size, 1, true);
  return 0;
}
