// The simulated receiver as a test sets it up: a fresh disk folder, the
// control file that the test program named in the environment at its start
// (filled afresh, removed again at the end), and helpers that change what
// is attached, inject faults and read the drivers' call log.
#pragma once

#include "PvrSimControl.h"

#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <initializer_list>
#include <string>

namespace testsupport {

class SimulatedPvr {
public:
  // Nothing attached yet; the disk is a new one, which holds the
  // receiver's top-level folders (pvrsim::TopFolders()) and nothing else.
  SimulatedPvr();
  ~SimulatedPvr();
  SimulatedPvr(const SimulatedPvr &) = delete;
  SimulatedPvr &operator=(const SimulatedPvr &) = delete;

  // Replaces the attached devices by one per kind ("winusb", "xp", ...).
  void Attach(std::initializer_list<const char *> kinds);
  void Detach() { Attach({}); }
  // Loads, changes and saves the control file.
  void Change(const std::function<void(pvrsim::State &)> &change);
  // what[@command]*count, see drivers/README.md; count -1 is for good.
  void AddFault(const std::string &what, std::uint32_t command = 0, int count = -1);

  // A POSIX path on the receiver's disk for a receiver path ("\a\b.tap").
  QString OnDisk(const QString &receiverPath) const;
  void PutFile(const QString &receiverPath, const QByteArray &bytes) const;
  void PutFolder(const QString &receiverPath) const;
  // Removes everything from the disk, its top-level folders too, for a test
  // of a receiver that shows none.
  void EmptyTheDisk() const;
  // A scratch folder for local files (POSIX path, no trailing "/").
  QString LocalFolder() const;

  std::vector<std::string> Log() const;
  // Log lines that contain `text`.
  int CountLog(const std::string &text) const;
  void ClearLog() const;

private:
  QTemporaryDir Root;
  std::string File;
};

} // namespace testsupport
