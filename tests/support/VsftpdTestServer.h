// A second, independent FTP server for the client's tests: vsftpd from
// Debian, serving a fresh folder to the anonymous user on 127.0.0.1, dot
// files listed. vsftpd shuts its users into the served folder only when
// started as root, so Started() is false for anyone else.
#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace testsupport {

class VsftpdTestServer {
public:
  // What the anonymous user may write besides reading: by default
  // everything; without OtherWrites it stores new files but neither
  // renames, deletes nor replaces one (anon_other_write_enable=NO, a common
  // set-up), and without Uploads it stores nothing either.
  struct Options {
    bool Uploads = true;
    bool OtherWrites = true;
  };

  explicit VsftpdTestServer(Options options);
  VsftpdTestServer() : VsftpdTestServer(Options{}) {}
  ~VsftpdTestServer();

  bool Started() const { return FPort > 0; }
  int Port() const { return FPort; }
  // The POSIX folder served as "/"; the server may not write to it, only to
  // the folders made with AddFolder.
  QString Root() const { return FDir.path() + QStringLiteral("/disk"); }
  static QString User() { return QStringLiteral("anonymous"); }
  static QString Password() { return QStringLiteral("guest"); }

  void AddFile(const QString &serverPath, const QByteArray &bytes) const;
  void AddFolder(const QString &serverPath) const;

private:
  bool StartOn(int port, Options options);
  QByteArray Banner() const;  // this server's own greeting

  QTemporaryDir FDir;
  QProcess FProcess;
  int FPort = 0;
};

} // namespace testsupport
