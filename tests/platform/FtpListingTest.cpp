// Listing lines as real servers send them, and the search's name masks.
#include "FtpListing.h"

#include <gtest/gtest.h>

#include <ctime>

namespace {

using plat::FtpEntry;

// The time defaults to midnight, which is what a list line with a year but no clock time is
// expected to give: "Mar 05  2021" becomes Utc(2021, 3, 5).
QDateTime Utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

// Expected times for the DOS-style lines are built in the zone of the machine running the test.
// QDateTime's == compares the instant, so the same clock reading in UTC matches only where the
// local offset is zero.
QDateTime Local(int y, int mo, int d, int h, int mi) {
  return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::LocalTime);
}

// One listing line and the entry it should parse to. With isEntry false the fields after it are
// fillers that no check reads.
struct LineCase {
  const char *server;
  const char *line;
  bool isEntry;
  const char *name;
  bool isDir;
  // 64 bits wide because the 5000000000 case does not fit in 32.
  std::int64_t size;
  QDateTime modified;
};

// A failed ASSERT here returns from this helper alone, so the calling loop still goes on to its
// next case.
void ExpectEntry(const std::optional<FtpEntry> &e, const LineCase &c) {
  ASSERT_EQ(e.has_value(), c.isEntry);
  // The assertion above also passes when a rejected line was expected to be rejected; there is
  // then no entry to dereference.
  if (!e)
    return;
  EXPECT_EQ(e->Name, QString::fromUtf8(c.name));
  EXPECT_EQ(e->IsDir, c.isDir);
  EXPECT_EQ(e->Size, c.size);
  EXPECT_EQ(e->Modified, c.modified);
}

TEST(FtpListing, ReadsUnixAndDosListLines) {
  // "Now" for the dates without a year.
  const QDateTime now = Utc(2026, 12, 25, 23, 0);
  // Lines without a year take it from now, 25 Dec 2026 23:00. Dec 26 10:00 is 11 hours ahead and
  // stays in 2026; Dec 27 10:00 is 35 hours ahead and falls back to 2025.
  const LineCase cases[] = {
      {"pyftpdlib", "-rw-r--r--   1 root     root            3 Dec 25 23:24 a.dat", true,
       "a.dat", false, 3, Utc(2026, 12, 25, 23, 24)},
      {"pyftpdlib, old", "drwxr-xr-x   2 owner    group        4096 Mar 05  2021 ProgramFiles",
       true, "ProgramFiles", true, 4096, Utc(2021, 3, 5)},
      {"vsftpd, numeric owners", "-rw-r--r--    1 0        0         52428800 Jan 02 10:11 big.bin",
       true, "big.bin", false, 52428800, Utc(2026, 1, 2, 10, 11)},
      {"GNU ls, blank in the name", "-rw-r--r-- 1 me me 12 Mar  5  2021 my file.txt", true,
       "my file.txt", false, 12, Utc(2021, 3, 5)},
      {"no group column", "-rw-r--r--   1 ftp  7 Jun 30 08:00 x.ini", true, "x.ini", false, 7,
       Utc(2026, 6, 30, 8, 0)},
      {"a day ahead is still this year", "-rw-r--r-- 1 a b 1 Dec 26 10:00 soon", true, "soon",
       false, 1, Utc(2026, 12, 26, 10, 0)},
      {"further ahead is last year", "-rw-r--r-- 1 a b 1 Dec 27 10:00 last", true, "last", false,
       1, Utc(2025, 12, 27, 10, 0)},
      {"over 4 GB", "-rw-r--r-- 1 a b 5000000000 Feb 01  2024 rec.rec", true, "rec.rec", false,
       5000000000LL, Utc(2024, 2, 1)},
      {"symbolic link", "lrwxrwxrwx 1 root root 7 Jan  1  2020 link -> target", true, "link",
       false, 7, Utc(2020, 1, 1)},
      {"UTF-8 name", "-rw-r--r-- 1 a b 2 Jan  1  2020 caf\xc3\xa9.txt", true, "caf\xc3\xa9.txt",
       false, 2, Utc(2020, 1, 1)},
      {"total line", "total 12", false, "", false, 0, {}},
      {"the folder itself", "drwxr-xr-x 2 a b 4096 Jan  1  2020 .", false, "", false, 0, {}},
      {"its parent", "drwxr-xr-x 2 a b 4096 Jan  1  2020 ..", false, "", false, 0, {}},
      {"IIS folder", "03-05-21  04:05PM       <DIR>          Program Files", true,
       "Program Files", true, 0, Local(2021, 3, 5, 16, 5)},
      {"IIS file, last century", "12-31-99  11:59PM                 1234 old.dat", true, "old.dat",
       false, 1234, Local(1999, 12, 31, 23, 59)},
      {"IIS midnight", "01-01-21  12:00AM                    5 new.dat", true, "new.dat", false,
       5, Local(2021, 1, 1, 0, 0)},
      {"IIS four-digit year, 24 hours", "01-02-2021  14:34                 5 a.dat", true, "a.dat",
       false, 5, Local(2021, 1, 2, 14, 34)},
      {"not a listing", "550 No such file", false, "", false, 0, {}},
      {"empty", "", false, "", false, 0, {}},
  };
  for (const LineCase &c : cases) {
    // Adds the case's label to any failure in this pass, including those raised inside
    // ExpectEntry.
    SCOPED_TRACE(c.server);
    const std::optional<FtpEntry> e = plat::ParseListLine(QString::fromUtf8(c.line), now);
    ExpectEntry(e, c);
    // LineCase has no link field, so the expectation comes from the line's first character.
    // Testing e first makes a rejected line count as no link.
    EXPECT_EQ(e && e->IsLink, QByteArray(c.line).startsWith('l'));  // what a link names is not told
  }
}

