// Gzip bodies for the HTTP tests, written by zlib.
#pragma once

#include <QString>

namespace testsupport {

// Writes a gzip file at `posixPath` that decodes to `megabytes` MB of zeros,
// about a thousandth of that on disk: a small body that is a large one
// once decoded. False on failure.
bool WriteGzipOfZeros(const QString &posixPath, int megabytes);

} // namespace testsupport
