// What the tests of the wrapper's operations share: a wrapper with every
// message shown (level and text) and every help text captured, a fast
// clock, the simulated receiver with its top folders, and connections
// opened over USB or to the test FTP server.
#pragma once

#include "My_RuzorWrap.h"

#include "Clock.h"
#include "ErrorHandler.h"
#include "EventLoop.h"
#include "FtpTestServer.h"
#include "Paths.h"
#include "QtPrinters.h"
#include "SimulatedPvr.h"
#include "Timer.h"

#include <QPlainTextEdit>
#include <QStringList>

#include <gtest/gtest.h>

#include <map>
#include <memory>

// Which connection a test of the shared operations runs over.
enum class Link { Usb, Ftp };

inline std::string LinkName(const ::testing::TestParamInfo<Link> &info) {
  return info.param == Link::Usb ? "Usb" : "Ftp";
}

class WrapperTest : public ::testing::Test {
protected:
  WrapperTest() : SavedSpeed(plat::ClockSpeed()) {
    plat::SetClockSpeed(50);
    plat::SetMessageBoxSink([this](const QString &text) { Boxes << text; });
    Wrapper = new TRuzorWrapper(&Owner);
    Wrapper->SetLogMemo(&Memo);
    Wrapper->SetProgressReportFilter(mlDebug);
    Wrapper->ShowProgressMsg = [this](QObject *) { Seen(Shown, Wrapper->ProgressMsg()); };
    Wrapper->ShowHelpMsg = [this](QObject *) { Seen(Helps, Wrapper->HelpMsg()); };
  }
  ~WrapperTest() override {
    delete Wrapper;  // while the receiver and the server are still there
    plat::SetMessageBoxSink({});
    plat::SetClockSpeed(SavedSpeed);
  }

  // A receiver of `kind`, with the top folders of its fresh disk, opened
  // automatically.
  bool OpenUsb(bool testMode = false, const char *kind = "winusb") {
    Pvr.Attach({kind});
    return Wrapper->OpenRuzorConnection(cmUSB, testMode, {}, {}, {}, 0, dll_Automatic, 0);
  }

  // The test FTP server, started on first use.
  testsupport::FtpTestServer &Server() {
    if (!FServer) {
      FServer = std::make_unique<testsupport::FtpTestServer>();
      FServer->AddFolder("/ProgramFiles");
      FServer->AddFolder("/DataFiles");
    }
    return *FServer;
  }
  bool OpenFtp(bool testMode = false, int keepAliveSecs = 0,
               const QString &password = testsupport::FtpTestServer::Password()) {
    EXPECT_TRUE(Server().Started());
    return Wrapper->OpenRuzorConnection(cmFTP, testMode, QStringLiteral("127.0.0.1"),
                                        testsupport::FtpTestServer::User(), password,
                                        Server().Port(), dll_Automatic, keepAliveSecs);
  }
  bool Open(Link link, bool testMode = false) { return link == Link::Usb ? OpenUsb(testMode) : OpenFtp(testMode); }

  // Puts a file on the receiver's disk ("\ProgramFiles\a.dat") of the link.
  void PutOnReceiver(Link link, const QString &receiverPath, const QByteArray &bytes) {
    if (link == Link::Usb) {
      Pvr.PutFile(receiverPath, bytes);
      return;
    }
    QString serverPath = receiverPath;
    Server().AddFile(serverPath.replace('\\', '/'), bytes);
  }
  // The POSIX path of a receiver path on the link's disk.
  QString OnDisk(Link link, const QString &receiverPath) {
    if (link == Link::Usb)
      return Pvr.OnDisk(receiverPath);
    QString serverPath = receiverPath;
    return Server().Root() + serverPath.replace('\\', '/');
  }
  // A local file in Windows form, in a scratch folder.
  QString Local(const QString &name) const { return plat::ToWindows(Pvr.LocalFolder() + "/" + name); }
  QString LocalDir() const { return plat::ToWindows(Pvr.LocalFolder()) + "\\"; }

  // Runs `action` once, the moment the message or help text `shown` is
  // shown (before the wrapper goes on).
  void When(const QString &shown, std::function<void()> action) { Hooks[shown] = std::move(action); }

  // Handles events until `done` or `realMs` of real time.
  static bool WaitFor(const std::function<bool()> &done, double realMs = 3000) {
    return plat::WaitUntil(done, realMs * plat::ClockSpeed(), 5 * plat::ClockSpeed());
  }

  // The rule for a wildcard `path` without matches: an error and False, or
  // with the warning suppressed a note and True. `run` makes the call.
  void ExpectNoMatchRule(const QString &path, const std::function<bool(bool suppressed)> &run) {
    for (bool suppressed : {false, true}) {
      SCOPED_TRACE(suppressed);
      Shown.clear();
      EXPECT_EQ(run(suppressed), suppressed);
      EXPECT_EQ(Shown.value(Shown.size() - 1),
                suppressed ? "4: Unable to locate any files satisfying '" + path + "' - warning suppressed by script"
                           : "2: Error: Unable to locate any files satisfying '" + path + "'");
    }
  }

  // "level: text" as shown; -1 when not shown.
  int IndexOf(const QString &levelAndText) const { return static_cast<int>(Shown.indexOf(levelAndText)); }
  bool Saw(const QString &levelAndText) const { return Shown.contains(levelAndText); }
  int Count(const QString &levelAndText) const { return static_cast<int>(Shown.count(levelAndText)); }

  plat::TTimer *KeepAliveTimer() const {
    for (QObject *child : Owner.children())
      if (auto *timer = dynamic_cast<plat::TTimer *>(child))
        return timer;
    return nullptr;
  }

  testsupport::SimulatedPvr Pvr;
  std::unique_ptr<testsupport::FtpTestServer> FServer;
  QPlainTextEdit Memo;
  QObject Owner;
  TRuzorWrapper *Wrapper = nullptr;  // owned by Owner
  QStringList Shown;
  QStringList Helps;
  QStringList Boxes;

private:
  void Seen(QStringList &list, const QString &text) {
    list << text;
    const auto hook = Hooks.find(text);
    if (hook == Hooks.end())
      return;
    const std::function<void()> action = std::move(hook->second);
    Hooks.erase(hook);
    action();
  }

  std::map<QString, std::function<void()>> Hooks;
  double SavedSpeed;
};

// The tests that run alike over USB and FTP.
class WrapperLinkTest : public WrapperTest, public ::testing::WithParamInterface<Link> {};
