// Tests of the user's own folders: what is made, what is taken and what is
// refused, and the user's temporary folder built on them.
#include "PrivateFolder.h"

#include "FileSys.h"
#include "Paths.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Mode 0700: read, write and enter for the owner, nothing for group and others.
constexpr QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

TEST(PrivateFolderTest, MakesTakesAndRefuses) {
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  // The before function prepares what stands at the path, and taken is the expected answer. One
  // extra bit is enough for a refusal, and a link is refused even though its target would pass by
  // itself.
  struct Case {
    const char *what;
    std::function<void(const QString &path)> before;  // what stands there first
    bool taken;
  };
  const Case cases[] = {
      {"missing, parents too", [](const QString &) {}, true},
      {"the user's own already", [](const QString &p) { QDir().mkpath(p); QFile::setPermissions(p, kOwnerOnly); }, true},
      {"others may enter",
       [](const QString &p) { QDir().mkpath(p); QFile::setPermissions(p, kOwnerOnly | QFile::ExeOther); }, false},
      {"others may read",
       [](const QString &p) { QDir().mkpath(p); QFile::setPermissions(p, kOwnerOnly | QFile::ReadGroup); }, false},
      {"a link to a private folder",
       [&](const QString &p) {
         const QString target = root.filePath("target");
         QDir().mkpath(target);
         QFile::setPermissions(target, kOwnerOnly);
         // Only the parent is made here, because the link itself must take the last name.
         QDir().mkpath(QFileInfo(p).absolutePath());
         QFile::link(target, p);
       },
       false},
      {"a file", [](const QString &p) { testsupport::WriteFile(p, "x"); }, false},
  };
  int n = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a branch of its own, such as "case1/a/own", so nothing prepared for one is
    // met by another. Two levels above the folder are missing at first.
    const QString path = root.filePath(QString("case%1/a/own").arg(++n));
    c.before(path);
    EXPECT_EQ(plat::MakePrivateFolder(path), c.taken);
    if (c.taken) {
      const QFileInfo made(path);
      EXPECT_TRUE(made.isDir() && !made.isSymLink());
      // Qt reports the owner's rights a second time as the rights of the current user. Those bits
      // are masked out before the comparison.
      EXPECT_EQ(made.permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser), kOwnerOnly);
    }
  }
  EXPECT_TRUE(QDir(root.filePath("target")).isEmpty()) << "nothing made through the link";
}

TEST(PrivateFolderTest, TheUsersTemporaryFolderIsItsOwnInTheSystemOne) {
  const QString temp = plat::GetTempPath();
  ASSERT_FALSE(temp.isEmpty());
  EXPECT_TRUE(temp.endsWith('\\'));
  const QString own = plat::ToPosix(temp);
  // These checks rely on ToPosix dropping the trailing backslash: for a path that ends in a slash
  // QFileInfo gives an empty file name.
  EXPECT_EQ(QFileInfo(own).absolutePath(), QDir::tempPath());
  EXPECT_TRUE(QFileInfo(own).fileName().startsWith("quorvale-"));
  // Opened to others, it is no longer taken.
  ASSERT_TRUE(QFile::setPermissions(own, kOwnerOnly | QFile::ExeOther));
  // The folder is checked again on each call, and a refusal comes back as an empty string.
  EXPECT_EQ(plat::GetTempPath(), QString());
  // The folder lies in the system's temporary folder and outlives the test, so its rights must be
  // put back.
  ASSERT_TRUE(QFile::setPermissions(own, kOwnerOnly));
  EXPECT_EQ(plat::GetTempPath(), temp);
}

} // namespace
