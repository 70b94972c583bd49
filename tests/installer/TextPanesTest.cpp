// The text panes: the link rule, a text file in the text pane, and clicks
// on links.
#include "WindowFixture.h"

#include "QV7_0_p.h"
#include "TestSupport.h"

#include "Paths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>

namespace {

TEST(LinkRule, RangesOfEachOccurrence) {
  const QString longAddress = "http://example.com/" + QString(131, 'a');  // 150 characters
  struct Case {
    const char *name;
    QString text;
    QString prefix;
    int scanStart;
    LinkRanges expected;
  } cases[] = {
      {"ends before the blank", "see http://a.b/c now", "http", 2, {{4, 16}}},
      {"ends with the text", "see http://a.b/c", "http", 2, {{4, 16}}},
      {"no more than 100 characters", longAddress, "http", 2, {{0, 100}}},
      {"runs on through a line break", "x http://a.b\r\nnext line\r\n", "http", 2, {{2, 18}}},
      {"tab does not end it", "http://a\tb c", "http", 2, {{0, 10}}},
      {"inside a word", "an httpd here", "http", 2, {{3, 8}}},
      {"one inside another", "http://x/?u=http://y z", "http", 2, {{0, 20}, {12, 20}}},
      {"mail blank looked for from the tenth", "mailto:a b@c.d x", "mailto:", 10, {{0, 14}}},
      {"mail", "write to mailto:me@x.org today", "mailto:", 10, {{9, 24}}},
      {"case as written", "HTTP://A.B", "http", 2, {}},
      {"none", "no address", "http", 2, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FindLinkRanges(c.text, c.prefix, c.scanStart), c.expected);
  }
}

// The current folder holds the text files, as the working folder does.
class TextFileTest : public WindowTest {
protected:
  QString Write(const QString &name, const QByteArray &bytes) {
    testsupport::WriteFile(dir.filePath(name), bytes);
    return plat::ToWindows(dir.filePath(name));
  }
  // Splitting on CR LF also proves that lines ended by a bare LF in the file come back from the
  // pane as full line breaks.
  QStringList PaneLines() const { return form->Memo->Text().split("\r\n"); }
  QTemporaryDir dir;
};

TEST_F(TextFileTest, LinesThenSeparatorAndAcknowledgements) {
  struct Case {
    const char *name;
    // The hex escape in the Ctrl-Z case stops at "l" because that is not a hex digit; a letter
    // from a to f there would become part of the escape.
    QByteArray bytes;
    QStringList lines;
  } cases[] = {
      {"CR LF and LF lines", "first\r\nsecond\nthird", {"first", "second", "third"}},
      {"Ctrl-Z ends the file", "kept\r\nalso\x1Alost\r\nlost too\r\n", {"kept", "also"}},
      {"empty file", "", {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one file name and one pane, so text left over from the case before would
    // show up as wrong first lines.
    ShowTextFile(Write("Install Success.txt", c.bytes));
    const QStringList pane = PaneLines();
    // Leaves room for at least the acknowledgements line, which keeps last() valid even for the
    // empty file.
    ASSERT_GE(pane.size(), c.lines.size() + 1);
    EXPECT_EQ(pane.mid(0, c.lines.size()), c.lines);
    EXPECT_EQ(pane.last(), Acknowledgements);
    EXPECT_FALSE(form->memoPanel->isHidden());
    EXPECT_FALSE(form->Memo->isHidden());
    EXPECT_TRUE(form->ProgressPanel->isHidden());
  }
  EXPECT_TRUE(LogLines().last().endsWith("\t\t\tDisplaying text file: " +
                                         plat::ToWindows(dir.filePath("Install Success.txt"))));
}

TEST_F(TextFileTest, AddressesBecomeLinksButNotThoseOfTheAcknowledgements) {
  ShowTextFile(Write("Install Success.txt",
                     "Done. News: http://example.com/news\r\nmore here and mailto:help@example.com please\r\n"));
  TRichEditWithLinks *memo = form->Memo;
  int cpMin = 0, cpMax = 0;
  // "Done. News: " takes 12 characters, so position 15 lies three characters inside the address.
  ASSERT_TRUE(memo->LinkRangeAt(15, cpMin, cpMax));
  // The web address runs on through the line break up to the first blank.
  EXPECT_EQ(memo->GetTextRange(cpMin, cpMax), "http://example.com/news\r\nmore");
  // Text() counts a line break as two, as pane positions do.
  ASSERT_TRUE(memo->LinkRangeAt(memo->Text().indexOf("mailto:") + 1, cpMin, cpMax));
  EXPECT_EQ(memo->GetTextRange(cpMin, cpMax), "mailto:help@example.com");
  EXPECT_FALSE(memo->IsLinkAt(memo->Text().indexOf("https://www.qt.io") + 1));
  // Marking the links must leave the caret at the start with nothing selected.
  EXPECT_EQ(memo->SelStart(), 0);
  EXPECT_EQ(memo->SelLength(), 0);
}

TEST_F(TextFileTest, MissingFileIsReportedAndThePaneStaysHidden) {
  MsgTime = 0.01;
  const QString missing = plat::ToWindows(dir.filePath("Install Error.txt"));
  ShowTextFile(missing);
  EXPECT_EQ(LogLines().last(), "\tUnable to to find text file: " + missing);
  EXPECT_TRUE(form->memoPanel->isHidden());
  EXPECT_TRUE(form->Memo->isHidden());
}

// The window's point over pane position cp.
QPoint PointOf(TRichEditWithLinks *pane, int cp) {
  // Pane positions count a line break as two and document positions as one, hence the conversion
  // before the cursor is placed.
  QTextCursor c(pane->document());
  c.setPosition(pane->ToDocPos(cp));
  const QRect r = pane->cursorRect(c);
  // The cursor rectangle stands at the left edge of the character, so a few pixels to the right
  // land on the character itself.
  return r.center() + QPoint(3, 0);
}

TEST_F(TextFileTest, OnlyALeftPressOnALinkReachesTheHandler) {
  ShowTextFile(Write("Install Success.txt", "Visit http://example.com/x soon\r\n"));
  TRichEditWithLinks *memo = form->Memo;
  struct Click {
    QObject *sender = nullptr;
    int cpMin = -1, cpMax = -1;
    QString text;
    int count = 0;
  } click;
  // The braces are evaluated before the assignment, so the count grows from its old value while
  // the other fields are replaced.
  memo->FOnHyperlinkClicked = [&](QObject *s, int a, int b, const QString &t) {
    click = {s, a, b, t, click.count + 1};
  };
  QWidget *viewport = memo->viewport();
  QTest::mouseMove(viewport, PointOf(memo, 10));
  QTest::mouseClick(viewport, Qt::RightButton, {}, PointOf(memo, 10));
  QTest::mouseClick(viewport, Qt::LeftButton, {}, PointOf(memo, 2));  // no link there
  // Covers the move over the link, the right click on it and the left click on "Visit" together.
  EXPECT_EQ(click.count, 0);
  QTest::mouseClick(viewport, Qt::LeftButton, {}, PointOf(memo, 10));
  EXPECT_EQ(click.count, 1);
  EXPECT_EQ(click.sender, memo);
  // "Visit " puts the address at 6, and its 20 characters end at 26.
  EXPECT_EQ(click.cpMin, 6);
  EXPECT_EQ(click.cpMax, 26);
  EXPECT_EQ(click.text, "http://example.com/x");
}

// A stand-in for the desktop's opener that writes down what it was given.
class LinkOpenTest : public TextFileTest {
protected:
  void SetUp() override {
    TextFileTest::SetUp();
    savedPath = qgetenv("PATH");
    // The script writes its first argument, without a newline, to a file beside itself, since $0
    // is the path it was started by.
    testsupport::WriteFile(bin.filePath("xdg-open"),
                           "#!/bin/sh\nprintf '%s' \"$1\" > \"$0.arg\"\n");
    // Without the execute permission the search through PATH would not run the script.
    QFile::setPermissions(bin.filePath("xdg-open"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Put first, the folder wins over an installed opener, while the rest of PATH stays usable.
    qputenv("PATH", bin.path().toUtf8() + ":" + savedPath);
  }
  void TearDown() override {
    qputenv("PATH", savedPath);
    TextFileTest::TearDown();
  }
  QString Opened() const { return QString::fromUtf8(testsupport::ReadFile(bin.filePath("xdg-open.arg"))); }
  QTemporaryDir bin;
  QByteArray savedPath;
};

TEST_F(LinkOpenTest, ClickedLinkIsHandedToTheShellAsOneArgument) {
  ShowTextFile(Write("Install Success.txt", "Visit http://example.com/a;b&c soon\r\n"));
  QTest::mouseClick(form->Memo->viewport(), Qt::LeftButton, {}, PointOf(form->Memo, 10));
  ASSERT_TRUE(plat::WaitUntil([&] { return QFile::exists(bin.filePath("xdg-open.arg")); }, 5000 * kClockSpeed, 20));
  // The redirection creates the file before printf fills it, so its existence alone does not mean
  // the argument is there to read.
  ASSERT_TRUE(plat::WaitUntil([&] { return !Opened().isEmpty(); }, 5000 * kClockSpeed, 20));
  EXPECT_EQ(Opened(), "http://example.com/a;b&c");
}

} // namespace
