// Writing test archives with libzip.
#include "ZipTestFiles.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <zip.h>

#include <algorithm>
#include <utility>

namespace testsupport {

namespace {

// A name of `length` bytes that no member uses, for a member whose own name
// an earlier member already has (libzip refuses to write that twice).
QByteArray StandIn(qsizetype length, const QSet<QByteArray> &taken) {
  for (char first = '0';; ++first) {
    QByteArray name(length, '~');
    name[0] = first;
    if (!taken.contains(name))
      return name;
  }
}

// Puts each repeated name back in place of its stand-in, in the local
// header and in the central directory: exactly two places.
bool RestoreNames(const QString &posixPath, const std::vector<std::pair<QByteArray, QByteArray>> &swaps) {
  if (swaps.empty())
    return true;
  QByteArray bytes = ReadFile(posixPath);
  for (const auto &[standIn, name] : swaps) {
    if (bytes.count(standIn) != 2)
      return false;
    bytes.replace(standIn, name);
  }
  WriteFile(posixPath, bytes);
  return true;
}

} // namespace

bool WriteZip(const QString &posixPath, const std::vector<ZipMember> &members, std::time_t mtime) {
  QDir().mkpath(QFileInfo(posixPath).absolutePath());
  int error = 0;
  zip_t *za = zip_open(QFile::encodeName(posixPath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!za)
    return false;
  QSet<QByteArray> taken;
  for (const ZipMember &m : members)
    taken.insert(m.name.toUtf8());
  QSet<QByteArray> written;
  std::vector<std::pair<QByteArray, QByteArray>> swaps;
  for (const ZipMember &m : members) {
    QByteArray name = m.name.toUtf8();
    if (written.contains(name) && !name.isEmpty()) {
      const QByteArray standIn = StandIn(name.size(), taken);
      taken.insert(standIn);
      swaps.emplace_back(standIn, name);
      name = standIn;
    }
    written.insert(name);
    // libzip takes no control character but tab, CR and LF in a UTF-8
    // name; code page 437 takes any byte as it is.
    const bool control = std::any_of(name.begin(), name.end(), [](char c) {
      return uchar(c) < 32 && c != '\t' && c != '\r' && c != '\n';
    });
    const zip_flags_t encoding = control ? ZIP_FL_ENC_CP437 : ZIP_FL_ENC_UTF_8;
    zip_int64_t index;
    if (m.name.endsWith(u'/')) {
      index = zip_dir_add(za, name.constData(), encoding);
    } else {
      zip_source_t *src = zip_source_buffer(za, m.data.constData(), zip_uint64_t(m.data.size()), 0);
      index = zip_file_add(za, name.constData(), src, encoding);
      if (index >= 0 && m.stored)
        zip_set_file_compression(za, zip_uint64_t(index), ZIP_CM_STORE, 0);
    }
    if (index < 0) {
      zip_discard(za);
      return false;
    }
    zip_file_set_mtime(za, zip_uint64_t(index), mtime, 0);
  }
  return zip_close(za) == 0 && RestoreNames(posixPath, swaps);
}

} // namespace testsupport
