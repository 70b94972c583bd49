// The test support's file-size limit: the process's own, set and put back
// by the process itself.
#include "FileSizeLimit.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

using testsupport::FileSizeLimit;

// Whether `bytes` bytes could be written to a new file in `folder`.
bool Writes(const QTemporaryDir &folder, qint64 bytes) {
  QFile file(folder.filePath("f.bin"));
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
    return false;
  return file.write(QByteArray(bytes, 'x')) == bytes;
}

// With no program to be found it still holds: writes past it fail, the
// ones up to it pass, and once it is gone the old limit is back.
TEST(FileSizeLimit, NeedsNoOtherProgramAndPutsTheOldLimitBack) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QByteArray path = qgetenv("PATH");
  auto limit = [&] {
    qputenv("PATH", "");
    auto set = std::make_unique<FileSizeLimit>(1024);
    qputenv("PATH", path);
    return set;
  }();
  EXPECT_TRUE(limit->Set());
  EXPECT_TRUE(Writes(folder, 1024));
  EXPECT_FALSE(Writes(folder, 1025));
  limit.reset();
  EXPECT_TRUE(Writes(folder, 1025)) << "the limit before is back";
}

} // namespace
