// Decoding a JPEG picture with libjpeg-turbo.
#pragma once

#include <QByteArray>
#include <QImage>

// The picture in `bytes`, or a null image when they are not a complete,
// readable JPEG stream (another format, a damaged or cut-off file).
QImage DecodeJpeg(const QByteArray &bytes);
