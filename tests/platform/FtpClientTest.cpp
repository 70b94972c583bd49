// The FTP client against real servers on 127.0.0.1: the test server (with
// and without MLSD) and vsftpd.
#include "FtpClient.h"

#include "DosDateTime.h"
#include "FileSizeLimit.h"
#include "FileSys.h"
#include "AnyFtpServer.h"
#include "FtpTestServer.h"
#include "Paths.h"
#include "TestSupport.h"
#include "VsftpdTestServer.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

namespace {

using plat::FtpClient;
using plat::FtpSearchRec;
using testsupport::FtpTestServer;
using testsupport::ReadFile;
using testsupport::VsftpdTestServer;
using testsupport::WriteFile;

const QDateTime kOldTime(QDate(2021, 3, 5), QTime(12, 34, 56), Qt::UTC);

std::int32_t DosOf(const QDateTime &utc) { return plat::DateTimeToFileDate(utc.toLocalTime()); }

void SetModified(const QString &posix, const QDateTime &when) {
  QFile f(posix);
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
}

void LogOn(FtpClient &client, int port, const QString &user, const QString &password) {
  client.SetServerName("127.0.0.1");
  client.SetServerPort(port);
  client.SetUserName(user);
  client.SetPassword(password);
  client.Connect();
}

int CountStartingWith(const QStringList &lines, const QString &prefix) {
  return static_cast<int>(std::count_if(lines.begin(), lines.end(),
                                        [&](const QString &l) { return l.startsWith(prefix); }));
}

// Every name a search finds, sorted.
QStringList FindAll(FtpClient &client, const QString &searchPath, int attr) {
  QStringList names;
  FtpSearchRec rec;
  for (int rc = client.FindFirst(searchPath, attr, rec); rc == 0; rc = client.FindNext(rec))
    names << rec.Name;
  client.FindClose(rec);
  names.sort();
  return names;
}

TEST(FtpClientLogon, ReportsEachFailureByItsWinInetNumber) {
  FtpTestServer server;
  ASSERT_TRUE(server.Started());
  FtpTestServer waiting;  // greets with "120 ..." and closes: no welcome
  ASSERT_TRUE(waiting.Started());
  waiting.SetAnswer("greeting", "wait");
  QTcpServer silent;  // takes connections (the system does) but never greets
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
  QTcpServer gone;
  ASSERT_TRUE(gone.listen(QHostAddress::LocalHost, 0));
  const int closedPort = gone.serverPort();
  gone.close();

  struct Case {
    const char *what;
    QString host;
    int port;
    QString password;
    plat::DWORD expected;
  };
  const Case cases[] = {
      {"right password", "127.0.0.1", server.Port(), FtpTestServer::Password(), 0},
      {"wrong password", "127.0.0.1", server.Port(), "wrong", plat::ERROR_INTERNET_INCORRECT_PASSWORD},
      {"nobody listening", "127.0.0.1", closedPort, "x", plat::ERROR_INTERNET_CANNOT_CONNECT},
      {"greeting that is no welcome", "127.0.0.1", waiting.Port(), FtpTestServer::Password(),
       plat::ERROR_INTERNET_CANNOT_CONNECT},
      {"never greets", "127.0.0.1", silent.serverPort(), "x", plat::ERROR_INTERNET_TIMEOUT},
      {"name not found", "no-such-host.invalid", 21, "x", plat::ERROR_INTERNET_NAME_NOT_RESOLVED},
      {"not a host name", "127.0.0.1/x", 21, "x", plat::ERROR_INTERNET_NAME_NOT_RESOLVED},
      {"line break in the password", "127.0.0.1", server.Port(), "pw\r\nDELE /x",
       plat::ERROR_INVALID_PARAMETER},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    FtpClient client;
    client.SetTimeouts(1, 5);
    client.SetServerName(c.host);
    client.SetServerPort(c.port);
    client.SetUserName(FtpTestServer::User());
    client.SetPassword(c.password);
    client.Connect();
    EXPECT_EQ(client.Connected(), c.expected == 0);
    EXPECT_EQ(client.LastError(), c.expected);
    EXPECT_FALSE(plat::FtpErrorText(client.LastError()).isEmpty() && c.expected != 0);
  }
  EXPECT_EQ(CountStartingWith(server.Commands(), "DELE"), 0);
}

// A greeting that is no welcome, a refusal or a "120" wait and a close, is a
// connection refused, told with the server's own reply.
TEST(FtpClientLogon, TellsARefusedConnectionWithTheServersReply) {
  FtpTestServer server;
  ASSERT_TRUE(server.Started());
  FtpClient client;
  client.SetTimeouts(5, 5);
  const struct {
    const char *greeting, *reply;
  } refusals[] = {{"refuse", "421 Too many users."}, {"wait", "120 Service ready in 5 minutes."}};
  for (const auto &r : refusals) {
    SCOPED_TRACE(r.greeting);
    server.SetAnswer("greeting", r.greeting);
    LogOn(client, server.Port(), FtpTestServer::User(), FtpTestServer::Password());
    EXPECT_FALSE(client.Connected());
    EXPECT_EQ(client.LastError(), plat::ERROR_INTERNET_CANNOT_CONNECT);
    EXPECT_EQ(client.LastResponseInfo(), r.reply);
    EXPECT_TRUE(server.Commands().isEmpty());  // no log-on was tried
  }

  server.SetAnswer("greeting", "accept");
  LogOn(client, server.Port(), FtpTestServer::User(), "wrong");
  EXPECT_EQ(client.LastError(), plat::ERROR_INTERNET_INCORRECT_PASSWORD);
  EXPECT_TRUE(client.LastResponseInfo().startsWith("530 "));
}

TEST(FtpClient, KeepsOneConnectionThroughRefusedCommands) {
  FtpTestServer server;
  server.AddFolder("/ProgramFiles");
  FtpClient client;
  LogOn(client, server.Port(), FtpTestServer::User(), FtpTestServer::Password());
  ASSERT_TRUE(client.Connected());

  EXPECT_FALSE(client.SendCommand("SITE TURBO ON"));
  EXPECT_EQ(client.LastError(), plat::ERROR_INTERNET_EXTENDED_ERROR);
  EXPECT_TRUE(client.Connected());
  server.SetAnswer("turbo_on", "accept");
  EXPECT_TRUE(client.SendCommand("SITE TURBO ON"));
  EXPECT_FALSE(client.SetCurrentDirectory("/missing"));
  EXPECT_TRUE(client.SetCurrentDirectory("/ProgramFiles"));
  EXPECT_TRUE(client.SendCommand("REST 0"));

  const QStringList commands = server.Commands();
  EXPECT_EQ(CountStartingWith(commands, "USER"), 1);
  EXPECT_EQ(CountStartingWith(commands, "SITE TURBO ON"), 2);
  EXPECT_EQ(CountStartingWith(commands, "CWD"), 2);  // none of libcurl's own
  EXPECT_FALSE(commands.contains("QUIT"));
  client.Disconnect();
  EXPECT_FALSE(client.Connected());
  EXPECT_EQ(server.Commands().last(), "QUIT");
}

TEST(FtpClient, ALostConnectionStaysLostUntilTheNextLogOn) {
  struct Case {
    const char *how;  // how the server ends the connection at "REST 0"
    bool answered;
  };
  const Case cases[] = {{"drop", false}, {"close", true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.how);
    FtpTestServer server;
    server.AddFolder("/DataFiles");
    FtpClient client;
    LogOn(client, server.Port(), FtpTestServer::User(), FtpTestServer::Password());
    server.SetAnswer("rest0", c.how);
    EXPECT_EQ(client.SendCommand("REST 0"), c.answered);
    // The next request finds the connection gone and must not log on afresh.
    EXPECT_FALSE(client.CreateDirectory("/DataFiles/New"));
    EXPECT_FALSE(client.Connected());
    EXPECT_FALSE(client.CreateDirectory("/DataFiles/New"));
    EXPECT_EQ(client.LastError(), plat::ERROR_INTERNET_CONNECTION_ABORTED);
    EXPECT_THROW(client.RemoveDirectory("/DataFiles"), plat::EFtpClientError);
    EXPECT_THROW(client.PutFile("x", "/DataFiles/x"), plat::EFtpClientError);
    EXPECT_EQ(CountStartingWith(server.Commands(), "USER"), 1);

    server.SetAnswer("rest0", "accept");
    client.Connect();
    EXPECT_TRUE(client.Connected());
    EXPECT_TRUE(client.CreateDirectory("/DataFiles/New"));
  }
}

TEST(FtpClient, AFailedTransferLeavesTheSessionUsable) {
  const QByteArray big(8 * 1024 * 1024, 'b');  // a transfer broken off midway carries its first 64 KB
  struct Case {
    const char *what;
    const char *key;    // the server's switch, set to `how`
    const char *how;
    bool upload;
    bool limitLocalFiles;  // the local disk refuses the download's writes
    bool sessionKept;
  };
  const Case cases[] = {
      {"local write refused", "retr", "accept", false, true, true},
      {"server aborts the upload", "stor", "abort", true, false, true},
      {"server aborts the download", "retr", "abort", false, false, true},
      {"server drops the session during the download", "retr", "drop", false, false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    FtpTestServer server;
    server.AddFile("/DataFiles/big.bin", big);
    server.AddFile("/DataFiles/small.dat", "small");
    QTemporaryDir local;
    WriteFile(local.filePath("big.bin"), big);
    FtpClient client;
    LogOn(client, server.Port(), FtpTestServer::User(), FtpTestServer::Password());
    ASSERT_TRUE(client.SetCurrentDirectory("/DataFiles"));

    server.SetAnswer(c.key, c.how);
    const QString down = plat::ToWindows(local.filePath("down.bin"));
    if (c.upload) {
      EXPECT_FALSE(client.PutFile(plat::ToWindows(local.filePath("big.bin")), "/DataFiles/up.bin"));
    } else {
      std::unique_ptr<testsupport::FileSizeLimit> limit;
      if (c.limitLocalFiles) {
        limit = std::make_unique<testsupport::FileSizeLimit>(64 * 1024);
        ASSERT_TRUE(limit->Set());
      }
      EXPECT_FALSE(client.GetFile("/DataFiles/big.bin", down));
    }
    EXPECT_NE(client.LastError(), 0u);
    EXPECT_EQ(client.Connected(), c.sessionKept);
    server.SetAnswer(c.key, "accept");

    if (!c.sessionKept) {
      FtpSearchRec rec;
      EXPECT_NE(client.FindFirst("*.dat", 0, rec), 0);
      EXPECT_EQ(client.LastError(), plat::ERROR_INTERNET_CONNECTION_ABORTED);
      EXPECT_EQ(CountStartingWith(server.Commands(), "USER"), 1);
      continue;
    }
    if (!client.Connected())
      continue;  // already reported; the uploads below would raise
    // The folder selected before the failure is still the current one.
    EXPECT_EQ(FindAll(client, "*.dat", 0), QStringList{"small.dat"});
    EXPECT_TRUE(client.PutFile(plat::ToWindows(local.filePath("big.bin")), "/DataFiles/up.bin"));
    EXPECT_TRUE(ReadFile(server.Root() + "/DataFiles/up.bin") == big);
    EXPECT_TRUE(client.GetFile("/DataFiles/big.bin", down));
    EXPECT_TRUE(ReadFile(local.filePath("down.bin")) == big);
    EXPECT_TRUE(client.Connected());
  }
}

// The temporary names an upload left in a server folder.
QStringList UploadLeftovers(const QString &posixFolder) {
  return QDir(posixFolder).entryList({".quorvale-*"}, QDir::Files | QDir::Hidden);
}

// An upload takes the place of the server's file only once it has arrived
// whole; however it fails, the old file stays as it was, and where the
// session lives on no temporary file is left; one that a lost session left
// goes at the next log-on. A new file is stored under its own name, and
// what a failed store left of it is deleted. A refusal is told by the
// server's reply to the command it refused.
TEST(FtpClient, AnUploadReplacesTheOldFileOnlyOnceItHasArrivedWhole) {
  const QByteArray big(32 * 1024 * 1024, 'n');  // still on its way when the transfer fails
  QTemporaryDir local;
  WriteFile(local.filePath("big.bin"), big);
  struct Case {
    const char *what;
    const char *key, *how;  // the server's switch
    bool existing, uploaded, sessionKept;
    const char *refusal;
  };
  // A store broken off midway ends before its reply is read: no refusal.
  const Case cases[] = {
      {"whole", "stor", "accept", true, true, true, ""},
      {"broken off by the server", "stor", "abort", true, false, true, ""},
      {"stalled by the server", "stor", "stall", true, false, false, ""},
      {"rename refused", "rnto", "refuse", true, false, true, "550 Renaming refused."},
      {"new file, whole", "stor", "accept", false, true, true, ""},
      {"new file, broken off by the server", "stor", "abort", false, false, true, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    FtpTestServer server;
    server.AddFolder("/DataFiles");
    if (c.existing)
      server.AddFile("/DataFiles/up.bin", "old");
    FtpClient client;
    client.SetTimeouts(5, 1);
    LogOn(client, server.Port(), FtpTestServer::User(), FtpTestServer::Password());
    server.SetAnswer(c.key, c.how);
    EXPECT_EQ(client.PutFile(plat::ToWindows(local.filePath("big.bin")), "/DataFiles/up.bin"), c.uploaded);
    EXPECT_EQ(client.RefusalReply(), c.refusal);
    const QString target = server.Root() + "/DataFiles/up.bin";
    if (c.uploaded || c.existing) {
      EXPECT_TRUE(ReadFile(target) == (c.uploaded ? big : QByteArray("old")));
    } else {
      EXPECT_FALSE(QFile::exists(target));
    }
    EXPECT_EQ(client.Connected(), c.sessionKept);
    if (!c.sessionKept) {
      server.SetAnswer(c.key, "accept");
      client.Connect();
      ASSERT_TRUE(client.Connected());
    }
    EXPECT_EQ(UploadLeftovers(server.Root() + "/DataFiles"), QStringList());
    const QStringList stored = server.Commands().filter(QRegularExpression("^STOR "));
    ASSERT_EQ(stored.size(), 1);
    const QString way = c.existing ? "^STOR /DataFiles/\\.quorvale-[0-9a-f]{16}\\.tmp$" : "^STOR /DataFiles/up.bin$";
    EXPECT_TRUE(QRegularExpression(way).match(stored[0]).hasMatch()) << stored[0].toStdString();
  }
}

// An upload goes the way the server's rights allow: a new file is stored
// under its own name; a file already there is replaced by a temporary file
// renamed over it where the server renames, else stored over in place
// where the server lets it; where it lets neither, the old file keeps its
// bytes. Nothing of ours is left on the server either way, and a refusal
// is told by the server's own reply to the command it refused.
TEST(FtpClientRights, AnUploadTakesTheWayTheServersRightsAllow) {
  using testsupport::AnyFtpServer;
  using testsupport::FtpRights;
  using testsupport::FtpServerKind;
  struct Box {
    const char *what;
    FtpServerKind kind;
    FtpRights rights;
    bool stores, replaces;
    bool renames;         // the replacement goes by a temporary file
    const char *refusal;  // the reply to a refused store
  };
  const Box boxes[] = {
      {"every right", FtpServerKind::OursMlsd, FtpRights::All, true, true, true, ""},
      {"no rename or delete, MLSD", FtpServerKind::OursMlsd, FtpRights::NoRenameOrDelete, true, true, false, ""},
      {"no rename or delete, LIST", FtpServerKind::OursList, FtpRights::NoRenameOrDelete, true, true, false, ""},
      {"read only", FtpServerKind::OursMlsd, FtpRights::ReadOnly, false, false, false, "550 Not enough privileges."},
      {"vsftpd, new files only", FtpServerKind::Vsftpd, FtpRights::NoRenameOrDelete, true, false, false,
       "553 Could not create file."},
      {"vsftpd, read only", FtpServerKind::Vsftpd, FtpRights::ReadOnly, false, false, false, "550 Permission denied."},
  };
  QTemporaryDir local;
  WriteFile(local.filePath("up.dat"), "new");
  const QString up = plat::ToWindows(local.filePath("up.dat"));
  for (const Box &b : boxes) {
    SCOPED_TRACE(b.what);
    AnyFtpServer server(b.kind, b.rights);
    if (server.Unavailable())
      continue;  // vsftpd serves a folder only when the tests run as root
    ASSERT_TRUE(server.Started());
    server.AddFolder("/DataFiles");
    server.AddFile("/DataFiles/keep.dat", "old");
    FtpClient client;
    LogOn(client, server.Port(), server.User(), server.Password());
    ASSERT_TRUE(client.Connected());

    EXPECT_EQ(client.PutFile(up, "/DataFiles/new.dat"), b.stores);
    EXPECT_EQ(client.RefusalReply(), b.stores ? "" : b.refusal);
    EXPECT_EQ(client.PutFile(up, "/DataFiles/keep.dat"), b.replaces);
    EXPECT_EQ(client.RefusalReply(), b.replaces ? "" : b.refusal);
    EXPECT_EQ(server.ContentOf("/DataFiles/keep.dat"), b.replaces ? "new" : "old");
    const QList<QByteArray> names = server.NamesIn("/DataFiles");
    EXPECT_EQ(names, b.stores ? QList<QByteArray>({"keep.dat", "new.dat"}) : QList<QByteArray>{"keep.dat"});
    if (b.stores) {
      EXPECT_EQ(server.ContentOf("/DataFiles/new.dat"), "new");
    }
    if (FtpTestServer *ours = server.Ours(); ours && b.stores) {
      const QStringList stored = ours->Commands().filter(QRegularExpression("^STOR "));
      ASSERT_EQ(stored.size(), 2);
      EXPECT_EQ(stored[0], "STOR /DataFiles/new.dat");
      EXPECT_EQ(QRegularExpression("^STOR /DataFiles/\\.quorvale-[0-9a-f]{16}\\.tmp$").match(stored[1]).hasMatch(),
                b.renames)
          << stored[1].toStdString();
    }
    EXPECT_TRUE(client.Connected());
  }
}

// A listing or a reply that would take more memory than the client holds
// for one answer fails its request with its own error; the session goes on.
TEST(FtpClient, AnAnswerWithoutEndFailsItsRequestAndNotTheProgram) {
  for (const bool mlsd : {true, false}) {
    SCOPED_TRACE(mlsd ? "MLSD and MLST" : "LIST");
    FtpTestServer server({.Mlsd = mlsd});
    server.AddFile("/DataFiles/a.dat", "a");
    FtpClient client;
    LogOn(client, server.Port(), FtpTestServer::User(), FtpTestServer::Password());
    ASSERT_TRUE(client.SetCurrentDirectory("/DataFiles"));
    server.SetAnswer("listing", "endless");
    const std::function<int(FtpSearchRec &)> requests[] = {
        [&](FtpSearchRec &rec) { return client.FindFirst("*.dat", 0, rec); },
        [&](FtpSearchRec &rec) { return client.FindFile("a.dat", rec); },  // MLST's reply, or LIST of one name
    };
    for (const auto &request : requests) {
      FtpSearchRec rec;
      EXPECT_EQ(request(rec), static_cast<int>(plat::ERROR_NOT_ENOUGH_MEMORY));
      EXPECT_EQ(client.LastError(), plat::ERROR_NOT_ENOUGH_MEMORY);
      EXPECT_FALSE(plat::FtpErrorText(client.LastError()).isEmpty());
      client.FindClose(rec);
    }
    server.SetAnswer("listing", "accept");
    EXPECT_TRUE(client.Connected());
    EXPECT_EQ(FindAll(client, "*.dat", 0), QStringList{"a.dat"});
  }
}

// The owner's handler of a renewed session may raise; the next transfer
// that breaks off is renewed all the same.
TEST(FtpClient, ARenewalHandlerThatRaisesStopsNoLaterRenewal) {
  FtpTestServer server;
  server.AddFolder("/DataFiles");
  QTemporaryDir local;
  WriteFile(local.filePath("big.bin"), QByteArray(32 * 1024 * 1024, 'b'));  // still being sent when broken off
  FtpClient client;
  LogOn(client, server.Port(), FtpTestServer::User(), FtpTestServer::Password());
  int renewals = 0;
  client.OnSessionRenewed = [&](QObject *) {
    if (++renewals == 1)
      throw std::runtime_error("handler failed");
  };
  server.SetAnswer("stor", "abort");
  const QString big = plat::ToWindows(local.filePath("big.bin"));
  EXPECT_THROW(client.PutFile(big, "/DataFiles/up.bin"), std::runtime_error);
  EXPECT_FALSE(client.PutFile(big, "/DataFiles/up.bin"));
  EXPECT_EQ(renewals, 2);
  EXPECT_TRUE(client.Connected());
  EXPECT_EQ(CountStartingWith(server.Commands(), "USER"), 3);
}

TEST(FtpClient, RefusesLineBreaksInsteadOfSendingThem) {
  FtpTestServer server;
  server.AddFile("/DataFiles/keep.dat", "k");
  FtpClient client;
  LogOn(client, server.Port(), FtpTestServer::User(), FtpTestServer::Password());
  EXPECT_FALSE(client.DeleteFile("/DataFiles/none\r\nDELE /DataFiles/keep.dat"));
  EXPECT_EQ(client.LastError(), plat::ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(client.SendCommand("NOOP\nDELE /DataFiles/keep.dat"));
  EXPECT_TRUE(QFile::exists(server.Root() + "/DataFiles/keep.dat"));
  EXPECT_EQ(CountStartingWith(server.Commands(), "DELE"), 0);
  EXPECT_TRUE(client.Connected());
}

TEST(FtpClient, MovesFiftyMegabytesEachWayIntact) {
  FtpTestServer server;
  server.AddFolder("/DataFiles");
  QTemporaryDir local;
  QByteArray bytes(50 * 1024 * 1024, Qt::Uninitialized);
  QRandomGenerator random(7);
  random.fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
  WriteFile(local.filePath("up.bin"), bytes);

  FtpClient client;
  LogOn(client, server.Port(), FtpTestServer::User(), FtpTestServer::Password());
  ASSERT_TRUE(client.PutFile(plat::ToWindows(local.filePath("up.bin")), "/DataFiles/big.bin"));
  ASSERT_TRUE(client.GetFile("/DataFiles/big.bin", plat::ToWindows(local.filePath("down.bin"))));

  const QByteArray sent = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
  EXPECT_EQ(QCryptographicHash::hash(ReadFile(server.Root() + "/DataFiles/big.bin"),
                                     QCryptographicHash::Sha256),
            sent);
  EXPECT_EQ(QCryptographicHash::hash(ReadFile(local.filePath("down.bin")), QCryptographicHash::Sha256),
            sent);
}

// A server that lists a link as a link ("type=OS.unix=slink:" and its
// target) has it read as what the target is, looked up by MLST; a link
// whose target is not told, or cannot be looked up, is neither a file nor
// a folder. The listing and the look-up of one name agree.
TEST(FtpClientMlsd, ALinkListedAsALinkIsWhatItsTargetIs) {
  FtpTestServer server;
  server.AddFolder("/ProgramFiles/Sub");
  server.AddFile("/ProgramFiles/a.dat", "abc");
  const std::string programFiles = (server.Root() + "/ProgramFiles/").toStdString();
  std::filesystem::create_symlink("a.dat", programFiles + "link.dat");
  std::filesystem::create_symlink("Sub", programFiles + "tools");
  std::filesystem::create_symlink("gone.dat", programFiles + "gone.dat.lnk");
  std::filesystem::create_symlink("/no/such/disk/a.dat", programFiles + "far.dat");
  FtpClient client;
  LogOn(client, server.Port(), FtpTestServer::User(), FtpTestServer::Password());
  ASSERT_TRUE(client.SetCurrentDirectory("/ProgramFiles"));
  struct Case {
    const char *how;
    QStringList files, folders;
  };
  const Case cases[] = {
      {"slink", {"a.dat", "link.dat"}, {"Sub", "tools"}},
      {"bare", {"a.dat"}, {"Sub"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.how);
    server.SetAnswer("mlsd_links", c.how);
    EXPECT_EQ(FindAll(client, "*", 0), c.files);
    QStringList all = c.files + c.folders;
    all.sort();
    EXPECT_EQ(FindAll(client, "*", plat::faDirectory), all);
    for (const char *name : {"link.dat", "tools", "gone.dat.lnk", "far.dat"}) {
      SCOPED_TRACE(name);
      FtpSearchRec one, listed;
      const bool file = c.files.contains(QString::fromLatin1(name));
      EXPECT_EQ(client.FindFile(name, one) == 0, file);
      EXPECT_EQ(client.FindFirst(name, 0, listed) == 0, file);
      EXPECT_EQ(one.Size, file ? 3 : 0);
      EXPECT_EQ(one.Size, listed.Size);
      client.FindClose(one);
      client.FindClose(listed);
    }
  }
  EXPECT_TRUE(client.Connected());
}

// The same operations against each server, so each one's listing form is read.
using ServerKind = testsupport::FtpServerKind;

class FtpClientOnServer : public ::testing::TestWithParam<ServerKind> {
protected:
  void SetUp() override {
    if (GetParam() == ServerKind::Vsftpd) {
      FVsftpd = std::make_unique<VsftpdTestServer>();
      if (!FVsftpd->Started())
        GTEST_SKIP() << "vsftpd serves a folder only when the tests run as root";
    } else {
      FOurs = std::make_unique<FtpTestServer>(FtpTestServer::Options{GetParam() == ServerKind::OursMlsd});
      ASSERT_TRUE(FOurs->Started());
    }
    AddFolder("/ProgramFiles");
    AddFolder("/ProgramFiles/Sub");
    AddFolder("/DataFiles");
    AddFile("/ProgramFiles/a.dat", "abc");
    AddFile("/ProgramFiles/b.txt", "b");
    SetModified(Root() + "/ProgramFiles/a.dat", kOldTime);
    const bool ours = FOurs != nullptr;
    LogOn(FClient, ours ? FOurs->Port() : FVsftpd->Port(),
          ours ? FtpTestServer::User() : VsftpdTestServer::User(),
          ours ? FtpTestServer::Password() : VsftpdTestServer::Password());
    ASSERT_TRUE(FClient.Connected());
  }

  QString Root() const { return FOurs ? FOurs->Root() : FVsftpd->Root(); }
  void AddFolder(const QString &path) const { FOurs ? FOurs->AddFolder(path) : FVsftpd->AddFolder(path); }
  void AddFile(const QString &path, const QByteArray &bytes) const {
    FOurs ? FOurs->AddFile(path, bytes) : FVsftpd->AddFile(path, bytes);
  }
  // MLSD gives the time to the second; LIST gives only the day of a file
  // older than half a year.
  std::int32_t ExpectedOldTime() const {
    if (GetParam() == ServerKind::OursMlsd)
      return DosOf(kOldTime);
    return DosOf(QDateTime(kOldTime.date(), QTime(0, 0), Qt::UTC));
  }

  std::unique_ptr<FtpTestServer> FOurs;
  std::unique_ptr<VsftpdTestServer> FVsftpd;
  FtpClient FClient;
};

TEST_P(FtpClientOnServer, ListsUnderNameMaskAndAttributes) {
  ASSERT_TRUE(FClient.SetCurrentDirectory("/ProgramFiles"));
  struct Case {
    const char *searchPath;
    int attr;
    QStringList names;
  };
  const Case cases[] = {
      {"*.dat", 0, {"a.dat"}},
      {"", 0, {"a.dat", "b.txt"}},
      {"", plat::faDirectory, {"Sub", "a.dat", "b.txt"}},
      {"A.DAT", 0, {}},
      {"/ProgramFiles/*.txt", 0, {"b.txt"}},
      {"\\ProgramFiles\\a.dat", 0, {"a.dat"}},
      {"/", plat::faDirectory, {"DataFiles", "ProgramFiles"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.searchPath);
    EXPECT_EQ(FindAll(FClient, c.searchPath, c.attr), c.names);
  }

  FtpSearchRec rec;
  ASSERT_EQ(FClient.FindFirst("a.dat", 0, rec), 0);
  EXPECT_EQ(rec.Size, 3);
  EXPECT_EQ(rec.Attr, plat::faArchive);
  EXPECT_EQ(rec.Time, ExpectedOldTime());
  EXPECT_EQ(FClient.FindNext(rec), static_cast<int>(plat::ERROR_NO_MORE_FILES));
  EXPECT_TRUE(rec.Name.isEmpty());
  FClient.FindClose(rec);

  // A missing folder is refused by some servers and listed empty by others.
  EXPECT_NE(FClient.FindFirst("/missing/*", 0, rec), 0);
  EXPECT_TRUE(FClient.Connected());
}

// One file looked up alone answers as the search of its folder's listing
// does; a plain name costs no listing of the whole folder (on the test
// server, whose commands are logged: MLST there, MDTM and a listing of
// that name where MLST is not offered). Without MLST a listing of one name
// cannot tell a file from a folder holding only a file of that name, and
// servers list links in ways of their own; a link to a folder is a folder
// to both, as MLSD has it.
TEST_P(FtpClientOnServer, FindsOneFileAsTheFolderListingDoes) {
  AddFile("/ProgramFiles/Sub/x.dat", "x");
  AddFile("/ProgramFiles/Both/Both", "a file named like its folder");
  AddFile("/ProgramFiles/Both/other.dat", "y");
  AddFile("/ProgramFiles/one.dat/one.dat", "the only file of its folder");
  AddFile("/Alone/alone", "the only file of a linked folder");
  const std::string programFiles = (Root() + "/ProgramFiles/").toStdString();
  std::filesystem::create_symlink("a.dat", programFiles + "link.dat");
  std::filesystem::create_symlink("Sub", programFiles + "tools");
  std::filesystem::create_symlink("../Alone", programFiles + "alone");
  ASSERT_TRUE(FClient.SetCurrentDirectory("/ProgramFiles"));
  struct Case {
    const char *searchPath;
    bool found, plain;
  };
  const Case cases[] = {
      {"a.dat", true, true},           {"/ProgramFiles/b.txt", true, true}, {"\\ProgramFiles\\a.dat", true, true},
      {"A.DAT", false, true},          {"Sub", false, true},                {"missing.dat", false, true},
      {"/missing/a.dat", false, true}, {"Both", false, true},               {"*.dat", true, false},
      {"", true, false},               {"-a", false, false},                {"one.dat", false, true},
      {"link.dat", true, true},        {"tools", false, true},              {"alone", false, true},
  };
  const QRegularExpression folderListing("^(MLSD|LIST)( /\\w*)?$");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.searchPath);
    if (FOurs)
      FOurs->ClearCommands();
    FtpSearchRec one, listed;
    EXPECT_EQ(FClient.FindFile(c.searchPath, one) == 0, c.found);
    if (FOurs) {
      const QStringList sent = FOurs->Commands();
      EXPECT_EQ(sent.filter(folderListing).isEmpty(), c.plain) << sent.join('\n').toStdString();
    }
    EXPECT_EQ(FClient.FindFirst(c.searchPath, 0, listed) == 0, c.found);
    EXPECT_EQ(one.Name, listed.Name);
    EXPECT_EQ(one.Size, listed.Size);
    EXPECT_EQ(one.Time, listed.Time);
    EXPECT_EQ(one.Attr, listed.Attr);
    FClient.FindClose(one);
    FClient.FindClose(listed);
  }
  EXPECT_TRUE(FClient.Connected());
}

TEST_P(FtpClientOnServer, CreatesRemovesAndDeletes) {
  EXPECT_TRUE(FClient.CreateDirectory("/DataFiles/New"));
  EXPECT_TRUE(QFileInfo(Root() + "/DataFiles/New").isDir());
  EXPECT_FALSE(FClient.CreateDirectory("/DataFiles/New"));
  EXPECT_TRUE(FClient.RemoveDirectory("/DataFiles/New"));
  EXPECT_FALSE(QFileInfo::exists(Root() + "/DataFiles/New"));
  EXPECT_FALSE(FClient.RemoveDirectory("/DataFiles/New"));

  AddFile("/DataFiles/x.dat", "x");
  EXPECT_TRUE(FClient.DeleteFile("/DataFiles/x.dat"));
  EXPECT_FALSE(QFileInfo::exists(Root() + "/DataFiles/x.dat"));
  EXPECT_FALSE(FClient.DeleteFile("/DataFiles/x.dat"));
  EXPECT_EQ(FClient.LastError(), plat::ERROR_INTERNET_EXTENDED_ERROR);
  EXPECT_TRUE(FClient.Connected());
}

TEST_P(FtpClientOnServer, UploadsAndDownloadsWithoutDamagingLocalFiles) {
  QTemporaryDir local;
  const QString name = QString::fromUtf8("my file \xc3\xa9.dat");
  WriteFile(local.filePath("src.dat"), "payload");
  EXPECT_TRUE(FClient.PutFile(plat::ToWindows(local.filePath("src.dat")), "/DataFiles/" + name));
  EXPECT_EQ(ReadFile(Root() + "/DataFiles/" + name), "payload");
  EXPECT_EQ(UploadLeftovers(Root() + "/DataFiles"), QStringList());
  EXPECT_EQ(FindAll(FClient, "/DataFiles/*.dat", 0), QStringList{name});

  const QString dest = plat::ToWindows(local.filePath("dest.dat"));
  WriteFile(local.filePath("dest.dat"), "older content");
  EXPECT_TRUE(FClient.GetFile("/DataFiles/" + name, dest));
  EXPECT_EQ(ReadFile(local.filePath("dest.dat")), "payload");

  WriteFile(local.filePath("dest.dat"), "kept");
  EXPECT_FALSE(FClient.GetFile("/DataFiles/missing.dat", dest));
  EXPECT_EQ(ReadFile(local.filePath("dest.dat")), "kept");
  EXPECT_EQ(QDir(local.path()).entryList(QDir::Files).size(), 2);  // no partial file left

  EXPECT_FALSE(FClient.PutFile(plat::ToWindows(local.filePath("missing.dat")), "/DataFiles/m.dat"));
  EXPECT_EQ(FClient.LastError(), plat::ERROR_FILE_NOT_FOUND);
  EXPECT_TRUE(FClient.Connected());
}

// Names are bytes on the server's disk. One that is no UTF-8 (written by a
// Latin-1 system) reads as Latin-1 and goes back to the server in its own
// bytes, so it can be tested, fetched, entered and deleted like any other.
TEST_P(FtpClientOnServer, NamesThatAreNoUtf8ReadAsLatin1AndGoBackAsListed) {
  const std::string programFiles = (Root() + "/ProgramFiles/").toStdString();
  std::ofstream(programFiles + "caf\xE9.dat") << "latin";
  std::ofstream(programFiles + "na\xC3\xAFve.dat") << "utf8";
  AddFolder("/DataFiles/Ordner\xC3\xA9");  // made as UTF-8, then renamed to its Latin-1 bytes
  std::filesystem::rename((Root() + "/DataFiles/Ordner\xC3\xA9").toStdString(),
                          (Root() + "/DataFiles/").toStdString() + "Ordner\xE9");
  std::ofstream((Root() + "/DataFiles/").toStdString() + "Ordner\xE9/in.dat") << "in";
  std::ofstream((Root() + "/DataFiles/").toStdString() + "Ordner\xE9/na\xC3\xAFve.dat") << "utf8 in latin";
  const QString cafe = QString::fromLatin1("caf\xE9.dat"), folder = QString::fromLatin1("Ordner\xE9");
  const QString naive = QString::fromUtf8("na\xC3\xAFve.dat");

  EXPECT_EQ(FindAll(FClient, "/ProgramFiles/*.dat", 0),
            QStringList({"a.dat", cafe, QString::fromUtf8("na\xC3\xAFve.dat")}));
  EXPECT_EQ(FindAll(FClient, "/ProgramFiles/" + cafe, 0), QStringList{cafe});
  FtpSearchRec one;
  EXPECT_EQ(FClient.FindFile("/ProgramFiles/" + cafe, one), 0);
  EXPECT_EQ(one.Name, cafe);
  QTemporaryDir local;
  EXPECT_TRUE(FClient.GetFile("/ProgramFiles/" + cafe, plat::ToWindows(local.filePath("cafe.dat"))));
  EXPECT_EQ(ReadFile(local.filePath("cafe.dat")), "latin");
  EXPECT_TRUE(FClient.DeleteFile("/ProgramFiles/" + cafe));
  EXPECT_FALSE(std::filesystem::exists(programFiles + "caf\xE9.dat"));

  EXPECT_EQ(FindAll(FClient, "/DataFiles/*", plat::faDirectory), QStringList{folder});
  EXPECT_TRUE(FClient.SetCurrentDirectory("/DataFiles/" + folder));
  EXPECT_EQ(FindAll(FClient, "*.dat", 0), QStringList({"in.dat", naive}));
  // Each part of a path keeps its own encoding, also in a look-up of one name.
  EXPECT_EQ(FClient.FindFile("/DataFiles/" + folder + "/" + naive, one), 0);
  EXPECT_EQ(one.Name, naive);
  EXPECT_TRUE(FClient.Connected());
}

// A name beyond ASCII goes to the server in the bytes its folder's listing
// gives it, and the folder is listed for that once, also before any search
// there; each listed entry keeps its own bytes, also where one folder holds
// the same text as Latin-1 and as UTF-8 (the Latin-1 one then reads with
// its bytes beyond ASCII kept apart). A name the folder does not hold goes
// as UTF-8.
TEST_P(FtpClientOnServer, NamesBeyondAsciiGoInTheBytesOfTheirFoldersListing) {
  const auto put = [&](const std::string &path, const char *content) {
    std::ofstream(Root().toStdString() + path) << content;
  };
  put("/ProgramFiles/caf\xE9.dat", "latin");
  AddFolder("/A");
  AddFolder("/B");
  AddFolder("/Both");
  put("/A/caf\xE9.dat", "latin A");
  put("/B/caf\xC3\xA9.dat", "utf8 B");
  put("/Both/caf\xE9.dat", "latin");
  put("/Both/caf\xC3\xA9.dat", "utf8");
  const QString cafe = QString::fromUtf8("caf\xC3\xA9.dat");
  QTemporaryDir local;
  const QString into = plat::ToWindows(local.filePath("got.dat"));

  FtpSearchRec one;
  EXPECT_EQ(FClient.FindFile("/ProgramFiles/" + cafe, one), 0);
  EXPECT_EQ(one.Name, cafe);
  FClient.FindClose(one);
  EXPECT_TRUE(FClient.GetFile("/ProgramFiles/" + cafe, into));
  EXPECT_EQ(ReadFile(local.filePath("got.dat")), "latin");
  EXPECT_TRUE(FClient.DeleteFile("/ProgramFiles/" + cafe));
  EXPECT_FALSE(std::filesystem::exists(Root().toStdString() + "/ProgramFiles/caf\xE9.dat"));
  if (FOurs) {
    const QRegularExpression folderListing("^(MLSD|LIST) /ProgramFiles/?$");
    EXPECT_EQ(FOurs->Commands().filter(folderListing).size(), 1);
  }

  EXPECT_EQ(FindAll(FClient, "/A/*", 0), QStringList{cafe});
  EXPECT_EQ(FindAll(FClient, "/B/*", 0), QStringList{cafe});
  EXPECT_TRUE(FClient.GetFile("/A/" + cafe, into));
  EXPECT_EQ(ReadFile(local.filePath("got.dat")), "latin A");
  EXPECT_TRUE(FClient.GetFile("/B/" + cafe, into));
  EXPECT_EQ(ReadFile(local.filePath("got.dat")), "utf8 B");

  const QStringList both = FindAll(FClient, "/Both/*", 0);
  ASSERT_EQ(both.size(), 2);
  ASSERT_TRUE(both.contains(cafe));
  const QString apart = both.value(1 - both.indexOf(cafe));
  const auto expectFoundAlike = [&](const QString &name) {
    SCOPED_TRACE(name.toStdString());
    FtpSearchRec listed;
    EXPECT_EQ(FClient.FindFile("/Both/" + name, one), 0);
    EXPECT_EQ(FClient.FindFirst("/Both/" + name, 0, listed), 0);
    EXPECT_EQ(one.Name, listed.Name);
    EXPECT_EQ(one.Size, listed.Size);
    FClient.FindClose(one);
    FClient.FindClose(listed);
  };
  QStringList contents;
  for (const QString &name : both) {
    expectFoundAlike(name);
    EXPECT_TRUE(FClient.GetFile("/Both/" + name, into));
    contents << QString::fromLatin1(ReadFile(local.filePath("got.dat")));
  }
  contents.sort();
  EXPECT_EQ(contents, QStringList({"latin", "utf8"}));
  // With the UTF-8 one gone, the text reaches the Latin-1 one, as a listing
  // now reads it, and the text kept apart still does.
  EXPECT_TRUE(FClient.DeleteFile("/Both/" + cafe));
  expectFoundAlike(cafe);
  expectFoundAlike(apart);
  EXPECT_TRUE(FClient.GetFile("/Both/" + cafe, into));
  EXPECT_EQ(ReadFile(local.filePath("got.dat")), "latin");
  EXPECT_TRUE(FClient.DeleteFile("/Both/" + apart));
  EXPECT_TRUE(std::filesystem::is_empty(Root().toStdString() + "/Both"));

  WriteFile(local.filePath("up.dat"), "up");
  EXPECT_TRUE(FClient.PutFile(plat::ToWindows(local.filePath("up.dat")), "/A/n" + cafe));
  EXPECT_EQ(ReadFile(Root() + "/A/n" + cafe), "up");

  // A raw command may change what the paths name (the receiver's turbo
  // mode): the names are learnt afresh.
  if (FOurs) {
    FOurs->ClearCommands();
    FClient.SendCommand("SITE TURBO ON");
    EXPECT_EQ(FClient.FindFile("/A/n" + cafe, one), 0);
    EXPECT_EQ(FOurs->Commands().filter(QRegularExpression("^(MLSD|LIST) /A/?$")).size(), 1);
  }
  EXPECT_TRUE(FClient.Connected());
}


// A line break in a listed name (a carriage return, which libcurl reads as
// a line feed in a listing, or a line feed) ends no entry: the name is
// listed whole, with its line break, and never as a shorter name that
// could be another file's, also where the part after the break begins as
// a listing line may ("description.dat": "d" and ten characters).
TEST_P(FtpClientOnServer, ListsANameWithALineBreakWhole) {
  const std::string dataFiles = (Root() + "/DataFiles/").toStdString();
  for (const char *name : {"a\rb.dat", "c.dat\r", "d\ne.dat", "f.dat", "g\rdescription.dat", "g"})
    std::ofstream(dataFiles + name) << "x";
  EXPECT_EQ(FindAll(FClient, "/DataFiles/*", 0),
            QStringList({"a\nb.dat", "c.dat\n", "d\ne.dat", "f.dat", "g", "g\ndescription.dat"}));
  EXPECT_TRUE(FClient.Connected());
}

INSTANTIATE_TEST_SUITE_P(Servers, FtpClientOnServer,
                         ::testing::Values(ServerKind::OursMlsd, ServerKind::OursList, ServerKind::Vsftpd),
                         [](const ::testing::TestParamInfo<ServerKind> &info) {
                           return testsupport::FtpServerKindName(info.param);
                         });

} // namespace
