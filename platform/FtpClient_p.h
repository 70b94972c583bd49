// What the FTP client's files share: libcurl's command lists and the
// callbacks that reach into the client.
#pragma once

#include "FtpClient.h"

#include <QByteArray>

#include <curl/curl.h>

#include <cstddef>
#include <memory>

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
