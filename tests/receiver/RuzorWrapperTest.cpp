// The receiver wrapper component: its defaults and ownership, the levelled
// messages with their filter, tabs and identifier, the log memo's lifetime,
// help texts and the device events.
#include "My_RuzorWrap.h"

#include "FileSys.h"
#include "Paths.h"
#include "Timer.h"
#include "TestSupport.h"
#include "WinTypes.h"

#include <QDir>
#include <QFile>
#include <QMetaObject>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Skipping empty parts makes an empty memo an empty list rather than a list with one empty string.
// Leading tabs survive, which the indentation checks need.
QStringList Lines(const QPlainTextEdit &memo) {
  return memo.toPlainText().split('\n', Qt::SkipEmptyParts);
}

// Queues a call that runs the next time pending events are handled.
void Queue(QObject *context, std::function<void()> f) {
  QMetaObject::invokeMethod(context, std::move(f), Qt::QueuedConnection);
}

// Looks at direct children only and gives null when none is a timer, so the same call can show
// both that the timer exists and that it has gone.
plat::TTimer *TimerAmong(const QObject &owner) {
  for (QObject *child : owner.children())
    if (auto *timer = dynamic_cast<plat::TTimer *>(child))
      return timer;
  return nullptr;
}

class RuzorWrapperTest : public ::testing::Test {
protected:
  // The handler copies ProgressMsg at the moment it is called, so FShown also proves that the text
  // is stored before the event fires.
  void SetUp() override {
    FWrapper = new TRuzorWrapper(&FOwner);
    FWrapper->SetLogMemo(&FMemo);
    FWrapper->ShowProgressMsg = [this](QObject *Sender) {
      EXPECT_EQ(Sender, FWrapper);
      FShown << FWrapper->ProgressMsg();
    };
  }

  // Members are destroyed in reverse order, so the memo dies before FOwner deletes the wrapper.
  // The wrapper therefore has to cope with losing its memo at the end of the tests that leave
  // FMemo attached.
  QObject FOwner;
  QPlainTextEdit FMemo;
  TRuzorWrapper *FWrapper = nullptr;  // owned by FOwner
  QStringList FShown;
};

TEST_F(RuzorWrapperTest, StartsClosedInDemonstrationModeWithItsTimerOnTheOwner) {
  EXPECT_EQ(FWrapper->parent(), &FOwner);
  EXPECT_EQ(FWrapper->ProgressReportFilter(), 3);
  EXPECT_TRUE(FWrapper->ProgressIdentifier().isEmpty());
  EXPECT_TRUE(FWrapper->ProgressMsg().isEmpty());
  EXPECT_TRUE(FWrapper->HelpMsg().isEmpty());
  EXPECT_EQ(FWrapper->ConnectionMode(), cmDemo);
  EXPECT_FALSE(FWrapper->TurboMode());
  EXPECT_FALSE(FWrapper->FExistingIsNotError);
  EXPECT_TRUE(FWrapper->CloseRuzorConnection());  // nothing open: nothing reported
  EXPECT_TRUE(FShown.isEmpty());

  // The timer is a child of the owner, not of the wrapper, so Qt would not delete it along with
  // the wrapper.
  plat::TTimer *timer = TimerAmong(FOwner);
  ASSERT_NE(timer, nullptr);
  EXPECT_FALSE(timer->Enabled());
  EXPECT_TRUE(timer->OnTimer());
  // Deleting the wrapper by hand also takes it off FOwner's child list, so the owner does not
  // delete it a second time.
  delete FWrapper;
  EXPECT_EQ(TimerAmong(FOwner), nullptr);
  EXPECT_TRUE(Lines(FMemo).isEmpty());
}

TEST_F(RuzorWrapperTest, FiltersShowsAndIndentsByLevel) {
  struct Case {
    int filter, level;
    bool shown;
    const char *logged;
  };
  // A message is shown when its level is not above the filter, but it is logged either way. Levels
  // 1 to 5 are indented by level minus one tabs, and levels outside that range get none. With
  // filter 3, level 4 is not shown yet is logged behind three tabs.
  const Case cases[] = {
      {3, 1, true, "m"},           {3, 2, true, "\tm"},       {3, 3, true, "\t\tm"},
      {3, 4, false, "\t\t\tm"},    {3, 5, false, "\t\t\t\tm"}, {5, 5, true, "\t\t\t\tm"},
      {5, 6, false, "m"},          {9, 6, true, "m"},         {3, 0, true, "m"},
      {3, -1, true, "m"},          {0, 1, false, "m"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << "filter " << c.filter << ", level " << c.level);
    FShown.clear();
    FMemo.clear();
    // The seeded text shows that a message held back by the filter leaves ProgressMsg as it was.
    FWrapper->SetProgressMsg("before");
    FWrapper->SetProgressReportFilter(c.filter);
    FWrapper->ReportProgress(c.level, "m");
    // The level number belongs to the shown text only; in the log the tabs take its place.
    const QString passed = QString::number(c.level) + ": m";
    EXPECT_EQ(FShown, c.shown ? QStringList{passed} : QStringList{});
    EXPECT_EQ(FWrapper->ProgressMsg(), c.shown ? passed : "before");
    EXPECT_EQ(Lines(FMemo), QStringList{c.logged});
  }
}

