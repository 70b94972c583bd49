// Choosing among the test FTP servers.
#include "AnyFtpServer.h"

#include <QFile>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace testsupport {

// Puts two kinds of FTP server behind one interface. The constructor creates either FOurs or
// FVsftpd and the other pointer stays null for the object's life, which is what the forwarding
// methods branch on. File contents, links and listings bypass the server and go straight to the
// disk under Root(), with OnDisk() building the path from raw bytes.
std::string FtpServerKindName(FtpServerKind kind) {
  switch (kind) {
  case FtpServerKind::OursMlsd:
    return "TestServerMlsd";
  case FtpServerKind::OursList:
    return "TestServerList";
  case FtpServerKind::Vsftpd:
    return "Vsftpd";
  }
  return "";
}

AnyFtpServer::AnyFtpServer(FtpServerKind kind, FtpRights rights) {
  if (kind == FtpServerKind::Vsftpd) {
    // ReadOnly turns both options off, NoRenameOrDelete allows uploads alone, and All turns both
    // on.
    FVsftpd = std::make_unique<VsftpdTestServer>(
        VsftpdTestServer::Options{.Uploads = rights != FtpRights::ReadOnly, .OtherWrites = rights == FtpRights::All});
    return;
  }
  const QString letters = rights == FtpRights::All ? QString() : rights == FtpRights::ReadOnly ? "elr" : "elrw";
  FOurs = std::make_unique<FtpTestServer>(
      FtpTestServer::Options{.Mlsd = kind == FtpServerKind::OursMlsd, .Rights = letters});
}

void AnyFtpServer::AddFolder(const QString &serverPath) const {
  FOurs ? FOurs->AddFolder(serverPath) : FVsftpd->AddFolder(serverPath);
}

void AnyFtpServer::AddFile(const QByteArray &serverPath, const QByteArray &bytes) const {
  const std::filesystem::path path = OnDisk(serverPath);
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).write(bytes.constData(), bytes.size());
  // vsftpd's anonymous user replaces only files that others may write.
  using std::filesystem::perms;
  // Replaces the whole mode with 0666, whatever the umask took away when the stream created the
  // file.
  std::filesystem::permissions(path, perms::owner_read | perms::owner_write | perms::group_read |
                                         perms::group_write | perms::others_read | perms::others_write);
}

void AnyFtpServer::AddLink(const QByteArray &serverPath, const QByteArray &target) const {
  // Unlike AddFile, this creates no parent folders, and it throws if the link's name is already
  // taken.
  std::filesystem::create_symlink(target.toStdString(), OnDisk(serverPath));
}

QByteArray AnyFtpServer::ContentOf(const QByteArray &serverPath) const {
  std::ifstream file(OnDisk(serverPath), std::ios::binary);
  // A file that cannot be opened reads as empty, just like one with no content.
  return QByteArray::fromStdString(std::string(std::istreambuf_iterator<char>(file), {}));
}

QList<QByteArray> AnyFtpServer::NamesIn(const QByteArray &serverFolder) const {
  QList<QByteArray> names;
  for (const auto &entry : std::filesystem::directory_iterator(OnDisk(serverFolder)))
    names << QByteArray::fromStdString(entry.path().filename().string());
  // The directory iterator gives entries in no specified order, so comparisons in tests need the
  // sort.
  std::sort(names.begin(), names.end());
  return names;
}

std::string AnyFtpServer::OnDisk(const QByteArray &serverPath) const {
  // Only the root is encoded; a byte such as \xE9 in serverPath passes through unchanged. No
  // separator is added, so serverPath must start with "/".
  return (QFile::encodeName(Root()) + serverPath).toStdString();
}

} // namespace testsupport
