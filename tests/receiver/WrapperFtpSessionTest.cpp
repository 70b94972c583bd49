// An FTP session that is lost for good (the server killed, the session
// dropped midway, its renewal refused): the loss is told at once and once,
// and every later operation on the receiver fails with that cause instead
// of answering that files and folders are missing.
#include "WrapperFixture.h"

#include "TestSupport.h"

#include <QDir>

namespace {

using testsupport::WriteFile;

TEST_F(WrapperTest, ALostFtpSessionIsToldAtOnceAndFailsEveryLaterOperation) {
  const QByteArray big(32 * 1024 * 1024, 'b');  // still on its way when the transfer is broken off
  WriteFile(Pvr.LocalFolder() + "/big.bin", big);
  QDir().mkpath(Pvr.LocalFolder() + "/in");
  struct Case {
    const char *what;
    std::function<void()> lose;
    std::function<void()> finds;  // the operation that meets the loss
  };
  const Case cases[] = {
      {"server killed", [&] { Server().Kill(); },
       [&] { Wrapper->RuzorDirectoryExists("#:\\ProgramFiles\\"); }},
      {"session dropped during a download", [&] { Server().SetAnswer("retr", "drop"); },
       [&] { Wrapper->CopyFiles("#:\\DataFiles\\big.bin", LocalDir() + "in\\", false, false); }},
      {"renewal refused after a broken upload",
       [&] {
         Server().SetAnswer("stor", "abort");
         Server().SetAnswer("greeting", "refuse");
       },
       [&] { Wrapper->CopyFiles(Local("big.bin"), "#:\\DataFiles\\", false, false); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Server().AddFile("/ProgramFiles/x.dat", "x");
    Server().AddFile("/DataFiles/big.bin", big);
    ASSERT_TRUE(OpenFtp(false, 30));
    int dropped = 0;
    Wrapper->SendDisConnectedMsg = [&](QObject *) { ++dropped; };
    c.lose();
    Shown.clear();
    EXPECT_THROW(c.finds(), ERuzorConnectionLost);
    EXPECT_EQ(Count("2: FTP connection has dropped out"), 1);
    EXPECT_EQ(dropped, 1);
    EXPECT_FALSE(KeepAliveTimer()->Enabled());

    const std::function<void()> later[] = {
        [&] { Wrapper->RuzorFileExists("#:\\ProgramFiles\\x.dat"); },
        [&] { Wrapper->RuzorDirectoryExists("#:\\ProgramFiles\\"); },
        [&] { Wrapper->CopyFiles("#:\\ProgramFiles\\x.dat", LocalDir() + "in\\", false, false); },
        [&] { Wrapper->CopyFiles("#:\\ProgramFiles\\*.dat", LocalDir() + "in\\", false, true); },
        [&] { Wrapper->CopyFiles(Local("big.bin"), "#:\\ProgramFiles\\", false, false); },
        [&] { Wrapper->DeleteFiles("#:\\ProgramFiles\\*.dat", true); },
        [&] { Wrapper->RuzorCreateDir("#:\\ProgramFiles\\New"); },
        [&] { Wrapper->RebootRuzor(); },
        [&] { Wrapper->LoadFirmware(cmFTP, Local("big.bin"), LocalDir()); },
    };
    for (const auto &operation : later)
      EXPECT_THROW(operation(), ERuzorConnectionLost);
    EXPECT_EQ(Count("2: FTP connection has dropped out"), 1);
    EXPECT_EQ(Shown.filter("not found").size() + Shown.filter("Unable to locate").size(), 0)
        << Shown.join('\n').toStdString();
    EXPECT_EQ(dropped, 1);

    // Closing is quiet, and a local copy needs no receiver.
    Shown.clear();
    EXPECT_TRUE(Wrapper->CloseRuzorConnection());
    EXPECT_EQ(Shown, QStringList{"1: Closed Ruzor Connection"});
    EXPECT_TRUE(Wrapper->CopyFiles(Local("big.bin"), LocalDir() + "in\\", false, false));
    Wrapper->SendDisConnectedMsg = nullptr;
    FServer.reset();
  }
}

// A session lost right after the log-on, while the top folders are
// looked for, fails the open: told once, and closed again.
TEST_F(WrapperTest, AnFtpOpenWhoseSessionIsLostAtOnceFails) {
  Server().SetAnswer("cwd", "drop");
  EXPECT_FALSE(OpenFtp());
  EXPECT_EQ(Count("2: FTP connection has dropped out"), 1);
  EXPECT_EQ(Shown.last(), "1: Closed Ruzor Connection");
  EXPECT_FALSE(Wrapper->RuzorFileExists("#:\\ProgramFiles\\x.dat"));  // closed: no answer to raise about
}

} // namespace
