// The FTP client's upload: a server file is replaced only once the new one
// has arrived whole.
#include "FtpClient.h"

#include "Paths.h"

#include <QFile>
#include <QRandomGenerator>

#include <vector>

namespace plat {

bool FtpClient::PutFile(const QString &localFile, const QString &remoteFile) {
  if (!FConnected)
    throw EFtpClientError(QStringLiteral("Not connected to the FTP server"));
  if (BadArgument(remoteFile))
    return false;
  QFile file(ToPosix(localFile));
  if (file.fileName().isEmpty() || !file.open(QIODevice::ReadOnly)) {
    FLastError = ERROR_FILE_NOT_FOUND;
    return false;
  }
  // Sent under a hidden name of its own beside the target and renamed over
  // it only once it has arrived whole: a transfer that breaks off, or a
  // rename the server refuses, leaves the old file as it was.
  const QString temporary = TemporaryNameBeside(remoteFile);
  if (Store(file, temporary) && Rename(temporary, remoteFile))
    return true;
  RemoveLeftover(temporary);
  return false;
}

// A name no package file has: hidden, and random so that uploads of other
// clients to the same folder cannot meet it.
QString FtpClient::TemporaryNameBeside(const QString &remoteFile) {
  const QString folder = remoteFile.left(remoteFile.lastIndexOf('/') + 1);
  const quint64 random = QRandomGenerator::system()->generate64();
  return folder + QStringLiteral(".quorvale-%1.tmp").arg(random, 16, 16, QLatin1Char('0'));
}

// Renames in one request, so that nothing comes between the two commands.
bool FtpClient::Rename(const QString &from, const QString &to) {
  return LastAccepted({{QStringLiteral("RNFR "), from}, {QStringLiteral("RNTO "), to}});
}

// Deletes what a failed upload left, while the session lives; the
// failure's error and replies stay the last ones.
void FtpClient::RemoveLeftover(const QString &temporary) {
  const DWORD error = FLastError;
  const std::vector<QByteArray> replies = FReplies;
  DeleteFile(temporary);
  FLastError = error;
  FReplies = replies;
}

} // namespace plat