TEST_F(RuzorWrapperTest, PutsTheIdentifierBeforeEveryText) {
  // The identifier goes after the level number or the tabs and directly before the text. The
  // second message lies above the default filter of 3, so it reaches the log alone.
  FWrapper->SetProgressIdentifier("[pvr] ");
  FWrapper->ReportProgress(mlError, "Error: x");
  FWrapper->ReportProgress(mlLog, "detail");
  EXPECT_EQ(FShown, QStringList{"2: [pvr] Error: x"});
  EXPECT_EQ(Lines(FMemo), (QStringList{"\t[pvr] Error: x", "\t\t\t[pvr] detail"}));
}

TEST_F(RuzorWrapperTest, ShowsWithoutAMemoAndLogsWithoutAHandler) {
  // Memo and handler are independent: either may be null without stopping the other.
  FWrapper->SetLogMemo(nullptr);
  FWrapper->ReportProgress(mlMain, "shown");
  EXPECT_EQ(FShown, QStringList{"1: shown"});
  EXPECT_TRUE(Lines(FMemo).isEmpty());

  FWrapper->SetLogMemo(&FMemo);
  FWrapper->ShowProgressMsg = nullptr;
  FWrapper->ReportProgress(mlMain, "logged");
  EXPECT_EQ(Lines(FMemo), QStringList{"logged"});
  // ProgressMsg is updated even when no handler is there to read it.
  EXPECT_EQ(FWrapper->ProgressMsg(), "1: logged");
}

TEST_F(RuzorWrapperTest, NoticesWhenItsMemoIsDestroyed) {
  auto memo = std::make_unique<QPlainTextEdit>();
  FWrapper->SetLogMemo(memo.get());
  FWrapper->SetLogMemo(memo.get());  // the same memo again changes nothing
  FWrapper->ReportProgress(mlMain, "one");
  EXPECT_EQ(Lines(*memo), QStringList{"one"});
  // The wrapper does not own the memo. Once the memo is destroyed LogMemo turns null, and later
  // reports reach only the handler.
  memo.reset();
  EXPECT_EQ(FWrapper->LogMemo(), nullptr);
  FWrapper->ReportProgress(mlMain, "two");
  EXPECT_EQ(FShown, (QStringList{"1: one", "1: two"}));
}

TEST_F(RuzorWrapperTest, AnExceptionInTheHandlerReachesTheCaller) {
  FWrapper->ShowProgressMsg = [](QObject *) { throw plat::Exception("handler failed"); };
  EXPECT_THROW(FWrapper->ReportProgress(mlMain, "m"), plat::Exception);
}

TEST_F(RuzorWrapperTest, HelpTextsAreShownBetweenPendingEventsAndNeverLogged) {
  FWrapper->ShowHelp("no handler");
  EXPECT_EQ(FWrapper->HelpMsg(), "no handler");

  QStringList order;
  FWrapper->ShowHelpMsg = [&](QObject *Sender) {
    EXPECT_EQ(Sender, FWrapper);
    order << "help: " + FWrapper->HelpMsg();
    // The lambda refers to the local order list, so it has to run before the test returns; the
    // check after ShowHelp shows that it does.
    Queue(&FOwner, [&] { order << "queued by the handler"; });
  };
  Queue(&FOwner, [&] { order << "queued before"; });
  // Pending events are handled both before and after the handler, which gives the three entries
  // their order. The percent sign must come through as plain text, not as a format directive.
  FWrapper->ShowHelp("Copy 50% complete");
  EXPECT_EQ(order, (QStringList{"queued before", "help: Copy 50% complete", "queued by the handler"}));
  EXPECT_TRUE(Lines(FMemo).isEmpty());
}

TEST_F(RuzorWrapperTest, FiresTheDeviceEventsAndHandlesPendingEvents) {
  QStringList order;
  FWrapper->SendConnectedMsg = [&](QObject *Sender) {
    EXPECT_EQ(Sender, FWrapper);
    order << "connected";
    // The test never runs an event loop itself, yet this queued call has to land ahead of the
    // disconnect handler's entry.
    Queue(&FOwner, [&] { order << "queued"; });
  };
  FWrapper->SendDisConnectedMsg = [&](QObject *) { order << "disconnected"; };
  FWrapper->DeviceConnected();
  FWrapper->DeviceDisconnected();
  EXPECT_EQ(order, (QStringList{"connected", "queued", "disconnected"}));

  FWrapper->SendConnectedMsg = nullptr;
  FWrapper->DeviceConnected();  // unassigned: nothing happens
  EXPECT_EQ(order.size(), 3);
}

// The staging file lives in the user's own temporary folder (the test
// program's temporary folder is its system one).
TEST(RuzorWrapperCreate, DeletesAStagingFileLeftFromAnEarlierRun) {
  const QString own = plat::ToPosix(plat::GetTempPath());
  ASSERT_FALSE(own.isEmpty());
  EXPECT_TRUE(own.startsWith(QDir::tempPath() + "/quorvale-"));
  // This is a plain test without the fixture, because the file must exist before a wrapper is
  // constructed and the fixture's SetUp would build one first.
  const QString stale = own + "/RuzorWrapper.tmp";
  testsupport::WriteFile(stale, "left over");
  ASSERT_TRUE(QFile::exists(stale));
  {
    // The check runs while the wrapper is still alive, so the deletion is the constructor's work
    // and not the destructor's. The owner frees the wrapper at the end of the block.
    QObject owner;
    new TRuzorWrapper(&owner);
    EXPECT_FALSE(QFile::exists(stale));
  }
}

} // namespace
