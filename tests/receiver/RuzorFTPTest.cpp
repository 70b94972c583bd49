// The receiver's disk over FTP, against the test FTP server: server paths,
// the search and its folder cache, the existence tests, copies, turbo
// detection and switching, and which operations count as activity.
#include "RuzorFTP.h"

#include "Clock.h"
#include "FileSys.h"
#include "FtpClient.h"
#include "FtpTestServer.h"
#include "Paths.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

using testsupport::FtpTestServer;
using testsupport::ReadFile;
using testsupport::WriteFile;

// Runs TRuzorFTP against a test FTP server and judges it by its return values, the commands the
// server logged and the files left on disk. SetUp fills the server, maps drive C: to a temporary
// folder, logs on and then clears the log, so a test sees only its own commands. SetAnswer makes
// the server accept, refuse or break off chosen commands. The session remembers its current
// folder, turbo method and turbo state between calls, so the order of calls within a test matters.
// Tests that need a different folder tree or a fresh logon build their own server and client.
class RuzorFTPTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(FServer.Started());
    FServer.AddFile("/ProgramFiles/a.dat", "abc");
    FServer.AddFolder("/ProgramFiles/Sub");
    FServer.AddFolder("/DataFiles");
    plat::MapDrive('C', FLocal.path());
    ASSERT_TRUE(LogOn());
    FServer.ClearCommands();
  }
  // The drive mapping outlives the fixture, while the temporary folder does not, so C: must not
  // keep pointing there.
  void TearDown() override { plat::MapDrive('C', QDir::homePath()); }

  bool LogOn() {
    return FFtp.OpenComms("127.0.0.1", FtpTestServer::User(), FtpTestServer::Password(), FServer.Port());
  }
  QStringList Commands() const { return FServer.Commands(); }
  // Compares whole commands: "CWD /" does not count "CWD /ProgramFiles".
  int Count(const QString &command) const { return static_cast<int>(Commands().count(command)); }

  FtpTestServer FServer;
  QTemporaryDir FLocal;  // drive C:
  plat::FtpClient FClient;
  // Takes the address of FClient, so it is declared after it and destroyed before it.
  TRuzorFTP FFtp{&FClient};
};

