// Tests of protected settings values: sealing and opening, the user's key
// file and what is refused.
#include "ProtectedValue.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using plat::IsProtectedValue;
using plat::KeyFilePath;
using plat::ProtectValue;
using plat::UnprotectValue;

namespace {

// Points the key folder at a fresh temporary one for each test.
class ProtectedValueTest : public ::testing::Test {
protected:
  // The folder is only named here, not created, so the first sealing has to make both it and the
  // key.
  void SetUp() override { UseConfigDir(Dir.filePath("config/quorvale")); }
  // Environment variables belong to the whole process. Both are cleared, as one of the tests sets
  // the second one too.
  void TearDown() override {
    qunsetenv("QUORVALE_CONFIG_DIR");
    qunsetenv("XDG_CONFIG_HOME");
  }
  static void UseConfigDir(const QString &dir) {
    qputenv("QUORVALE_CONFIG_DIR", QFile::encodeName(dir));
  }
  // A failed sealing is recorded as a test failure and gives an empty string, so the caller can go
  // on without touching an empty optional.
  QString Sealed(const QString &secret) {
    const auto sealed = ProtectValue(secret);
    EXPECT_TRUE(sealed.has_value());
    return sealed.value_or(QString());
  }
  QTemporaryDir Dir;
};

TEST_F(ProtectedValueTest, SealsAndOpensUnderAPrivateKey) {
  const QString secrets[] = {"mulberry", "", QString::fromUtf8("p\xC3\xA4sswort"),
                             "with = ; \"quotes\" and 'more'", QString(300, u'x')};
  for (const QString &secret : secrets) {
    SCOPED_TRACE(secret.toStdString());
    const QString sealed = Sealed(secret);
    EXPECT_TRUE(IsProtectedValue(sealed));
    EXPECT_TRUE(sealed.startsWith("QVP1:"));
    // Every string contains the empty one, so this check would fail for the empty secret, which is
    // otherwise a valid value to seal.
    if (!secret.isEmpty()) {
      EXPECT_FALSE(sealed.contains(secret));
    }
    EXPECT_NE(Sealed(secret), sealed) << "every sealing takes a fresh nonce";
    EXPECT_EQ(UnprotectValue(sealed), secret);
  }

  const QFileInfo key(KeyFilePath());
  EXPECT_EQ(key.absoluteFilePath(), Dir.filePath("config/quorvale/secret.key"));
  // The size is 32 bytes for the raw key, with no marker or line end around it.
  EXPECT_EQ(key.size(), 32);
  // Neither the key file nor its folder may carry any of these six bits. The owner's bits are left
  // out of the check.
  const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                   QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
  EXPECT_EQ(key.permissions() & others, 0);
  EXPECT_EQ(QFileInfo(key.absolutePath()).permissions() & others, 0);
  EXPECT_EQ(QDir(key.absolutePath()).entryList(QDir::Files | QDir::Hidden),
            QStringList{"secret.key"});
}

TEST_F(ProtectedValueTest, OpensOnlyItsOwnIntactValues) {
  const QString sealed = Sealed("mulberry");
  QString altered = sealed;
  // The marker "QVP1:" takes indexes 0 to 4, so index 12 is the eighth base64 character and falls
  // into the sixth byte of the data. Choosing between A and B makes sure that the character really
  // changes.
  altered[12] = altered[12] == u'A' ? u'B' : u'A';  // inside the nonce

  // Another folder means another key. Sealing the same text there gives a well-formed value that
  // the first key must not open, and switching back must find the first key again.
  UseConfigDir(Dir.filePath("other"));
  const QString foreign = Sealed("mulberry");
  UseConfigDir(Dir.filePath("config/quorvale"));

  const struct {
    const char *name;
    QString stored;
  } cases[] = {
      {"plain value", "mulberry"},
      {"marker only", "QVP1:"},
      {"not base64", "QVP1:***"},
      {"too short", "QVP1:" + QString::fromLatin1(QByteArray(20, 'k').toBase64())},
      {"altered", altered},
      {"another user's key", foreign},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // nullopt means refused, which differs from an empty string, the result of opening a sealed
    // empty secret.
    EXPECT_EQ(UnprotectValue(c.stored), std::nullopt);
  }
  EXPECT_FALSE(IsProtectedValue("mulberry"));
  // The intact value still opens after all the refusals, so none of them harmed the key.
  EXPECT_EQ(UnprotectValue(sealed), "mulberry");
}

TEST_F(ProtectedValueTest, RefusesAKeyOthersCouldReadAndKeepsIt) {
  const QString sealed = Sealed("mulberry");
  const QString path = KeyFilePath();
  const QByteArray key = testsupport::ReadFile(path);

  const struct {
    const char *name;
    void (*spoil)(const QString &path, const QString &spare);
  } cases[] = {
      {"readable by others",
       [](const QString &p, const QString &) {
         QFile::setPermissions(p, QFile::permissions(p) | QFile::ReadOther);
       }},
      {"a link to the key",
       [](const QString &p, const QString &spare) {
         // The key moves to the spare name with its private rights intact, so the link is the only
         // thing left to object to.
         QFile::rename(p, spare);
         QFile::link(spare, p);
       }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const QString spare = Dir.filePath("spare.key");
    c.spoil(path, spare);
    EXPECT_EQ(ProtectValue("mulberry"), std::nullopt);
    EXPECT_EQ(UnprotectValue(sealed), std::nullopt);
    // Reading follows the link, so this compares the key bytes in both cases. Replacing a refused
    // key would make all values sealed with it unreadable.
    EXPECT_EQ(testsupport::ReadFile(path), key) << "a refused key is never replaced";

    // The path may be a link by now. Removing it first deletes only the link; writing straight
    // away would go through it into the spare file.
    QFile::remove(path);
    testsupport::WriteFile(path, key);
    QFile::remove(spare);
    // The rewritten file does not get private rights by itself, and without them the check below
    // would be refused.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_EQ(UnprotectValue(sealed), "mulberry");
  }
}

TEST_F(ProtectedValueTest, KeyFolderFollowsTheUsersConfigFolder) {
  // SetUp has set this variable, and it would decide the folder before XDG_CONFIG_HOME is looked
  // at.
  qunsetenv("QUORVALE_CONFIG_DIR");
  // Only an absolute XDG_CONFIG_HOME counts. A relative or an empty one is treated as if it were
  // not set, which leads to .config in the home folder.
  const struct {
    const char *xdg;
    QString expected;
  } cases[] = {
      {"/srv/cfg", "/srv/cfg/quorvale/secret.key"},
      {"relative/cfg", QDir::homePath() + "/.config/quorvale/secret.key"},
      {"", QDir::homePath() + "/.config/quorvale/secret.key"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.xdg);
    qputenv("XDG_CONFIG_HOME", c.xdg);
    EXPECT_EQ(KeyFilePath(), c.expected);
  }
}

} // namespace
