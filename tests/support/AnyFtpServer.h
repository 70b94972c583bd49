// One of the FTP servers that tests run the same steps against: the test
// server with MLSD or with LIST only, or vsftpd. Each serves a fresh folder
// on 127.0.0.1; vsftpd only when the tests run as root (Unavailable()).
#pragma once

#include "FtpTestServer.h"
#include "VsftpdTestServer.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <string>

namespace testsupport {

enum class FtpServerKind { OursMlsd, OursList, Vsftpd };

// What the server lets its user write: everything; new files only, with
// neither rename nor delete (the test server then still replaces a file by
// storing over it, vsftpd does not); or nothing.
enum class FtpRights { All, NoRenameOrDelete, ReadOnly };

// The kind's name for a parametrised test's name.
std::string FtpServerKindName(FtpServerKind kind);

class AnyFtpServer {
public:
  explicit AnyFtpServer(FtpServerKind kind, FtpRights rights = FtpRights::All);

  bool Unavailable() const { return FVsftpd && !FVsftpd->Started(); }
  bool Started() const { return FOurs ? FOurs->Started() : FVsftpd->Started(); }
  int Port() const { return FOurs ? FOurs->Port() : FVsftpd->Port(); }
  QString User() const { return FOurs ? FtpTestServer::User() : VsftpdTestServer::User(); }
  QString Password() const { return FOurs ? FtpTestServer::Password() : VsftpdTestServer::Password(); }
  // The POSIX folder served as "/".
  QString Root() const { return FOurs ? FOurs->Root() : FVsftpd->Root(); }
  // The test server, whose commands are logged; null for vsftpd.
  FtpTestServer *Ours() const { return FOurs.get(); }

  // A folder the server may write to.
  void AddFolder(const QString &serverPath) const;
  // A file the server may replace, named by the bytes of its path
  // ("/DataFiles/caf\xE9.dat": a name written by a Latin-1 system).
  void AddFile(const QByteArray &serverPath, const QByteArray &bytes) const;
  // A symbolic link at `serverPath` to `target` (as the link holds it).
  void AddLink(const QByteArray &serverPath, const QByteArray &target) const;
  // The content of a file named by the bytes of its path.
  QByteArray ContentOf(const QByteArray &serverPath) const;
  // The names in a folder, as the bytes they are on the disk, sorted.
  QList<QByteArray> NamesIn(const QByteArray &serverFolder) const;

private:
  std::string OnDisk(const QByteArray &serverPath) const;

  std::unique_ptr<FtpTestServer> FOurs;
  std::unique_ptr<VsftpdTestServer> FVsftpd;
};

} // namespace testsupport
