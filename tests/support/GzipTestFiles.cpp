// Writing gzip files with zlib.
#include "GzipTestFiles.h"

#include <QByteArray>
#include <QFile>

#include <zlib.h>

namespace testsupport {

// Feeds the same megabyte of zeros repeatedly through one deflate stream, so memory use does not
// grow with the size asked for.
bool WriteGzipOfZeros(const QString &posixPath, int megabytes) {
  QFile out(posixPath);
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
    return false;
  z_stream z{};
  // Adding 16 to the window bits makes zlib write a gzip header and trailer.
  if (deflateInit2(&z, 9, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK)
    return false;
  QByteArray zeros(1 << 20, 0), packed(1 << 20, Qt::Uninitialized);
  bool written = true;
  // Runs one round more than megabytes: for 3, rounds 0 to 2 supply data and round 3 supplies none
  // but finishes the stream.
  for (int i = 0; i <= megabytes && written; ++i) {
    const bool last = i == megabytes;
    z.next_in = reinterpret_cast<Bytef *>(zeros.data());
    z.avail_in = last ? 0 : uInt(zeros.size());
    do {
      z.next_out = reinterpret_cast<Bytef *>(packed.data());
      z.avail_out = uInt(packed.size());
      deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
      const qint64 size = packed.size() - z.avail_out;
      written = written && out.write(packed.constData(), size) == size;
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  return written && out.flush();
}

} // namespace testsupport
