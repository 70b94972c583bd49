// Writing test archives with libzip.
#include "ZipTestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <zip.h>

namespace testsupport {

bool WriteZip(const QString &posixPath, const std::vector<ZipMember> &members, std::time_t mtime) {
  QDir().mkpath(QFileInfo(posixPath).absolutePath());
  int error = 0;
  zip_t *za = zip_open(QFile::encodeName(posixPath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!za)
    return false;
  for (const ZipMember &m : members) {
    const QByteArray name = m.name.toUtf8();
    zip_int64_t index;
    if (m.name.endsWith(u'/')) {
      index = zip_dir_add(za, name.constData(), ZIP_FL_ENC_UTF_8);
    } else {
      zip_source_t *src = zip_source_buffer(za, m.data.constData(), zip_uint64_t(m.data.size()), 0);
      index = zip_file_add(za, name.constData(), src, ZIP_FL_ENC_UTF_8);
      if (index >= 0 && m.stored)
        zip_set_file_compression(za, zip_uint64_t(index), ZIP_CM_STORE, 0);
    }
    if (index < 0) {
      zip_discard(za);
      return false;
    }
    zip_file_set_mtime(za, zip_uint64_t(index), mtime, 0);
  }
  return zip_close(za) == 0;
}

} // namespace testsupport