// No "now" is needed, as each modify fact carries its full year. Fact names and values may come in
// any case, a fraction of a second is dropped (56.789 gives 56), and a folder without a size fact
// reports 0.
TEST(FtpListing, ReadsMlsdLines) {
  const LineCase cases[] = {
      {"pyftpdlib file", "modify=20210305123456;perm=radfwMT;size=3;type=file;unique=fe00g; a.dat",
       true, "a.dat", false, 3, Utc(2021, 3, 5, 12, 34, 56)},
      {"folder", "type=dir;modify=20200101000000;perm=flcdmpe; ProgramFiles", true, "ProgramFiles",
       true, 0, Utc(2020, 1, 1)},
      {"upper-case facts, fraction, blanks in the name",
       "Type=File;Size=5;Modify=20210305123456.789; my file.txt", true, "my file.txt", false, 5,
       Utc(2021, 3, 5, 12, 34, 56)},
      {"symbolic link", "type=OS.unix=slink:/x;size=1;modify=20200101000000; link", true, "link",
       false, 1, Utc(2020, 1, 1)},
      {"the folder itself", "type=cdir;modify=20200101000000; .", false, "", false, 0, {}},
      {"its parent", "type=pdir;modify=20200101000000; ..", false, "", false, 0, {}},
      {"no type", "size=3;modify=20200101000000; a.dat", false, "", false, 0, {}},
      {"not a listing", "226 Transfer complete.", false, "", false, 0, {}},
  };
  for (const LineCase &c : cases) {
    SCOPED_TRACE(c.server);
    ExpectEntry(plat::ParseMlsdLine(QString::fromUtf8(c.line)), c);
  }
}

// A UTC time is no local one: in a zone whose clocks go forward at 01:00
// UTC, 01:30 UTC on that day does not exist as a local time, yet it is a
// sound time stamp.
TEST(FtpListing, MlsdTimesStayValidInTheLocalClockGap) {
  // qgetenv gives a null array for an unset variable and an empty one for a variable set to
  // nothing; the restore below relies on that difference.
  const QByteArray saved = qgetenv("TZ");
  qputenv("TZ", "Europe/London");
  // Makes the C runtime take up the changed TZ.
  tzset();
  // London's clocks jumped from 01:00 to 02:00 on 28 March 2021, so 01:30 falls inside the gap.
  const std::optional<FtpEntry> e =
      plat::ParseMlsdLine(QStringLiteral("type=file;size=1;modify=20210328013000; gap.dat"));
  if (saved.isNull())
    qunsetenv("TZ");
  else
    qputenv("TZ", saved);
  // The old zone is back before the first assertion, since a failing ASSERT leaves the test at
  // once and would otherwise pass London time on to later tests.
  tzset();
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(e->Modified, Utc(2021, 3, 28, 1, 30));
}

// A mask must cover the whole name: "*a*b" fails on "xaxbx" because of the last x. "*.*" also
// takes names without a dot, and an empty mask takes every name.
TEST(FtpListing, MatchesNameMasksCaseSensitively) {
  struct Case {
    const char *mask, *name;
    bool matches;
  };
  const Case cases[] = {
      {"*.dat", "a.dat", true},  {"*.dat", "A.DAT", false},   {"*.dat", "a.dat.bak", false},
      {"*.*", "noext", true},    {"", "anything", true},      {"*", "x", true},
      {"a?c", "abc", true},      {"a?c", "ac", false},        {"*a*b", "xaxxb", true},
      {"*a*b", "xaxbx", false},  {"x.dat", "x.dat", true},    {"x.dat", "X.dat", false},
      {"Pro*", "ProgramFiles", true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.mask) + " / " + c.name);
    // The name goes first here, while the table lists the mask first.
    EXPECT_EQ(plat::FtpNameMatches(c.name, c.mask), c.matches);
  }
}

} // namespace
