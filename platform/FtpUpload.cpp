// The FTP client's upload: a new file is stored under its own name, and a
// file already there is replaced only once the new one has arrived whole,
// where the server's rights allow it.
#include "FtpClient.h"

#include "FtpClient_p.h"

#include "Paths.h"

#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>
#include <utility>
#include <vector>

namespace plat {

bool FtpClient::PutFile(const QString &localFile, const QString &remoteFile) {
  if (!NeedConnection())
    throw EFtpClientError(QStringLiteral("Not connected to the FTP server"));
  if (BadArgument(remoteFile))
    return false;
  QFile file(ToPosix(localFile));
  if (file.fileName().isEmpty() || !file.open(QIODevice::ReadOnly))
    return Fail(ERROR_FILE_NOT_FOUND);
  switch (TargetOf(remoteFile)) {
  case Target::New:
    return StoreInPlace(file, remoteFile);  // no old file to protect
  case Target::Renamable:
    return StoreAndRename(file, remoteFile);
  case Target::Fixed:
    // The server does not rename: storing over the old file is the only
    // way it lets the file be replaced, as any client replaces it there.
    // Where it refuses that too, the old file stays as it was.
    return StoreInPlace(file, remoteFile);
  case Target::Failed:
    break;
  }
  return false;
}

// Whether the target is a file, and then whether the server renames over
// it, asked before anything is stored: it takes "RNFR" of the old file
// (350) or refuses it (550). The rename so begun is left to lapse: the next
// command, which is never RNTO, ends it on servers that follow the
// standard, and on the others our own next RNFR takes its place. A look-up
// that cannot tell is taken for a file there.
FtpClient::Target FtpClient::TargetOf(const QString &remoteFile) {
  FtpSearchRec rec;
  const int found = FindFile(remoteFile, rec);
  FindClose(rec);
  if (!FConnected)
    return Target::Failed;
  if (found == static_cast<int>(ERROR_NO_MORE_FILES))
    return Target::New;
  switch (ReplyTo("RNFR " + ServerBytes(remoteFile))) {
  case Reply::Accepted:
    return Target::Renamable;
  case Reply::Refused:
    return Target::Fixed;
  case Reply::Failed:
    break;
  }
  return Target::Failed;
}

// Stores under the target's own name. What a store the server had begun
// to take left is deleted again, where the server lets us; one it refused
// at once left nothing of ours, and whatever has that name is not ours.
bool FtpClient::StoreInPlace(QFile &file, const QString &remoteFile) {
  const Stored stored = Store(file, remoteFile);
  if (stored == Stored::BrokenOff)
    RemoveLeftover(remoteFile);
  return stored == Stored::Whole;
}

// Sends the file under a hidden name of its own beside the target and
// renames it over the target only once it has arrived whole: a transfer
// that breaks off, or a rename the server refuses, leaves the old file as
// it was. The temporary file is noted until it is renamed or deleted, so
// that one a lost session left goes at the next log-on.
bool FtpClient::StoreAndRename(QFile &file, const QString &remoteFile) {
  const QString temporary = TemporaryNameBeside(remoteFile);
  FUnfinishedUploads.push_back(temporary);
  const bool replaced = Store(file, temporary) == Stored::Whole && Rename(temporary, remoteFile);
  if (!replaced)
    RemoveLeftover(temporary);
  if (FConnected)  // renamed, deleted, or kept by a server that lets us do neither
    std::erase(FUnfinishedUploads, temporary);
  return replaced;
}

// A name no package file has: hidden, and random so that uploads of other
// clients to the same folder cannot meet it.
QString FtpClient::TemporaryNameBeside(const QString &remoteFile) {
  const QString folder = remoteFile.left(remoteFile.lastIndexOf('/') + 1);
  const quint64 random = QRandomGenerator::system()->generate64();
  return folder + QStringLiteral(".quorvale-%1.tmp").arg(random, 16, 16, QLatin1Char('0'));
}

bool IsUploadTemporaryName(const QString &name) {
  static const QRegularExpression kTemporary(QStringLiteral("^\\.quorvale-[0-9a-f]{16}\\.tmp$"));
  return kTemporary.match(name).hasMatch();
}

// Renames in one request, so that nothing comes between the two commands.
bool FtpClient::Rename(const QString &from, const QString &to) {
  return LastAccepted({{QStringLiteral("RNFR "), from}, {QStringLiteral("RNTO "), to}});
}

// Deletes what a failed upload left, while the session lives; the
// failure's error, replies and refusal stay the last ones.
void FtpClient::RemoveLeftover(const QString &path) {
  KeepingOutcome([&] { DeleteFile(path); });
}

// Deletes the temporary files that uploads of a lost session left, once
// logged on again, where the server lets us; each is tried once.
void FtpClient::RemoveUnfinishedUploads() {
  if (FUnfinishedUploads.empty() || !FConnected)
    return;
  const std::vector<QString> left = std::exchange(FUnfinishedUploads, {});
  KeepingOutcome([&] {
    for (const QString &temporary : left)
      DeleteFile(temporary);
  });
  if (!FConnected)  // lost again: the next log-on tries again
    FUnfinishedUploads.insert(FUnfinishedUploads.end(), left.begin(), left.end());
}

} // namespace plat
