// Directory listing and file search: the mask rules, and FindFirst,
// FindNext and FindClose against folders on the simulated receiver.
#include "ReceiverFixture.h"

#include "ConvertError.h"
#include "DosDateTime.h"

#include <QDir>
#include <QFile>

namespace {

// Tests how a mask is matched and how a search walks a folder of the simulated receiver. The
// static mask functions are checked from tables and need no connection. The searches mostly go
// through Found, which calls FindFirst, then FindNext until a code other than 0, then FindClose,
// with one TTopfieldSearchRec carrying the listing and position between the calls. Code 2 means
// that nothing more matches; protocol failures come back as 0xF0000 plus a small number, and an
// invalid entry time leaves as an exception.
TEST(ReceiverMasks, MatchesFileMaskSplitsAtTheLastDot) {
  struct Case {
    const char *mask, *name;
    bool match;
  };
  // A mask without a dot leaves the extension open, so "abc" takes "abc.d", while "*." demands
  // that there be none. "a.*" misses "a.b.c" because the name splits into "a.b" and "c", and "a"
  // does not match "a.b". A "?" may also stand for no character at the end, as in "ab?" against
  // "ab".
  const Case cases[] = {
      {"*.*", "abc", true},     {"*.*", "a.b", true},      {"*.*", "..", true},
      {"*.", "abc", true},      {"*.", "a.b", false},      {"abc", "abc", true},
      {"abc", "abc.d", true},   {"*.dat", "abc.DAT", false}, {"a.*", "a.b.c", false},
      {"?.dat", "x.dat", true}, {"?.dat", "xy.dat", false}, {"ab?", "ab", true},
      {"?", "", true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.mask) + " ~ " + c.name);
    EXPECT_EQ(TTopfieldReceiver::MatchesFileMask(c.name, c.mask), c.match);
  }
}

TEST(ReceiverMasks, MatchWildcardPartTakesASegmentsFirstOccurrence) {
  struct Case {
    const char *mask, *s;
    bool match;
  };
  // There is no backtracking: for "*a" against "aba" the "a" is found at the start, "ba" is left
  // over, and the match fails. After a "*", the characters up to the next segment are literal, so
  // "*?c" takes "a?c" but not "abc", and the second star of "a**c" must be a real "*" in the name.
  const Case cases[] = {
      {"*abc", "abc", true},       {"*abc", "xabc", true}, {"abcdef*x", "abcdefx", true},
      {"*a", "aba", false},        {"ab*ab", "abab", false}, {"*?c", "a?c", true},
      {"*?c", "abc", false},       {"**", "x", false},     {"a**c", "ab*c", true},
      {"*", "", true},             {"", "", true},         {"", "x", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.mask) + " ~ " + c.s);
    EXPECT_EQ(TTopfieldReceiver::MatchWildcardPart(c.s, c.mask), c.match);
  }
}

TEST(ReceiverMasks, DirectoryMaskDropsAWildcardExtension) {
  struct Case {
    const char *mask, *dirMask;
  };
  // The part after the last dot goes when it is empty or holds only wildcards. One ordinary
  // character keeps it, as in "*.d?t", and "a.b.*" loses only its last part.
  const Case cases[] = {{"*.*", "*"},       {"*.?", "*"},         {"*.", "*"},
                        {"*.??", "*"},      {"a.b.*", "a.b"},     {"*.dat", "*.dat"},
                        {"*.d?t", "*.d?t"}, {"abc", "abc"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.mask);
    EXPECT_EQ(TTopfieldReceiver::DirectoryMask(c.mask), c.dirMask);
  }
}

// The names a search over `path` finds, in order.
QStringList Found(TTopfieldReceiver &r, const QString &path, int attr, int *first = nullptr) {
  QStringList names;
  TTopfieldSearchRec sr;
  const int code = r.FindFirst(path, attr, sr);
  // The first code is handed out because an empty list alone cannot tell a folder without matches
  // (2) from a failed listing (such as 0xF0001).
  if (first)
    *first = code;
  for (int c = code; c == 0; c = r.FindNext(sr))
    names << sr.Name;
  // This runs after a failed FindFirst too, so FindClose has to accept a record that holds no
  // listing.
  r.FindClose(sr);
  return names;
}

TEST_F(ReceiverTest, NothingIsSentForAPathWithoutAName) {
  auto r = Connected();
  // Connecting sends commands of its own; with the log cleared, the count below covers only the
  // searches.
  Pvr.ClearLog();
  for (const char *path : {"#:\\", "#:\\ProgramFiles\\", ""}) {
    SCOPED_TRACE(path);
    TTopfieldSearchRec sr;
    EXPECT_EQ(r->FindFirst(path, 63, sr), 2);
    EXPECT_EQ(sr.Node, nullptr);
  }
  EXPECT_EQ(Pvr.CountLog("UsbCommandSend"), 0);
  TTopfieldReceiver idle;
  TTopfieldSearchRec sr;
  // This path does have a name, so the search gets as far as the connection check.
  EXPECT_EQ(idle.FindFirst("#:\\*.*", 63, sr), errNotConnected);
}

