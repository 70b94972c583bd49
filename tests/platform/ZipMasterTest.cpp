// The zip component on real archives: sound ones written by libzip, and
// hostile ones (escaping names, stubs, damage, truncation, several parts)
// made from them byte by byte.
#include "ZipMaster.h"

#include "Paths.h"
#include "TestSupport.h"
#include "ZipTestFiles.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <utility>
#include <vector>

using namespace plat;
using testsupport::WriteZip;
using Member = testsupport::ZipMember;

namespace {

void PutLe(QByteArray &b, qsizetype at, quint64 v, int bytes) {
  for (int i = 0; i < bytes; ++i)
    b[at + i] = char((v >> (8 * i)) & 0xFF);
}

quint64 GetLe(const QByteArray &b, qsizetype at, int bytes) {
  quint64 v = 0;
  for (int i = bytes - 1; i >= 0; --i)
    v = v << 8 | quint8(b[at + i]);
  return v;
}

// Where the data of entry `name` begins: its name first occurs in its local
// header, 30 bytes in, followed by the extra field.
qsizetype DataOffset(const QByteArray &zip, const QByteArray &name) {
  const qsizetype header = zip.indexOf(name) - 30;
  return header + 30 + qsizetype(GetLe(zip, header + 26, 2) + GetLe(zip, header + 28, 2));
}

QByteArray Le(quint64 v, int bytes) {
  QByteArray b(bytes, '\0');
  PutLe(b, 0, v, bytes);
  return b;
}

// An archive whose end record sends the reader to a zip64 end record, as
// archives of more than 4 GB or 65535 entries have; `parts` is the number
// of parts that the zip64 locator gives.
QByteArray WithZip64End(const QByteArray &zip, int parts) {
  const qsizetype end = zip.size() - 22;  // the archives made here carry no comment
  const quint64 entries = GetLe(zip, end + 10, 2);
  QByteArray cdSize = zip.mid(end + 12, 4), cdOffset = zip.mid(end + 16, 4);
  QByteArray record = QByteArray("PK\x06\x06", 4) + Le(44, 8) + Le(45, 2) + Le(45, 2) +
                      Le(0, 4) + Le(0, 4) + Le(entries, 8) + Le(entries, 8) + cdSize +
                      QByteArray(4, '\0') + cdOffset + QByteArray(4, '\0');
  QByteArray locator = QByteArray("PK\x06\x07", 4) + Le(0, 4) + Le(quint64(end), 8) + Le(parts, 4);
  QByteArray endRecord = QByteArray("PK\x05\x06", 4) + QByteArray(4, '\xFF') +
                         QByteArray(4, '\xFF') + QByteArray(8, '\xFF') + Le(0, 2);
  return zip.left(end) + record + locator + endRecord;
}

class ZipMasterTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(FDir.isValid()); }

  QString Posix(const QString &name) const { return FDir.filePath(name); }
  QString Win(const QString &name) const { return ToWindows(Posix(name)); }

  // A sound archive's bytes, made once per test.
  QByteArray SoundBytes(const std::vector<Member> &members) {
    EXPECT_TRUE(WriteZip(Posix("sound.zip"), members));
    return testsupport::ReadFile(Posix("sound.zip"));
  }

  // Names archive `zip` of the test folder and the folder (Windows-form)
  // that Extract writes to.
  void Aim(const QString &zip, const QString &folder, TExtrOpts options = ExtrOverWrite) {
    Zip.SetZipFileName(Win(zip));
    Zip.ExtrBaseDir = folder;
    Zip.ExtrOptions = options;
  }

  QTemporaryDir FDir;
  TZipMaster Zip;
};

