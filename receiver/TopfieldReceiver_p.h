// Internals that the TopfieldReceiver source files share: the retry pattern
// and the reply buffer's sizes.
#pragma once

#include <cstdint>

namespace topfield {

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