TEST_F(ReceiverTest, AttributesDecideWhatIsFound) {
  Pvr.EmptyTheDisk();  // the root holds only what the test puts there
  Pvr.PutFile("\\plain.tap", "p");
  Pvr.PutFile("\\readonly.tap", "r");
  Pvr.PutFile("\\hidden.tap", "h");
  Pvr.PutFile("\\system.tap", "s");
  Pvr.PutFile("\\label.tap", "l");
  Pvr.PutFolder("\\Folder");
  Pvr.Change([](pvrsim::State &s) {
    s.Attributes = {{"\\readonly.tap", 1}, {"\\hidden.tap", 2}, {"\\system.tap", 4}, {"\\label.tap", 8}};
  });
  auto r = Connected();
  struct Case {
    int attr;
    QStringList names;
  };
  // Hidden, system, label and folder entries appear only if the search asks for their bit:
  // hidden.tap carries 2, so 0 leaves it out and 0x02 lets it in. Read-only (1) never excludes,
  // which is why readonly.tap is in each list.
  const Case cases[] = {
      {0, {"plain.tap", "readonly.tap"}},
      {0x10, {"Folder", "plain.tap", "readonly.tap"}},
      {0x02, {"hidden.tap", "plain.tap", "readonly.tap"}},
      {63, {"Folder", "hidden.tap", "label.tap", "plain.tap", "readonly.tap", "system.tap"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.attr);
    EXPECT_EQ(Found(*r, "#:\\*.*", c.attr), c.names);
  }
  EXPECT_EQ(Found(*r, "#:\\*.TAP", 63), QStringList()) << "masks are case-sensitive";
}

TEST_F(ReceiverTest, AnEmptyFolderFindsNothing) {
  Pvr.EmptyTheDisk();  // the root holds only what the test puts there
  auto r = Connected();
  int code = -1;
  EXPECT_TRUE(Found(*r, "#:\\*.*", 63, &code).isEmpty());
  // An empty folder gives the same code as the end of a search, not a protocol error.
  EXPECT_EQ(code, 2);
}

TEST_F(ReceiverTest, TheParentEntryIsAFolderDatedNow) {
  Pvr.PutFolder("\\ProgramFiles");
  // The entry is given attribute bits 7 so that the plain 0x10 expected below shows they are
  // ignored for "..".
  Pvr.Change([](pvrsim::State &s) { s.Attributes = {{"\\ProgramFiles\\..", 7}}; });
  auto r = Connected();
  TTopfieldSearchRec sr;
  ASSERT_EQ(r->FindFirst("#:\\ProgramFiles\\*.*", 63, sr), 0);
  EXPECT_EQ(sr.Name, "..");
  EXPECT_EQ(sr.Attr, 0x10);
  EXPECT_EQ(sr.Size, 0);
  // The weekday is a fixed 1 whatever day the test runs, although the time is the current one.
  EXPECT_EQ(sr.WeekDay, 1);
  const QDateTime when = plat::FileDateToDateTime(sr.Time);
  // The margin allows for the two-second steps of a DOS time and for the time the search takes.
  EXPECT_LT(std::abs(when.secsTo(plat::Now())), 5);
  EXPECT_EQ(sr.ExcludeAttr, 0);
  EXPECT_EQ(r->FindNext(sr), 2);
  EXPECT_EQ(sr.Name, "..") << "the last match stays";
  r->FindClose(sr);
  EXPECT_EQ(sr.Node, nullptr);
  EXPECT_EQ(sr.ExcludeAttr, -1);
  r->FindClose(sr);  // a cleared record is only cleared again
  EXPECT_EQ(sr.Name, "");
}

TEST_F(ReceiverTest, EntriesCarryTheirDateSizeAndWeekDay) {
  Pvr.PutFile("\\x.rec", "");
  QFile big(Pvr.OnDisk("\\x.rec"));
  ASSERT_TRUE(big.resize(4294967296LL));  // sparse: high 32 bits 1, low 0
  ASSERT_TRUE(big.open(QIODevice::ReadWrite));
  const QDateTime when(QDate(2024, 3, 9), QTime(13, 45, 30));  // a Saturday
  // The time is set after the resize, which would itself change it. The even 30 seconds survive
  // the two-second steps of a DOS time.
  ASSERT_TRUE(big.setFileTime(when, QFileDevice::FileModificationTime));
  big.close();
  auto r = Connected();
  TTopfieldSearchRec sr;
  ASSERT_EQ(r->FindFirst("#:\\x.rec", 63, sr), 0);
  EXPECT_EQ(sr.Size, 4294967296LL);
  EXPECT_EQ(sr.Time, plat::DateTimeToFileDate(when));
  // Weekdays count from Sunday as 1, so Saturday is 7.
  EXPECT_EQ(sr.WeekDay, 7);
  EXPECT_EQ(sr.Attr, 0);
  r->FindClose(sr);
}

TEST_F(ReceiverTest, ListingBlocksBecomeNodesInOrder) {
  Pvr.EmptyTheDisk();  // the root holds only what the test puts there
  Pvr.Change([](pvrsim::State &s) { s.BlockEntries = 2; });
  for (const char *name : {"a.dat", "b.dat", "c.dat", "d.dat", "e.dat"})
    Pvr.PutFile(QString("\\") + name, name);
  auto r = Connected();
  EXPECT_EQ(Found(*r, "#:\\*.dat", 0), QStringList({"a.dat", "b.dat", "c.dat", "d.dat", "e.dat"}));
  // Five entries at two to a block arrive as 2, 2 and 1, hence three.
  EXPECT_EQ(Pvr.CountLog("UsbCommandSend 0002"), 3) << "one request per block";
}

TEST_F(ReceiverTest, ABlockThatEndsInsideAnEntryFillsItWithItsLastByte) {
  Pvr.EmptyTheDisk();  // the root holds only what the test puts there
  Pvr.PutFile("\\a.dat", "a");
  Pvr.Change([](pvrsim::State &s) { s.PadByte = 0; });  // 115 data bytes
  auto r = Connected();
  TTopfieldSearchRec sr;
  // The mask has to be one that also matches an empty name, or the second node would be skipped.
  ASSERT_EQ(r->FindFirst("#:\\*", 63, sr), 0);
  EXPECT_EQ(sr.Name, "a.dat");
  ASSERT_EQ(r->FindNext(sr), 0);
  EXPECT_EQ(sr.Name, "") << "a node made of the 115th byte";
  EXPECT_EQ(sr.Size, 0);
  ASSERT_NE(sr.Node, nullptr);
  // The single leftover byte is repeated through the whole entry, so a pad of 0 yields an empty
  // name and size 0.
  for (std::uint8_t b : sr.Node->Entry)
    EXPECT_EQ(b, 0);
  EXPECT_EQ(r->FindNext(sr), 2);
  r->FindClose(sr);
}

TEST_F(ReceiverTest, AListingIsRetriedAndReportsItsLastError) {
  struct Case {
    const char *fault;
    std::uint32_t command;
    int failures;
    int result;
    int lists;
  };
  // A listing gets four attempts in all: three failures still end in success, a fourth is final. A
  // count of -1 keeps the fault in place. A fault on rspSuccess strikes after the listing has
  // begun, and the retry then starts again from cmdListDir, so that command is counted four times
  // there as well.
  const Case cases[] = {
      {"crc", cmdListDir, 3, 0, 4},
      {"crc", cmdListDir, 4, 0xF0001, 4},
      {"noreply", cmdListDir, -1, 0xF0004, 4},
      {"length", cmdListDir, -1, 0xF0005, 4},
      {"refuse", cmdListDir, -1, 0xF0003, 4},
      {"send", cmdListDir, -1, 0xF0004, 4},
      {"send", rspSuccess, -1, 0xF0004, 4},
      {"crc", rspSuccess, -1, 0xF0001, 4},  // a later block fails: the nodes so far are freed
  };
  Pvr.PutFile("\\a.dat", "a");
  Pvr.PutFile("\\b.dat", "b");
  // With one entry to a block, a.dat and b.dat arrive in separate blocks, so a listing can fail
  // when part of it is already held.
  Pvr.Change([](pvrsim::State &s) { s.BlockEntries = 1; });
  auto r = Connected();
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.fault) + "@" + std::to_string(c.command) + "*" + std::to_string(c.failures));
    // Faults with a count of -1 never run out and would carry over into the next case.
    Pvr.Change([](pvrsim::State &s) { s.Faults.clear(); });
    Pvr.AddFault(c.fault, c.command, c.failures);
    Pvr.ClearLog();
    int code = -1;
    const QStringList names = Found(*r, "#:\\*.dat", 0, &code);
    EXPECT_EQ(code, c.result);
    // A failed listing yields no names at all, not those received before the failure.
    EXPECT_EQ(names.size(), c.result == 0 ? 2 : 0);
    EXPECT_EQ(Pvr.CountLog("UsbCommandSend 1002"), c.lists);
  }
}

TEST_F(ReceiverTest, AnInvalidEntryTimeLeavesTheSearchAsAConversionError) {
  Pvr.PutFile("\\a.dat", "a");
  Pvr.PutFile("\\bad.dat", "b");
  Pvr.Change([](pvrsim::State &s) { s.BadTimes = {"\\bad.dat"}; });
  auto r = Connected();
  TTopfieldSearchRec sr;
  try {
    r->FindFirst("#:\\bad.dat", 63, sr);
    FAIL() << "no exception";
  } catch (const plat::EConvertError &e) {
    EXPECT_EQ(e.Message, "Invalid argument to time encode");
  }
  EXPECT_EQ(sr.Node, nullptr);
  // The time is converted only for the entry being returned, so a.dat is found although bad.dat is
  // in the same listing.
  ASSERT_EQ(r->FindFirst("#:\\*.dat", 63, sr), 0);
  EXPECT_THROW(r->FindNext(sr), plat::EConvertError);
  EXPECT_EQ(sr.Name, "a.dat") << "the listing stays with the record for FindClose";
  r->FindClose(sr);
}

} // namespace