TEST_F(RuzorFTPTest, SendsServerPathsForReceiverPaths) {
  struct Case {
    const char *what;
    std::function<bool()> run;
    const char *command;
  };
  // The rows build on each other: the first creates /New and the third removes it again, which the
  // checks after the loop rely on.
  const Case cases[] = {
      {"folder without its separator", [&] { return FFtp.MkDir("#:\\New\\"); }, "MKD /New"},
      {"\"/\" read as \"\\\"", [&] { return FFtp.MkDir("#:/DataFiles/b"); }, "MKD /DataFiles/b"},
      {"removal keeps the separator", [&] { return FFtp.RmDir("#:\\New\\"); }, "RMD /New/"},
      {"file", [&] { return FFtp.DeleteFile("#:\\ProgramFiles\\a.dat"); }, "DELE /ProgramFiles/a.dat"},
      {"no \"#:\": all the text stays", [&] { return FFtp.DeleteFile("x\\y.dat"); }, "DELE x/y.dat"},
      {"the root", [&] { return FFtp.FileExists("#:\\none.dat"); }, "CWD /"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    FServer.ClearCommands();
    c.run();
    // Only the first command is compared; value(0) gives an empty string, not a crash, if nothing
    // was sent.
    EXPECT_EQ(Commands().value(0), c.command);
  }
  EXPECT_FALSE(QFileInfo::exists(FServer.Root() + "/New"));
  EXPECT_TRUE(QFileInfo(FServer.Root() + "/DataFiles/b").isDir());
  EXPECT_FALSE(QFileInfo::exists(FServer.Root() + "/ProgramFiles/a.dat"));
}

TEST_F(RuzorFTPTest, ChangesTheServerFolderOnlyWhenItDiffers) {
  const int NoMore = static_cast<int>(plat::ERROR_NO_MORE_FILES);
  const int Refused = static_cast<int>(plat::ERROR_INTERNET_EXTENDED_ERROR);
  struct Step {
    const char *path;
    int code;
    int changes;  // "CWD /ProgramFiles" sent so far
  };
  // The counts add up over the steps, as the log is not cleared in between. The failed change to
  // Missing makes the next step select ProgramFiles again, from 1 to 2, whereas a mask without a
  // match leaves the remembered folder valid.
  const Step steps[] = {
      {"#:\\ProgramFiles\\*.dat", 0, 1},
      {"#:\\ProgramFiles\\a.dat", 0, 1},  // the same folder: no command
      {"#:\\Missing\\*.dat", Refused, 1}, // cannot be selected: the cache is cleared
      {"#:\\ProgramFiles\\*.dat", 0, 2},
      {"#:\\ProgramFiles\\*.txt", NoMore, 2},
  };
  for (const Step &s : steps) {
    SCOPED_TRACE(s.path);
    plat::TSearchRec F;
    // A search that fails must wipe what the record held before, not just return a code.
    F.Name = "stale";
    EXPECT_EQ(FFtp.FindFirst(s.path, 0, F), s.code);
    EXPECT_EQ(F.Name, s.code == 0 ? "a.dat" : "");
    EXPECT_EQ(F.Size, s.code == 0 ? 3 : 0);
    EXPECT_EQ(F.Time != 0, s.code == 0);
    FFtp.FindClose(F);
    EXPECT_EQ(Count("CWD /ProgramFiles"), s.changes);
  }
}

TEST_F(RuzorFTPTest, SearchNeedsAReceiverFolder) {
  for (const char *path : {"#:x.dat", "C:\\x.dat", ""}) {
    SCOPED_TRACE(path);
    plat::TSearchRec F;
    try {
      FFtp.FindFirst(path, 0, F);
      ADD_FAILURE() << "no exception";
    } catch (const plat::Exception &e) {
      EXPECT_EQ(e.Message, QString("FindFirst('") + path + "') should contain #:\\");
    }
    // Closing must also work on a record whose search ended in an exception.
    FFtp.FindClose(F);
  }
  // The root's parent part is empty.
  EXPECT_THROW(FFtp.DirectoryExists("#:\\"), plat::Exception);
}

TEST_F(RuzorFTPTest, TellsFilesAndFoldersApartByExactName) {
  struct Case {
    const char *path;
    bool isDir, isFile;
  };
  // DirectoryExists looks for the last name inside its parent folder and ignores a closing
  // separator. FileExists searches the folder before the last separator, so "#:\DataFiles\" is no
  // file because that folder holds none. Names are compared with their case, but a mask such as
  // "*.dat" counts as a file once something matches it.
  const Case cases[] = {
      {"#:\\ProgramFiles\\", true, true},  // an empty name matches any file in the folder
      {"#:\\DataFiles\\", true, false},
      {"#:\\ProgramFiles", true, false},
      {"#:\\programfiles", false, false},
      {"#:\\ProgramFiles\\Sub", true, false},
      {"#:\\ProgramFiles\\a.dat", false, true},
      {"#:\\ProgramFiles\\A.DAT", false, false},
      {"#:\\ProgramFiles\\*.dat", false, true},
      {"#:\\Missing\\a.dat", false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(FFtp.DirectoryExists(c.path), c.isDir);
    EXPECT_EQ(FFtp.FileExists(c.path), c.isFile);
  }
  FServer.ClearCommands();
  // The last row ended with a folder that could not be selected, so no folder is remembered and
  // the change to the parent is bound to be sent.
  FFtp.DirectoryExists("#:\\ProgramFiles\\");
  EXPECT_EQ(Commands().value(0), "CWD /");
}

TEST_F(RuzorFTPTest, CopiesOnlyBetweenTheReceiverAndALocalFolder) {
  WriteFile(FLocal.filePath("x/a.dat"), "local");
  WriteFile(FLocal.filePath("my#dir/a.dat"), "hash");
  // No file is written to this folder beforehand, so it has to be created for the downloads.
  QDir().mkpath(FLocal.filePath("down"));
  struct Case {
    const char *source, *dest;
    bool result;
    const char *arrives;  // the file that must then hold the content
    const char *content;
  };
  // A destination ending in a separator keeps the source's name; otherwise its last part is the
  // new name. The order matters, since the second row uploads the b.dat that the next two
  // download. The source in "my#dir" is turned down although the file exists.
  const Case cases[] = {
      {"C:\\x\\a.dat", "#:\\ProgramFiles\\", true, "server:/ProgramFiles/a.dat", "local"},
      {"C:\\x\\a.dat", "#:\\DataFiles\\b.dat", true, "server:/DataFiles/b.dat", "local"},
      {"#:\\DataFiles\\b.dat", "C:\\down\\", true, "local:down/b.dat", "local"},
      {"#:\\DataFiles\\b.dat", "C:\\down\\c.dat", true, "local:down/c.dat", "local"},
      {"C:\\my#dir\\a.dat", "#:\\DataFiles\\", false, "", ""},
      {"#:\\ProgramFiles\\a.dat", "#:\\DataFiles\\", false, "", ""},
      {"C:\\x\\a.dat", "C:\\down\\", false, "", ""},
      {"C:\\x\\missing.dat", "#:\\DataFiles\\", false, "", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.source) + " to " + c.dest);
    FServer.ClearCommands();
    EXPECT_EQ(FFtp.CopyFile(c.source, c.dest), c.result);
    const QString arrives = c.arrives;
    if (arrives.startsWith("server:")) {
      // mid(7) cuts off "server:", and mid(6) below cuts off "local:".
      EXPECT_EQ(ReadFile(FServer.Root() + arrives.mid(7)), c.content);
    }
    if (arrives.startsWith("local:")) {
      EXPECT_EQ(ReadFile(FLocal.filePath(arrives.mid(6))), c.content);
    }
    if (!c.result) {
      // A refused copy must be turned down before any transfer starts, not undone afterwards.
      EXPECT_EQ(Commands().filter("STOR").size() + Commands().filter("RETR").size(), 0);
    }
  }
  // Three of the refused copies would have created this file or another in the same folder.
  EXPECT_FALSE(QFileInfo::exists(FServer.Root() + "/DataFiles/a.dat"));
}

TEST_F(RuzorFTPTest, AFailedDownloadIsNoSuccessEvenOverAnExistingFile) {
  // With a file already at the destination, a test for its existence alone would take the failed
  // download for a success.
  WriteFile(FLocal.filePath("down/gone.dat"), "mine");
  EXPECT_FALSE(FFtp.CopyFile("#:\\DataFiles\\gone.dat", "C:\\down\\"));
  EXPECT_EQ(ReadFile(FLocal.filePath("down/gone.dat")), "mine");
}

// The server breaks the upload off as on a full disk; the session goes on
// in the folder and turbo mode it had.
TEST_F(RuzorFTPTest, AnUploadTheServerBreaksOffLeavesTheSessionAsItWas) {
  FServer.SetAnswer("turbo_on", "accept");
  // Finding out the method sends "SITE TURBO OFF", so that command has to be accepted too, or the
  // SITE method would not be chosen.
  FServer.SetAnswer("turbo_off", "accept");
  FFtp.SetTurbo(true);
  ASSERT_TRUE(FFtp.TurboActive());
  ASSERT_TRUE(FFtp.FileExists("#:\\ProgramFiles\\a.dat"));  // selects /ProgramFiles
  // Far more than the sockets hold, so the upload is still being sent when
  // the server breaks it off, and libcurl gives the connection up.
  WriteFile(FLocal.filePath("big.bin"), QByteArray(32 * 1024 * 1024, 'b'));
  FServer.SetAnswer("stor", "abort");
  EXPECT_FALSE(FFtp.CopyFile("C:\\big.bin", "#:\\DataFiles\\"));
  FServer.SetAnswer("stor", "accept");

  // Turbo, switched by command, is on in the session the server has now.
  const QStringList commands = FServer.Commands();
  // The log was cleared after the first logon, so a "USER" in it comes from a renewed session, and
  // the switch must follow it. A switch from before the renewal would have the smaller index.
  EXPECT_GT(commands.lastIndexOf("SITE TURBO ON"), commands.lastIndexOf("USER pvr"));
  EXPECT_TRUE(FFtp.TurboActive());
  FServer.ClearCommands();
  EXPECT_TRUE(FFtp.FileExists("#:\\ProgramFiles\\a.dat"));
  // The upload went to DataFiles, yet the folder selected before it is still current, so the
  // search needs no change of folder.
  EXPECT_EQ(Count("CWD /ProgramFiles"), 0);  // still the server's current folder
  WriteFile(FLocal.filePath("small.dat"), "small");
  EXPECT_TRUE(FFtp.CopyFile("C:\\small.dat", "#:\\DataFiles\\"));
  EXPECT_EQ(ReadFile(FServer.Root() + "/DataFiles/small.dat"), "small");
  EXPECT_TRUE(FFtp.RmDir("#:\\ProgramFiles\\Sub"));
  EXPECT_FALSE(QFileInfo::exists(FServer.Root() + "/ProgramFiles/Sub"));
}

// A server whose "SITE TURBO ON" changes the mapping and puts the session
// back at the top: the renewed session is switched first and only then
// sent into its folder, as the session it replaces was.
TEST_F(RuzorFTPTest, ARenewedSessionIsSwitchedBeforeItsFolderIsSelected) {
  // This file exists only in the turbo tree, so finding it proves that the session is mapped
  // there.
  FServer.AddFile("/turbo/ProgramFiles/rsmall.dat", "seen in turbo mode");
  FServer.AddFolder("/turbo/DataFiles");
  FServer.SetAnswer("turbo_on", "remap");
  FServer.SetAnswer("turbo_off", "remap");
  FFtp.SetTurbo(true);
  ASSERT_TRUE(FFtp.TurboActive());
  ASSERT_TRUE(FFtp.FileExists("#:\\ProgramFiles\\rsmall.dat"));
  WriteFile(FLocal.filePath("big.bin"), QByteArray(32 * 1024 * 1024, 'b'));
  FServer.SetAnswer("stor", "abort");
  FServer.ClearCommands();
  EXPECT_FALSE(FFtp.CopyFile("C:\\big.bin", "#:\\DataFiles\\"));
  FServer.SetAnswer("stor", "accept");

  // From the last "USER" on, the list holds only what the renewed session was sent.
  const QStringList renewal = FServer.Commands().mid(FServer.Commands().lastIndexOf("USER pvr"));
  EXPECT_LT(renewal.indexOf("SITE TURBO ON"), renewal.indexOf("CWD /ProgramFiles")) << renewal.join('\n').toStdString();
  // indexOf gives -1 for a command that is absent, which would pass the comparison above; this
  // check rules that out.
  EXPECT_GE(renewal.indexOf("SITE TURBO ON"), 0);
  EXPECT_TRUE(FFtp.TurboActive());
  EXPECT_TRUE(FFtp.FileExists("#:\\ProgramFiles\\rsmall.dat"));
}

// Whatever the turbo method, an upload that breaks off leaves the old file
// of its name whole, and no upload leaves a temporary file beside it.
TEST_F(RuzorFTPTest, AnUploadReplacesTheOldFileOnlyWhenWholeInEveryTurboMethod) {
  const QByteArray big(32 * 1024 * 1024, 'n');  // still on its way when broken off
  WriteFile(FLocal.filePath("up.bin"), big);
  struct Case {
    TTurboMethod method;
    const char *siteAnswer;
    QString folder;  // the server folder "#:\DataFiles" then stands for
  };
  // Each row pairs the server's answer to the SITE command with the folder that method leads to.
  // Only the turbo folder method moves "#:\DataFiles" to another place on the server.
  const Case cases[] = {
      {tmNone, "refuse", "/DataFiles"},
      {tmSiteCommand, "accept", "/DataFiles"},
      {tmTurboFolder, "refuse", "/turbo/DataFiles"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.method);
    FtpTestServer server;
    server.AddFolder("/ProgramFiles");
    server.AddFolder("/DataFiles");
    // The turbo tree must exist only for its own row, as its presence is what makes the detection
    // choose that method. For the others this adds a folder that is already there.
    server.AddFolder(c.method == tmTurboFolder ? "/turbo/ProgramFiles" : "/ProgramFiles");
    server.AddFolder(c.folder);
    server.SetAnswer("turbo_on", c.siteAnswer);
    server.SetAnswer("turbo_off", c.siteAnswer);
    plat::FtpClient client;
    TRuzorFTP ftp(&client);
    ASSERT_TRUE(ftp.OpenComms("127.0.0.1", FtpTestServer::User(), FtpTestServer::Password(), server.Port()));
    ftp.SetTurbo(true);
    // An assertion that stops the test, because the paths checked below hold only for the expected
    // method.
    ASSERT_EQ(ftp.TurboMethod(), c.method);
    const QString onDisk = server.Root() + c.folder;
    server.AddFile(c.folder + "/up.bin", "old");

    server.SetAnswer("stor", "abort");
    EXPECT_FALSE(ftp.CopyFile("C:\\up.bin", "#:\\DataFiles\\"));
    // The broken upload must not have touched the old content, so new data cannot be written
    // straight over the file.
    EXPECT_EQ(ReadFile(onDisk + "/up.bin"), "old");
    server.SetAnswer("stor", "accept");
    EXPECT_TRUE(ftp.CopyFile("C:\\up.bin", "#:\\DataFiles\\"));
    // Compared inside EXPECT_TRUE so that a failure does not print 32 MB of data.
    EXPECT_TRUE(ReadFile(onDisk + "/up.bin") == big);
    // The full folder listing also reveals a leftover under whatever temporary name was used.
    EXPECT_EQ(testsupport::Entries(onDisk), QStringList{"up.bin"});
  }
}

TEST_F(RuzorFTPTest, LoadsFirmwareIntoTheFirmwareFolder) {
  FServer.AddFolder("/firmware");
  WriteFile(FLocal.filePath("fw/new.tfd"), "firmware");
  // Only the file's own name is carried over: "C:\fw\new.tfd" arrives as "/firmware/new.tfd".
  EXPECT_TRUE(FFtp.LoadNewFirmware("C:\\fw\\new.tfd"));
  EXPECT_EQ(ReadFile(FServer.Root() + "/firmware/new.tfd"), "firmware");
}

// How each kind of server is found out, and what switching then sends.
TEST_F(RuzorFTPTest, FindsOutAndSwitchesTheTurboMethod) {
  struct Case {
    const char *what;
    const char *siteAnswer;
    QStringList folders;
    TTurboMethod method;
    bool activeWhenOn;
    const char *deleteCommand;  // what deleting "#:\ProgramFiles\x.dat" then sends
  };
  // The SITE command is tried first, and the turbo tree counts only if that is refused. Either
  // /turbo/ProgramFiles or /turbo/DataFiles is enough, and the prefix then applies to all receiver
  // paths: with just /turbo/DataFiles present, a deletion in ProgramFiles still goes to
  // /turbo/ProgramFiles. /turbo/Other alone proves nothing.
  const Case cases[] = {
      {"SITE command", "accept", {}, tmSiteCommand, true, "DELE /ProgramFiles/x.dat"},
      {"turbo tree of ProgramFiles", "refuse", {"/turbo/ProgramFiles"}, tmTurboFolder, true,
       "DELE /turbo/ProgramFiles/x.dat"},
      {"turbo tree of DataFiles", "refuse", {"/turbo/DataFiles"}, tmTurboFolder, true,
       "DELE /turbo/ProgramFiles/x.dat"},
      {"turbo tree without its plain folder", "refuse", {"/turbo/Other"}, tmNone, false,
       "DELE /ProgramFiles/x.dat"},
      {"no method", "refuse", {}, tmNone, false, "DELE /ProgramFiles/x.dat"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    FtpTestServer server;
    server.AddFolder("/ProgramFiles");
    server.AddFolder("/DataFiles");
    for (const QString &folder : c.folders)
      server.AddFolder(folder);
    server.SetAnswer("turbo_on", c.siteAnswer);
    server.SetAnswer("turbo_off", c.siteAnswer);
    plat::FtpClient client;
    TRuzorFTP ftp(&client);
    ASSERT_TRUE(ftp.OpenComms("127.0.0.1", FtpTestServer::User(), FtpTestServer::Password(), server.Port()));
    // Logging on does not look for the method; the first SetTurbo does.
    EXPECT_EQ(ftp.TurboMethod(), tmUnknown);

    ftp.SetTurbo(true);
    EXPECT_EQ(ftp.TurboMethod(), c.method);
    EXPECT_EQ(ftp.TurboActive(), c.activeWhenOn);
    const QStringList switching = server.Commands();
    EXPECT_EQ(switching.count("SITE TURBO OFF"), 1);  // the detection
    // With the folder method, turbo is a matter of different paths, so switching it on sends no
    // SITE command.
    EXPECT_EQ(switching.count("SITE TURBO ON"), c.method == tmSiteCommand ? 1 : 0);
    server.ClearCommands();
    // The file does not exist, so the result is of no interest; only the path in the command is.
    ftp.DeleteFile("#:\\ProgramFiles\\x.dat");
    EXPECT_EQ(server.Commands().value(0), c.deleteCommand);

    // Closing switches turbo off by the same method, then logs off.
    server.ClearCommands();
    EXPECT_TRUE(ftp.CloseComms());
    EXPECT_FALSE(ftp.TurboActive());
    const QStringList closing = server.Commands();
    // What leaving turbo takes depends on the method: a SITE command, a change back to the root,
    // or nothing, in which case "QUIT" comes first.
    EXPECT_EQ(closing.value(0), c.method == tmSiteCommand ? "SITE TURBO OFF"
                                : c.method == tmTurboFolder ? "CWD /"
                                                            : "QUIT");
    EXPECT_EQ(closing.last(), "QUIT");
    EXPECT_FALSE(client.Connected());
  }
}

TEST_F(RuzorFTPTest, TurboStaysOnWhenTheServerRefusesToSwitchItOff) {
  FServer.SetAnswer("turbo_on", "accept");
  FServer.SetAnswer("turbo_off", "accept");
  FFtp.SetTurbo(true);
  ASSERT_TRUE(FFtp.TurboActive());
  // Refused only now, after the method has been found, so the refusal hits the switch itself and
  // not the detection.
  FServer.SetAnswer("turbo_off", "refuse");
  FFtp.SetTurbo(false);
  // TurboActive reports the state the server is in, not the one last asked for.
  EXPECT_TRUE(FFtp.TurboActive());
}

TEST_F(RuzorFTPTest, FindsTheMethodAgainAfterEachLogOn) {
  FServer.SetAnswer("turbo_on", "accept");
  FServer.SetAnswer("turbo_off", "accept");
  FFtp.SetTurbo(true);
  FFtp.SetTurbo(false);
  ASSERT_EQ(FFtp.TurboMethod(), tmSiteCommand);
  // A new logon may reach a server that behaves differently, so it forgets both the method and the
  // turbo state.
  ASSERT_TRUE(LogOn());
  EXPECT_EQ(FFtp.TurboMethod(), tmUnknown);
  EXPECT_FALSE(FFtp.TurboActive());
  // The same server now answers as another kind would; a method kept from the first logon would
  // still be tmSiteCommand at the end.
  FServer.SetAnswer("turbo_off", "refuse");
  FServer.AddFolder("/turbo/ProgramFiles");
  FFtp.SetTurbo(true);
  EXPECT_EQ(FFtp.TurboMethod(), tmTurboFolder);
}

TEST_F(RuzorFTPTest, CountsOnlyRealWorkAsActivity) {
  FServer.SetAnswer("turbo_on", "accept");
  FServer.SetAnswer("turbo_off", "accept");
  FFtp.SetTurbo(false);  // finds out the method first
  struct Case {
    const char *what;
    std::function<void()> run;
    bool stamps;
  };
  // A stamp marks the attempt, not its success: the refused reboot and the deletion of a missing
  // file both count. Log-off comes last because the other rows need the session.
  const Case cases[] = {
      {"keep-alive", [&] { EXPECT_TRUE(FFtp.KeepConnectionAlive()); }, false},
      {"error code", [&] { EXPECT_EQ(FFtp.GetFTPOpenComms_ErrCode(), 0); }, false},
      {"turbo command", [&] { FFtp.SetTurbo(true); }, false},
      {"reboot", [&] { EXPECT_FALSE(FFtp.ResetRuzor()); }, true},
      {"folder test", [&] { FFtp.DirectoryExists("#:\\DataFiles"); }, true},
      {"new folder", [&] { FFtp.MkDir("#:\\DataFiles\\n"); }, true},
      {"deletion", [&] { FFtp.DeleteFile("#:\\DataFiles\\none"); }, true},
      {"log-off", [&] { FFtp.CloseComms(); }, true},
  };
  std::uint32_t tick = 100000;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const std::uint32_t before = FFtp.LastActivity();
    tick += 100000;
    // The clock is moved on before each operation, so a new stamp cannot be mistaken for the
    // earlier one.
    plat::SetTickCount(tick);
    c.run();
    if (c.stamps)
      EXPECT_GE(FFtp.LastActivity(), tick);
    else
      EXPECT_EQ(FFtp.LastActivity(), before);
  }
}

TEST_F(RuzorFTPTest, AnswersTheServersVerdictOnRebootAndKeepAlive) {
  // Without an answer set, the server refuses the reboot command.
  EXPECT_FALSE(FFtp.ResetRuzor());
  FServer.SetAnswer("reboot", "accept");
  EXPECT_TRUE(FFtp.ResetRuzor());
  EXPECT_TRUE(FFtp.KeepConnectionAlive());
  FServer.SetAnswer("rest0", "refuse");
  EXPECT_FALSE(FFtp.KeepConnectionAlive());
  // Unlike a refusal, this ends the connection, so it has to be the last answer tried.
  FServer.SetAnswer("rest0", "drop");
  EXPECT_FALSE(FFtp.KeepConnectionAlive());
  EXPECT_FALSE(FFtp.FileExists("#:\\ProgramFiles\\a.dat"));  // the connection is gone
}

TEST(RuzorFTPLogon, KeepsTheClientsErrorCode) {
  FtpTestServer server;
  plat::FtpClient client;
  TRuzorFTP ftp(&client);
  // A failed logon must not block the object: the same one logs on below with the right password,
  // and that success sets the stored code back to 0.
  EXPECT_FALSE(ftp.OpenComms("127.0.0.1", FtpTestServer::User(), "wrong", server.Port()));
  EXPECT_EQ(ftp.GetFTPOpenComms_ErrCode(), static_cast<int>(plat::ERROR_INTERNET_INCORRECT_PASSWORD));
  EXPECT_TRUE(ftp.OpenComms("127.0.0.1", FtpTestServer::User(), FtpTestServer::Password(), server.Port()));
  EXPECT_EQ(ftp.GetFTPOpenComms_ErrCode(), 0);
}

} // namespace
