// The FTP client's transfers: a download that replaces a local file only
// once it has arrived whole, and the store of a local file.
#include "FtpClient.h"

#include "FtpClient_p.h"

#include "Paths.h"
#include "ReplacingFile.h"

#include <QFile>

#include <curl/curl.h>

#include <algorithm>

namespace plat {

namespace {

std::size_t WriteTo(char *data, std::size_t size, std::size_t n, void *file) noexcept {
  return static_cast<TReplacingFile *>(file)->Write(data, static_cast<qint64>(size * n)) ? size * n : 0;
}

std::size_t ReadFrom(char *buffer, std::size_t size, std::size_t n, void *file) noexcept {
  const qint64 got = static_cast<QFile *>(file)->read(buffer, static_cast<qint64>(size * n));
  return got < 0 ? CURL_READFUNC_ABORT : static_cast<std::size_t>(got);
}

} // namespace

bool FtpClient::GetFile(const QString &remoteFile, const QString &localFile) {
  if (!NeedConnection() || BadArgument(remoteFile))
    return false;
  const QString posix = ToPosix(localFile);
  if (posix.isEmpty())
    return Fail(ERROR_PATH_NOT_FOUND);
  // Written beside the target and renamed into place only once everything
  // has arrived and every write succeeded; synced only when it replaces a
  // file, whose old bytes the sync protects.
  TReplacingFile file(posix);
  if (!file.Open())
    return Fail(ERROR_WRITE_FAULT);
  const int rc = Perform(remoteFile, [&](void *h) {
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, WriteTo);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &file);
  });
  const bool transferred = Finish(rc);
  if (file.Failed() || (transferred && !file.Commit()))
    return Fail(ERROR_WRITE_FAULT);
  return transferred;  // a failed transfer's file goes with `file`
}

// Sends the open local file to the server path. The server has begun to
// take it once it has answered the store with a preliminary reply ("150
// Ok to send data"): from then on a file of that name is ours.
FtpClient::Stored FtpClient::Store(QFile &file, const QString &serverPath) {
  const int rc = Perform(serverPath, [&](void *h) {
    curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(h, CURLOPT_READFUNCTION, ReadFrom);
    curl_easy_setopt(h, CURLOPT_READDATA, &file);
    curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(file.size()));
  });
  const bool begun =
      std::any_of(FReplies.begin(), FReplies.end(), [](const QByteArray &line) { return IsReplyOf(line, '1'); });
  if (Finish(rc))
    return Stored::Whole;
  return begun ? Stored::BrokenOff : Stored::NotBegun;
}

} // namespace plat
