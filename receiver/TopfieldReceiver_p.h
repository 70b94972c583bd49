// Internals that the TopfieldReceiver source files share: the retry pattern,
// the reply buffer's sizes and the paths' 8-bit form.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace topfield {

// A receiver path as the driver takes it: 8-bit characters ended by a NUL.
// A path that form cannot hold (a character beyond Latin-1, or a NUL) has
// none: it would arrive changed ("?" in a character's place), naming
// another file or folder.
std::optional<QByteArray> ReceiverBytes(const QString &Path);

// The reply buffer, cleared before every read; bytes past a reply read 0.
constexpr std::uint32_t kReplyBufferSize = 0x10FFF;
constexpr std::uint32_t kLargeReply = 0xFFFF;  // listing blocks, disk size
constexpr std::uint32_t kShortReply = 16;      // success replies

// Up to `retries` + 1 attempts, none once `connected` is false, no pause.
template <class Attempt> bool RetryWhileConnected(const bool &connected, int retries, Attempt attempt) {
  bool ok = false;
  for (int tries = retries; connected && !ok && tries >= 0;) {
    ok = attempt();
    if (!ok)
      --tries;
  }
  return ok;
}

} // namespace topfield
