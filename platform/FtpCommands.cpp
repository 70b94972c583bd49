// The FTP client's commands: raw ones, and those on folders and files that
// the server answers on the control connection alone.
#include "FtpClient.h"

#include "FtpClient_p.h"

#include <curl/curl.h>

#include <utility>

namespace plat {

namespace {

bool HasLineBreak(const QString &s) {
  return s.contains('\r') || s.contains('\n') || s.contains(QChar(0));
}

} // namespace

// A raw command may change what the server's paths name (the receiver's
// turbo mode can): the names learnt so far are listed afresh when needed.
bool FtpClient::SendCommand(const QString &command) {
  FNames.Clear();
  return Accepted(command);
}

bool FtpClient::CreateDirectory(const QString &path) { return Accepted("MKD ", path); }

bool FtpClient::DeleteFile(const QString &path) { return RemovedBy("DELE ", path); }

bool FtpClient::RemoveDirectory(const QString &path) {
  if (!NeedConnection())
    throw EFtpClientError(QStringLiteral("Not connected to the FTP server"));
  return RemovedBy("RMD ", path);
}

// A name removed is no longer its folder's: written again, it is new there.
bool FtpClient::RemovedBy(const QString &command, const QString &path) {
  if (!Accepted(command, path))
    return false;
  FNames.Removed(path, FCurrentFolder);
  return true;
}

// The folder is remembered as a path that selects it again from the
// log-on's own folder.
bool FtpClient::SetCurrentDirectory(const QString &path) {
  if (!Accepted("CWD ", path))
    return false;
  FCurrentFolder = path.startsWith('/') || FCurrentFolder.isEmpty() ? path : FCurrentFolder + '/' + path;
  return true;
}

// A line break in a command's argument would end the command there and
// start another: such names are refused, never sent.
bool FtpClient::BadArgument(const QString &text) { return HasLineBreak(text) && !Fail(ERROR_INVALID_PARAMETER); }

// Sends one raw command, followed by a server path when one is given.
bool FtpClient::Accepted(const QString &command, const QString &serverPath) {
  return LastAccepted({{command, serverPath}});
}

// Sends raw commands in one request, each followed by its server path in
// the bytes the server knows it by, and answers whether the server
// accepted the last one.
bool FtpClient::LastAccepted(const std::vector<std::pair<QString, QString>> &commands) {
  if (!NeedConnection())
    return false;
  std::vector<QByteArray> lines;
  for (const auto &[command, serverPath] : commands) {
    if (BadArgument(command + serverPath))
      return false;
    lines.push_back(command.toUtf8() + ServerBytes(serverPath));
  }
  return ReplyToLast(lines) == Reply::Accepted;
}

FtpClient::Reply FtpClient::ReplyTo(const QByteArray &line) { return ReplyToLast(std::vector<QByteArray>{line}); }

// Sends raw command lines as they are, in one request; the answer is the
// last one's. The "*" tells libcurl to carry on when the server refuses
// one: a refusal is an answer here, not a broken connection.
FtpClient::Reply FtpClient::ReplyToLast(const std::vector<QByteArray> &commands) {
  if (!NeedConnection())
    return Reply::Failed;
  Slist quote;
  for (const QByteArray &command : commands) {
    if (!Append(quote, "*" + command)) {
      Fail(ERROR_NOT_ENOUGH_MEMORY);
      return Reply::Failed;
    }
  }
  const int rc = PerformAt(QByteArray(), [&](void *h) {
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(h, CURLOPT_QUOTE, quote.get());
  });
  if (!Finish(rc))
    return Reply::Failed;
  long code = 0;
  curl_easy_getinfo(FCurl.get(), CURLINFO_RESPONSE_CODE, &code);
  if (code >= 100 && code < 400)
    return Reply::Accepted;
  FLastError = ERROR_INTERNET_EXTENDED_ERROR;
  // A command after a refused one (RNTO after RNFR) is refused for that.
  FRefusal = FirstRefusal(FReplies);
  return Reply::Refused;
}

// The bytes of a server path (FtpNames.h); a folder whose listing must
// give a name's bytes is listed here, once.
QByteArray FtpClient::ServerBytes(const QString &path) {
  return FNames.Encode(path, FCurrentFolder, [this](const QByteArray &folderBytes, const QString &folder) {
    std::vector<FtpEntry> entries;
    ListFolder(folderBytes, folder, entries);
  });
}
} // namespace plat
