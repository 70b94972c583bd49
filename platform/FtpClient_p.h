// What the FTP client's files share: libcurl's command lists and the
// callbacks that reach into the client.
#pragma once

#include "FtpClient.h"

#include <QByteArray>

#include <curl/curl.h>

#include <cctype>
#include <cstddef>
#include <memory>
#include <vector>

namespace plat {

struct SlistDeleter {
  void operator()(curl_slist *list) const { curl_slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

// Appends a line; false, with the list as it was, when memory ran out.
inline bool Append(Slist &list, const QByteArray &line) {
  curl_slist *const head = curl_slist_append(list.get(), line.constData());
  if (head == nullptr)
    return false;
  (void)list.release();  // the same list, or a new one for the first line
  list.reset(head);
  return true;
}

// A reply line of the class ("2" for a positive completion): three digits
// and a blank or, in a reply of several lines, a "-".
inline bool IsReplyOf(const QByteArray &line, char replyClass) {
  return line.size() >= 4 && line[0] == replyClass && std::isdigit(static_cast<unsigned char>(line[1])) &&
         std::isdigit(static_cast<unsigned char>(line[2])) && (line[3] == ' ' || line[3] == '-');
}

// The first line of a request's replies in which the server refused a
// command (a final reply of class 4 or 5), in a request of commands of
// which the first refusal decides; empty when there is none.
QByteArray FirstRefusal(const std::vector<QByteArray> &replies);

// Whether a name is that of an upload's temporary file (".quorvale-" and 16
// hexadecimal digits, ".tmp"), ours or another client's.
bool IsUploadTemporaryName(const QString &name);

// libcurl's callbacks, which reach into the client. They run inside its C
// frames, which no exception may cross: each is noexcept, and those that
// take memory catch its failure.
struct FtpCallbacks {
  static curl_socket_t OpenSocket(void *client, curlsocktype purpose, curl_sockaddr *address) noexcept;
  static int CloseSocket(void *client, curl_socket_t socket) noexcept;
  static std::size_t CollectReply(char *data, std::size_t size, std::size_t n, void *client) noexcept;
  static std::size_t KeepBody(char *data, std::size_t size, std::size_t n, void *client) noexcept;

private:
  template <class Keep>
  static std::size_t Hold(FtpClient &self, std::size_t &held, std::size_t most, std::size_t length,
                          Keep keep) noexcept;
};

} // namespace plat
