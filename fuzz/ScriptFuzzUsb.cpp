// Fuzz target: as script_fuzz, but the run connects over USB to the
// simulated receiver (the driver libraries beside the program), so the
// receiver conditions and the file statements on receiver paths run
// against a disk. Each input gets a fresh disk in the session's temporary
// folder, with the receiver's top folders and a few files on it, and an
// empty call log; what the input left on it goes as the input ends.
//
// The session holds every driver library loaded from its start, so a
// connection's close only lowers a library's count. Loaded and unloaded
// with each input's connection, a library came back at new addresses each
// time: every allocation made through it was then recorded under a stack
// never seen before, in the sanitizer's stack store, which never shrinks.
#include "FuzzSession.h"

#include "PvrSimControl.h"

#include "DynLib.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

QTemporaryDir PvrFolderStore;  // static, so that it goes when the fuzzer ends
QTemporaryDir *const PvrFolder = &PvrFolderStore;
std::string ControlFile;

QString Disk() { return PvrFolder->filePath(QStringLiteral("disk")); }

void PutFile(const QString &path, const QByteArray &bytes) {
  QFile f(path);
  if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
    f.write(bytes);
}

void FreshDisk() {
  const QString disk = Disk();
  for (const char *folder : {"ProgramFiles/Auto Start", "ProgramFiles/Settings", "DataFiles"})
    QDir(disk).mkpath(QString::fromLatin1(folder));
  PutFile(disk + QStringLiteral("/ProgramFiles/Clock.tap"), QByteArray(300, 'c'));
  PutFile(disk + QStringLiteral("/DataFiles/a.dat"), QByteArrayLiteral("a"));
  pvrsim::ClearLog(ControlFile);
}

// The driver libraries read the control file's name as they load, so
// this comes after it is set.
void HoldDriverLibraries() {
  for (const char *name : {"XP.DLL", "Vista.DLL", "tfWinUsb.DLL", "TFDLL.DLL"}) {
    if (plat::LoadLibrary(QString::fromLatin1(name)))
      continue;
    std::fprintf(stderr, "the driver library %s cannot be loaded\n", name);
    std::exit(1);
  }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  ControlFile = PvrFolder->filePath(QStringLiteral("pvr.state")).toStdString();
  pvrsim::State s;
  s.Disk = Disk().toStdString();
  s.Devices.push_back({"winusb", {}});
  pvrsim::Save(ControlFile, s);
  qputenv(pvrsim::kStateFileVariable, QByteArray::fromStdString(ControlFile));
  fuzz::StartSession();
  HoldDriverLibraries();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  FreshDisk();
  fuzz::RunInput(data, size, 1, true);
  fuzz::EmptyFolder(Disk());
  return 0;
}
