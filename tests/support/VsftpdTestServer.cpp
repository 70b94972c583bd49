// Starting and stopping vsftpd for a test.
#include "VsftpdTestServer.h"

#include "TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

namespace testsupport {

namespace {

const char *const kVsftpd = "/usr/sbin/vsftpd";

// vsftpd takes its port from its configuration only: ask the system for a
// free one first.
int FreePort() {
  QTcpServer probe;
  if (!probe.listen(QHostAddress::LocalHost, 0))
    return 0;
  return probe.serverPort();
}

// Whether this server greets on the port: another one may have taken the
// port between the probe and the start, and then this one cannot listen.
bool Greets(int port, const QByteArray &banner) {
  QTcpSocket socket;
  socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
  if (!socket.waitForConnected(200))
    return false;
  while (!socket.canReadLine() && socket.waitForReadyRead(1000)) {
  }
  return socket.readLine().contains(banner);
}

} // namespace

VsftpdTestServer::VsftpdTestServer(Options options) {
  const bool runByRoot = QFileInfo(FDir.path()).ownerId() == 0;
  if (!runByRoot || !QFile::exists(kVsftpd))
    return;
  QDir().mkpath(Root());
  QDir().mkpath(FDir.path() + "/empty");
  // The chroot's own folder must be readable by the anonymous user.
  QFile::setPermissions(FDir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                         QFile::ReadOther | QFile::ExeOther);
  for (int attempt = 0; attempt < 3 && !Started(); ++attempt)
    StartOn(FreePort(), options);
}

bool VsftpdTestServer::StartOn(int port, Options options) {
  if (port == 0)
    return false;
  const QString config = FDir.path() + "/vsftpd.conf";
  const auto yesNo = [](bool yes) { return yes ? QStringLiteral("YES") : QStringLiteral("NO"); };
  const QString text = QStringLiteral(
                           "listen=YES\nlisten_address=127.0.0.1\nlisten_port=%1\nbackground=NO\n"
                           "anonymous_enable=YES\nno_anon_password=YES\nftp_username=ftp\n"
                           "anon_root=%2\nlocal_enable=NO\nwrite_enable=YES\n"
                           "anon_upload_enable=%5\nanon_mkdir_write_enable=%5\n"
                           "anon_other_write_enable=%6\nanon_umask=022\nseccomp_sandbox=NO\n"
                           "force_dot_files=YES\n"
                           "xferlog_enable=NO\nsecure_chroot_dir=%3\nftpd_banner=%4\n")
                           .arg(port)
                           .arg(Root(), FDir.path() + "/empty", QString::fromLatin1(Banner()),
                                yesNo(options.Uploads), yesNo(options.OtherWrites));
  WriteFile(config, text.toUtf8());
  FProcess.setProcessChannelMode(QProcess::ForwardedChannels);
  FProcess.start(kVsftpd, {config});
  FProcess.waitForStarted(5000);
  QElapsedTimer waited;
  waited.start();
  while (FProcess.state() == QProcess::Running && waited.elapsed() < 5000) {
    if (Greets(port, Banner())) {
      FPort = port;
      return true;
    }
  }
  FProcess.kill();
  FProcess.waitForFinished(2000);
  return false;
}

VsftpdTestServer::~VsftpdTestServer() {
  RemoveTree(Root());  // names a Latin-1 system wrote too
  if (FProcess.state() == QProcess::NotRunning)
    return;
  FProcess.terminate();
  if (!FProcess.waitForFinished(2000))
    FProcess.kill();
  FProcess.waitForFinished(2000);
}

QByteArray VsftpdTestServer::Banner() const { return "vsftpd serving " + QFile::encodeName(FDir.path()); }

void VsftpdTestServer::AddFile(const QString &serverPath, const QByteArray &bytes) const {
  WriteFile(Root() + serverPath, bytes);
}

void VsftpdTestServer::AddFolder(const QString &serverPath) const {
  const QString folder = Root() + serverPath;
  QDir().mkpath(folder);
  QFile::setPermissions(folder, QFileDevice::Permissions(0x7777));
}

} // namespace testsupport
