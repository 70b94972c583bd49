// JPEG decoding through libjpeg's decompressor, with its errors turned
// into a null image instead of the library's default exit.
#include "JpegImage.h"

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>
#include <jerror.h>

namespace {

struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf escape;
  bool cutShort;
};

[[noreturn]] void OnError(j_common_ptr info) {
  std::longjmp(reinterpret_cast<ErrorManager *>(info->err)->escape, 1);
}

// Warnings are not shown; the one that matters is a stream cut short, which
// the library would otherwise pad with grey.
void OnMessage(j_common_ptr info, int level) {
  if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF)
    reinterpret_cast<ErrorManager *>(info->err)->cutShort = true;
}

// The decoder's state lives here, outside the function that calls setjmp,
// so nothing it needs is left indeterminate after a longjmp.
struct Decoder {
  jpeg_decompress_struct info{};
  ErrorManager errors{};
  QImage image;
  ~Decoder() { jpeg_destroy_decompress(&info); }
};

bool Decode(Decoder &d, const QByteArray &bytes) {
  d.info.err = jpeg_std_error(&d.errors.pub);
  d.errors.pub.error_exit = OnError;
  d.errors.pub.emit_message = OnMessage;
  if (setjmp(d.errors.escape))
    return false;
  jpeg_create_decompress(&d.info);
  jpeg_mem_src(&d.info, reinterpret_cast<const unsigned char *>(bytes.constData()),
               static_cast<unsigned long>(bytes.size()));
  if (jpeg_read_header(&d.info, TRUE) != JPEG_HEADER_OK)
    return false;
  d.info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&d.info);
  d.image = QImage(static_cast<int>(d.info.output_width), static_cast<int>(d.info.output_height),
                   QImage::Format_RGB888);
  if (d.image.isNull())
    return false;
  while (d.info.output_scanline < d.info.output_height) {
    JSAMPROW row = d.image.scanLine(static_cast<int>(d.info.output_scanline));
    jpeg_read_scanlines(&d.info, &row, 1);
  }
  jpeg_finish_decompress(&d.info);
  return !d.errors.cutShort;
}

} // namespace

QImage DecodeJpeg(const QByteArray &bytes) {
  if (bytes.isEmpty())
    return {};
  Decoder d;
  if (!Decode(d, bytes))
    return {};
  return d.image;
}