TEST_F(ZipMasterTest, CheckAcceptsOnlySoundSinglePartArchives) {
  const QByteArray payload(40000, 'p');
  const QByteArray zip = SoundBytes({{"a.dat", "alpha"}, {"dir/", {}}, {"dir/b.dat", payload}});
  const QByteArray stored = SoundBytes({{"s.dat", payload, true}});
  const qsizetype end = zip.size() - 22;
  auto patched = [](QByteArray b, qsizetype at, quint64 v, int bytes) {
    PutLe(b, at, v, bytes);
    return b;
  };
  QByteArray commented = zip;
  PutLe(commented, end + 20, 9, 2);
  commented += "PK\x05\x06 note";
  QByteArray flipped = stored;
  flipped[DataOffset(stored, "s.dat") + 100] = 'q';
  const qsizetype dirOffset = qsizetype(GetLe(zip, end + 16, 4));
  const QByteArray repeated = SoundBytes({{"a.dat", "first"}, {"b.dat", "bee"}, {"a.dat", "second"}});
  QByteArray disagreeing = repeated;
  disagreeing[disagreeing.indexOf("b.dat")] = 'c';  // in the local header, which comes first

  struct Case {
    const char *what;
    QByteArray bytes;
    int expected;
  } cases[] = {
      {"sound", zip, zcSound},
      {"sound, stored", stored, zcSound},
      {"a comment that holds an end signature", commented, zcSound},
      {"zip64 end record", WithZip64End(zip, 1), zcSound},
      {"empty file", {}, zcNoLocalHeader},
      {"empty archive: an end record only", QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0'), zcNoLocalHeader},
      {"an error page", "<html><body>404 Not Found</body></html>", zcNoLocalHeader},
      {"self-extracting stub", "MZ" + QByteArray(4094, '\x90') + zip, zcNoLocalHeader},
      {"truncated by its last byte", zip.left(zip.size() - 1), zcNoEndRecord},
      {"truncated to half", zip.left(zip.size() / 2), zcNoEndRecord},
      {"data after the end record", zip + "trailing", zcNoEndRecord},
      {"second part of a spanned set", patched(zip, end + 4, 1, 2), zcMultiPart},
      {"fewer entries here than in all", patched(zip, end + 8, 2, 2), zcMultiPart},
      {"zip64 set of two parts", WithZip64End(zip, 2), zcMultiPart},
      {"directory offset wrong", patched(zip, end + 16, quint64(dirOffset + 3), 4), zcBadDirectory},
      {"directory signature damaged", patched(zip, dirOffset, 0x99, 1), zcBadDirectory},
      {"stored data damaged (CRC)", flipped, zcBadEntry},
      {"compressed data damaged", patched(zip, DataOffset(zip, "dir/b.dat") + 2, 0xFFFFFFFF, 4), zcBadEntry},
      {"a name stored twice", repeated, zcSound},
      {"a name stored twice, a local header that disagrees", disagreeing, zcBadDirectory},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::WriteFile(Posix("case.zip"), c.bytes);
    EXPECT_EQ(Zip.ZipCheck(Win("case.zip")), c.expected);
  }
  EXPECT_EQ(Zip.ZipCheck(Win("missing.zip")), zcUnreadable);
}

TEST_F(ZipMasterTest, ListsEntriesAsStored) {
  ASSERT_TRUE(WriteZip(Posix("p.zip"), {{"pack/", {}}, {"pack/a.dat", "aa"}, {"b.dat", "bbb"}}));
  Zip.SetZipFileName(Win("p.zip"));
  ASSERT_EQ(Zip.Count(), 3);
  EXPECT_EQ(Zip.DirEntry(0).FileName, "pack/");
  EXPECT_EQ(Zip.DirEntry(1).FileName, "pack/a.dat");
  EXPECT_EQ(Zip.DirEntry(2).FileName, "b.dat");
  EXPECT_EQ(Zip.DirEntry(2).UncompressedSize, 3);

  testsupport::WriteFile(Posix("page.zip"), "<html>not found</html>");
  Zip.SetZipFileName(Win("page.zip"));
  EXPECT_EQ(Zip.Count(), 0);
}

TEST_F(ZipMasterTest, ExtractsFlatAndNeverOutsideTheTarget) {
  ASSERT_TRUE(QDir(FDir.path()).mkpath("out"));
  const std::vector<Member> members = {
      {"pack/", {}},          {"pack/a.dat", "a"},       {"pack/sub/b.dat", "b"},
      {"../up.dat", "up"},    {"/etc/abs.dat", "abs"},   {"..\\..\\back.dat", "back"},
      {"C:\\Windows\\drive.dat", "drive"},               {"x/dup.dat", "first"},
      {"y/dup.dat", "second"},
  };
  ASSERT_TRUE(WriteZip(Posix("evil.zip"), members));
  Zip.SetZipFileName(Win("evil.zip"));
  EXPECT_EQ(Zip.Count(), int(members.size()));
  Zip.ExtrBaseDir = Win("out");
  Zip.ExtrOptions = ExtrOverWrite;
  EXPECT_EQ(Zip.Extract(), 8);
  // A folder entry holds no file: nothing is written for it.
  EXPECT_EQ(Zip.Extracted(), QStringList({"pack/a.dat", "pack/sub/b.dat", "../up.dat", "/etc/abs.dat",
                                          "..\\..\\back.dat", "C:\\Windows\\drive.dat", "x/dup.dat",
                                          "y/dup.dat"}));

  const QStringList written = QDir(Posix("out")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
  EXPECT_EQ(written, QStringList({"a.dat", "abs.dat", "b.dat", "back.dat", "drive.dat", "dup.dat", "up.dat"}));
  EXPECT_EQ(testsupport::ReadFile(Posix("out/dup.dat")), "second");
  EXPECT_EQ(testsupport::ReadFile(Posix("out/back.dat")), "back");
  EXPECT_EQ(QDir(FDir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
            QStringList({"evil.zip", "out"}));
  EXPECT_EQ(QFileInfo(Posix("out/a.dat")).lastModified().toSecsSinceEpoch(), 1700000000);
}

TEST_F(ZipMasterTest, OverwritesOnlyWhenAsked) {
  ASSERT_TRUE(WriteZip(Posix("p.zip"), {{"a.dat", "new a"}, {"b.txt", "new b"}}));
  struct Case {
    const char *what;
    TExtrOpts options;
    QStringList specs;
    int written;
    QByteArray a, b;
  } cases[] = {
      {"overwrite", ExtrOverWrite, {}, 2, "new a", "new b"},
      {"keep existing", {}, {}, 1, "old a", "new b"},
      {"only the masks asked for", ExtrOverWrite, {"*.TXT"}, 1, "old a", "new b"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    QDir(Posix("out")).removeRecursively();
    testsupport::WriteFile(Posix("out/a.dat"), "old a");
    Zip.SetZipFileName(Win("p.zip"));
    Zip.ExtrBaseDir = Win("out");
    Zip.ExtrOptions = c.options;
    Zip.FSpecArgs = c.specs;
    EXPECT_EQ(Zip.Extract(), c.written);
    EXPECT_EQ(testsupport::ReadFile(Posix("out/a.dat")), c.a);
    EXPECT_EQ(testsupport::ReadFile(Posix("out/b.txt")), c.b);
  }
}

TEST_F(ZipMasterTest, ALaterEntryOfTheSameNameIsTheFileThatStays) {
  ASSERT_TRUE(WriteZip(Posix("p.zip"), {{"a.dat", "first"}, {"b.dat", "bee"}, {"sub/a.dat", "second"}, {"a.dat", "third"}}));
  ASSERT_EQ(Zip.ZipCheck(Win("p.zip")), zcSound);
  Aim("p.zip", Win("out"));
  ASSERT_EQ(Zip.Count(), 4);
  EXPECT_EQ(Zip.DirEntry(3).FileName, "a.dat");
  ASSERT_TRUE(QDir(FDir.path()).mkpath("out"));
  EXPECT_EQ(Zip.Extract(), 4);
  EXPECT_EQ(QDir(Posix("out")).entryList(QDir::Files | QDir::Hidden), QStringList({"a.dat", "b.dat"}));
  EXPECT_EQ(testsupport::ReadFile(Posix("out/a.dat")), "third");
}

// Windows matches names without regard to case: an entry replaces the file
// whose name differs only in case and keeps that file's name.
TEST_F(ZipMasterTest, NamesMatchExistingFilesWithoutRegardToCase) {
  ASSERT_TRUE(WriteZip(Posix("p.zip"), {{"CLOCK.TAP", "new clock"}, {"pack/Readme.TXT", "first"}, {"readme.txt", "second"}}));
  struct Case {
    const char *what;
    TExtrOpts options;
    int written;
    QByteArray clock;
  } cases[] = {
      {"overwrite", ExtrOverWrite, 3, "new clock"},
      {"keep existing", {}, 1, "old clock"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    QDir(Posix("out")).removeRecursively();
    testsupport::WriteFile(Posix("out/Clock.tap"), "old clock");
    Aim("p.zip", Win("out"), c.options);
    EXPECT_EQ(Zip.Extract(), c.written);
    EXPECT_EQ(QDir(Posix("out")).entryList(QDir::Files | QDir::Hidden), QStringList({"Clock.tap", "Readme.TXT"}));
    EXPECT_EQ(testsupport::ReadFile(Posix("out/Clock.tap")), c.clock);
    EXPECT_EQ(testsupport::ReadFile(Posix("out/Readme.TXT")), c.options ? "second" : "first");
  }
}

// An entry whose name Windows cannot create as a file fails like one that
// cannot be written, after the entries before it: a name with a control
// character (judged by the bytes stored, which libzip would otherwise hand on
// as the code page 437 glyphs they stand for), and a name whose last part is
// empty, "." or "..", which would name the folder itself or the one above.
TEST_F(ZipMasterTest, AnEntryNamedAsNoFileCanBeFails) {
  for (const char *name : {"forged\r.dat", "two\nlines.dat", "tab\t.dat", "dir/\r\n\tError: forged",
                           "one\x01.dat", "esc\x1b[2J.dat", "unit\x1f", "", "..", "dir/..", "x/.", "./.",
                           "dir\\.."}) {
    SCOPED_TRACE(testing::PrintToString(std::string(name)));
    QDir(Posix("out")).removeRecursively();
    ASSERT_TRUE(QDir(FDir.path()).mkpath("out"));
    ASSERT_TRUE(WriteZip(Posix("p.zip"), {{"ctl\r\n/first.dat", "1"}, {name, "x"}, {"last.dat", "2"}}));
    Aim("p.zip", Win("out"));
    EXPECT_THROW(Zip.Extract(), EZipMaster);
    // Folder names are not used, so a control character there harms nothing.
    EXPECT_EQ(QDir(Posix("out")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList({"first.dat"}));
    EXPECT_EQ(Zip.Extracted(), QStringList({"ctl\r\n/first.dat"}));
    EXPECT_EQ(testsupport::Entries(FDir.path()), QStringList({"out", "p.zip"}));
  }
}

// Windows refuses to overwrite a running program. The test program's own
// file stands in the extraction folder as a second name of that same file.
TEST_F(ZipMasterTest, TheRunningProgramsFileIsNotReplaced) {
  const testsupport::ProgramLink program;
  ASSERT_FALSE(program.Path().isEmpty());
  for (const QString &entry : {program.Name(), program.Name().toUpper()}) {
    SCOPED_TRACE(entry.toStdString());
    ASSERT_TRUE(WriteZip(Posix("p.zip"), {{"first.dat", "1"}, {"bin/" + entry, "not a program"}}));
    Aim("p.zip", ToWindows(program.Folder()));
    EXPECT_THROW(Zip.Extract(), EZipMaster);
    EXPECT_TRUE(std::filesystem::equivalent(QFile::encodeName(program.Path()).toStdString(),
                                            "/proc/self/exe"));
    EXPECT_EQ(testsupport::Entries(program.Folder()), QStringList({"first.dat", program.Name()}));
  }
}

// Windows refuses to replace a read-only file: that entry fails, after the
// entries before it, and the file stays as it was, read-only.
TEST_F(ZipMasterTest, AReadOnlyFileIsNotReplaced) {
  const QFile::Permissions readOnly = QFile::ReadOwner | QFile::ReadGroup;
  testsupport::WriteFile(Posix("out/b.dat"), "old b");
  ASSERT_TRUE(QFile::setPermissions(Posix("out/b.dat"), readOnly));
  ASSERT_TRUE(WriteZip(Posix("p.zip"), {{"a.dat", "new a"}, {"B.DAT", "new b"}, {"c.dat", "new c"}}));
  Aim("p.zip", Win("out"));
  EXPECT_THROW(Zip.Extract(), EZipMaster);
  EXPECT_EQ(Zip.Extracted(), QStringList{"a.dat"});
  EXPECT_EQ(testsupport::ReadFile(Posix("out/b.dat")), "old b");
  EXPECT_FALSE(QFileInfo(Posix("out/b.dat")).permissions() & QFile::WriteOwner);
  EXPECT_EQ(testsupport::Entries(Posix("out")), QStringList({"a.dat", "b.dat"}));
}

TEST_F(ZipMasterTest, ReplacesALinkNotWhatItPointsAt) {
  testsupport::WriteFile(Posix("outside.dat"), "keep me");
  ASSERT_TRUE(QDir(FDir.path()).mkpath("out"));
  ASSERT_TRUE(QFile::link(Posix("outside.dat"), Posix("out/a.dat")));
  ASSERT_TRUE(WriteZip(Posix("p.zip"), {{"a.dat", "from the archive"}}));
  Zip.SetZipFileName(Win("p.zip"));
  Zip.ExtrBaseDir = Win("out");
  Zip.ExtrOptions = ExtrOverWrite;
  EXPECT_EQ(Zip.Extract(), 1);
  EXPECT_FALSE(QFileInfo(Posix("out/a.dat")).isSymLink());
  EXPECT_EQ(testsupport::ReadFile(Posix("out/a.dat")), "from the archive");
  EXPECT_EQ(testsupport::ReadFile(Posix("outside.dat")), "keep me");
}

TEST_F(ZipMasterTest, ExtractionFailuresRaiseAndKeepEarlierFiles) {
  const QByteArray payload(5000, 'z');
  QByteArray damaged = SoundBytes({{"a.dat", payload, true}});
  damaged[DataOffset(damaged, "a.dat") + 10] = 'y';
  testsupport::WriteFile(Posix("damaged.zip"), damaged);
  testsupport::WriteFile(Posix("out/a.dat"), "earlier");

  Zip.SetZipFileName(Win("damaged.zip"));
  Zip.ExtrBaseDir = Win("out");
  Zip.ExtrOptions = ExtrOverWrite;
  EXPECT_THROW(Zip.Extract(), EZipMaster);
  EXPECT_EQ(testsupport::ReadFile(Posix("out/a.dat")), "earlier");
  EXPECT_EQ(QDir(Posix("out")).entryList(QDir::Files | QDir::Hidden), QStringList({"a.dat"}));

  // A failure before the first entry leaves no name of an earlier
  // extraction behind: nothing was written.
  Zip.SetZipFileName(Win("sound.zip"));
  ASSERT_EQ(Zip.Extract(), 1);
  ASSERT_EQ(Zip.Extracted(), QStringList{"a.dat"});
  Zip.ExtrBaseDir = Win("no such folder");
  EXPECT_THROW(Zip.Extract(), EZipMaster);
  EXPECT_EQ(Zip.Extracted(), QStringList());
  Zip.ExtrBaseDir = Win("out");
  ASSERT_EQ(Zip.Extract(), 1);
  Zip.SetZipFileName(Win("missing.zip"));
  EXPECT_THROW(Zip.Extract(), EZipMaster);
  EXPECT_EQ(Zip.Extracted(), QStringList());
}

} // namespace
