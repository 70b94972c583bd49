// Decoding gzip and deflate bodies with zlib.
#include "HttpClientDecoding.h"

#include <QList>

#include <zlib.h>

#include <algorithm>
#include <array>
#include <utility>

namespace plat {

namespace {

// More codings on one body than any server applies: each costs a window of
// memory, so a reply that names hundreds is refused.
constexpr std::size_t kMaxCodings = 5;
constexpr std::size_t kOutSize = 64 * 1024;

// "deflate" means a zlib stream, but some servers send the bare deflate
// data: a zlib stream's first two bytes name method 8 with a window of at
// most 32 KB and, read as one number, are a multiple of 31.
bool IsZlibHeader(unsigned char b0, unsigned char b1) {
  return (b0 & 0x0f) == 8 && (b0 >> 4) <= 7 && ((b0 << 8) | b1) % 31 == 0;
}

} // namespace

// One coding undone: a zlib inflate stream.
class TBodyDecoder::Stage {
public:
  enum class Kind { Gzip, Deflate };
  using Next = std::function<Fed(const char *, std::size_t)>;

  explicit Stage(Kind kind) : FKind(kind) {}
  ~Stage() {
    if (FStarted)
      inflateEnd(&FZ);
  }
  Stage(const Stage &) = delete;
  Stage &operator=(const Stage &) = delete;

  // Decodes `data`, handing what it gives to `next`.
  Fed Feed(const char *data, std::size_t size, const Next &next) {
    if (FEnded || size == 0)
      return Fed::Ok;  // what follows a stream's end is no part of the body
    if (!FStarted && FKind == Kind::Gzip && !Begin(16 + MAX_WBITS))
      return Fed::BadData;
    if (!FStarted) {
      // A deflate stream's form shows in its first two bytes.
      const std::size_t take = std::min(size, std::size_t(2 - FHead.size()));
      FHead.append(data, qsizetype(take));
      data += take;
      size -= take;
      if (FHead.size() < 2)
        return Fed::Ok;
      if (!Begin(IsZlibHeader(uchar(FHead[0]), uchar(FHead[1])) ? MAX_WBITS : -MAX_WBITS))
        return Fed::BadData;
      const QByteArray head = std::exchange(FHead, {});
      const Fed fed = Inflate(head.constData(), std::size_t(head.size()), next);
      if (fed != Fed::Ok || size == 0)
        return fed;
    }
    return Inflate(data, size, next);
  }

  bool Ended() const { return FEnded; }

private:
  bool Begin(int windowBits) {
    FStarted = inflateInit2(&FZ, windowBits) == Z_OK;
    return FStarted;
  }

  Fed Inflate(const char *data, std::size_t size, const Next &next) {
    FZ.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data));
    FZ.avail_in = uInt(size);
    for (;;) {
      FZ.next_out = reinterpret_cast<Bytef *>(FOut.data());
      FZ.avail_out = uInt(FOut.size());
      const int result = inflate(&FZ, Z_NO_FLUSH);
      if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR)
        return Fed::BadData;
      const std::size_t made = FOut.size() - FZ.avail_out;
      if (made > 0) {
        const Fed fed = next(FOut.data(), made);
        if (fed != Fed::Ok)
          return fed;
      }
      if (result == Z_STREAM_END) {
        FEnded = true;
        return Fed::Ok;
      }
      if (FZ.avail_out != 0)
        return Fed::Ok;  // all of the input taken
    }
  }

  Kind FKind;
  z_stream FZ{};
  bool FStarted = false;
  bool FEnded = false;
  QByteArray FHead;  // a deflate stream's first byte, until its form is known
  std::array<char, kOutSize> FOut{};
};

TBodyDecoder::TBodyDecoder() = default;

TBodyDecoder::~TBodyDecoder() = default;

bool TBodyDecoder::Start(const QByteArray &contentEncoding, Output output) {
  FStages.clear();
  FOutput = std::move(output);
  FFed = false;
  // Undone in the reverse order of their application.
  const QList<QByteArray> codings = contentEncoding.split(',');
  for (auto it = codings.rbegin(); it != codings.rend(); ++it) {
    const QByteArray coding = it->trimmed().toLower();
    if (coding.isEmpty() || coding == "identity")
      continue;
    if (coding != "gzip" && coding != "x-gzip" && coding != "deflate")
      return false;
    if (FStages.size() == kMaxCodings)
      return false;
    FStages.push_back(std::make_unique<Stage>(coding == "deflate" ? Stage::Kind::Deflate : Stage::Kind::Gzip));
  }
  return true;
}

TBodyDecoder::Fed TBodyDecoder::Feed(const char *data, std::size_t size) {
  FFed = FFed || size > 0;
  return FeedFrom(0, data, size);
}

TBodyDecoder::Fed TBodyDecoder::FeedFrom(std::size_t stage, const char *data, std::size_t size) {
  if (stage == FStages.size())
    return FOutput(data, size) ? Fed::Ok : Fed::NotKept;
  return FStages[stage]->Feed(data, size, [this, stage](const char *d, std::size_t n) {
    return FeedFrom(stage + 1, d, n);
  });
}

bool TBodyDecoder::Whole() const {
  return !FFed || std::all_of(FStages.begin(), FStages.end(), [](const auto &s) { return s->Ended(); });
}

} // namespace plat
