// Real zip archives for tests, written by libzip.
#pragma once

#include <QByteArray>
#include <QString>

#include <ctime>
#include <vector>

namespace testsupport {

struct ZipMember {
  QString name;         // a name ending in "/" is a folder entry
  QByteArray data;
  bool stored = false;  // kept uncompressed, so a flipped byte reaches the CRC check
};

// Writes an archive at `posixPath` (folders made on the way) with `members`
// in order, each dated `mtime`; stores names as given, hostile ones included,
// and a name that an earlier member has is stored a second time (which
// libzip itself refuses to write). False on failure.
bool WriteZip(const QString &posixPath, const std::vector<ZipMember> &members,
              std::time_t mtime = 1700000000);

} // namespace testsupport
