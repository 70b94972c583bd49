// Setting up the simulated receiver for one test.
#include "SimulatedPvr.h"

#include "TestSupport.h"

#include <QDir>

#include <algorithm>
#include <cstdio>

namespace testsupport {

// The control file is the one the test program named at its start: the
// environment never changes under the driver libraries' threads.
SimulatedPvr::SimulatedPvr() : File(pvrsim::StateFile()) {
  // LocalFolder() only answers the path, so the folder has to be made here.
  QDir(Root.path()).mkpath("local");
  pvrsim::State s;
  s.Disk = Root.filePath("disk").toStdString();
  pvrsim::MakeNewDisk(s.Disk);
  // The tests of one program share this file, so saving a newly built state replaces what an
  // earlier test set.
  pvrsim::Save(File, s);
  pvrsim::ClearLog(File);
}

// Without its control file no receiver is attached.
SimulatedPvr::~SimulatedPvr() {
  std::remove(File.c_str());
  pvrsim::ClearLog(File);
}

void SimulatedPvr::Change(const std::function<void(pvrsim::State &)> &change) {
  pvrsim::State s;
  // Starts from the saved state, so whatever the callback leaves alone, such as faults when
  // devices are replaced, is kept.
  pvrsim::Load(File, s);
  change(s);
  pvrsim::Save(File, s);
}

void SimulatedPvr::Attach(std::initializer_list<const char *> kinds) {
  Change([&](pvrsim::State &s) {
    // Clearing first makes this a replacement, and lets an empty list detach everything.
    s.Devices.clear();
    for (const char *kind : kinds)
      s.Devices.push_back({kind, {}});
  });
}

void SimulatedPvr::AddFault(const std::string &what, std::uint32_t command, int count) {
  // Faults are appended, so earlier ones stay in the list.
  Change([&](pvrsim::State &s) { s.Faults.push_back({what, command, count}); });
}

QString SimulatedPvr::OnDisk(const QString &receiverPath) const {
  QString relative = receiverPath;
  relative.replace('\\', '/');
  // "\a\b.tap" becomes "/a/b.tap"; joining it gives "disk//a/b.tap", and cleanPath reduces the
  // double slash to one.
  return QDir::cleanPath(Root.filePath("disk") + "/" + relative);
}

void SimulatedPvr::PutFile(const QString &receiverPath, const QByteArray &bytes) const {
  WriteFile(OnDisk(receiverPath), bytes);
}

void SimulatedPvr::PutFolder(const QString &receiverPath) const { QDir().mkpath(OnDisk(receiverPath)); }

void SimulatedPvr::EmptyTheDisk() const {
  QDir disk(Root.filePath("disk"));
  disk.removeRecursively();
  // removeRecursively deletes the disk folder itself too, so it is made again, empty.
  disk.mkpath(".");
}

QString SimulatedPvr::LocalFolder() const { return Root.filePath("local"); }

std::vector<std::string> SimulatedPvr::Log() const { return pvrsim::ReadLog(File); }

int SimulatedPvr::CountLog(const std::string &text) const {
  const std::vector<std::string> lines = Log();
  // Counts lines, not occurrences: a line that holds the text twice adds one, and an empty text
  // matches every line.
  return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string &l) {
    return l.find(text) != std::string::npos;
  }));
}

void SimulatedPvr::ClearLog() const { pvrsim::ClearLog(File); }

} // namespace testsupport
