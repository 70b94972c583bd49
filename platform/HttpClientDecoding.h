// The content codings of a reply's body, gzip and deflate, decoded as the
// body arrives, each compressed stream held to its end: a body cut short
// is no whole body, even when its length is what the server announced.
#pragma once

#include <QByteArray>

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace plat {

class TBodyDecoder {
public:
  // Takes each piece of the decoded body; false when it cannot be kept.
  using Output = std::function<bool(const char *data, std::size_t size)>;

  enum class Fed {
    Ok,
    BadData,      // no part of a stream of its coding
    NotKept,      // the output refused a piece
  };

  TBodyDecoder();
  ~TBodyDecoder();
  TBodyDecoder(const TBodyDecoder &) = delete;
  TBodyDecoder &operator=(const TBodyDecoder &) = delete;

  // `contentEncoding` is the reply's Content-Encoding (its headers' values
  // joined by ","), in the order the codings were applied; "identity" and
  // an empty one leave the body as it is. False for a coding this client
  // does not decode: it asks for gzip and deflate only.
  bool Start(const QByteArray &contentEncoding, Output output);

  Fed Feed(const char *data, std::size_t size);

  // Whether every compressed stream reached its end; a body without a byte
  // is an empty body.
  bool Whole() const;

private:
  class Stage;
  Fed FeedFrom(std::size_t stage, const char *data, std::size_t size);

  std::vector<std::unique_ptr<Stage>> FStages;  // in the order of decoding
  Output FOutput;
  bool FFed = false;
};

} // namespace plat
