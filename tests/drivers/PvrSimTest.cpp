// The simulated receiver's driver library, called directly: byte order,
// CRC and dates, which receivers each driver file serves, device notices,
// and a transfer task with its percentage and completion message.
#include "tfdll.h"

#include "DynLib.h"
#include "EventLoop.h"
#include "MessageWindow.h"
#include "SimulatedPvr.h"
#include "TestSupport.h"

#include <QDir>

#include <gtest/gtest.h>

#include <vector>

namespace {

// One driver file, loaded on its own, with its entry points by name.
class Driver {
public:
  // Lib is null when the load fails. The destructor frees the handle, so a Driver goes round by
  // reference: a copy would free the same library twice.
  explicit Driver(const char *name) : Lib(plat::LoadLibrary(name)) {}
  ~Driver() { plat::FreeLibrary(Lib); }
  // F is a function type, taken with decltype from the declaration in tfdll.h, so a changed
  // signature there reaches these calls at the next build. The name is a separate string that
  // nothing checks against F. The pointer is good only while this Driver lives.
  template <class F> F *Entry(const char *name) const {
    return reinterpret_cast<F *>(plat::GetProcAddress(Lib, name));
  }
  void *Lib;
};

TEST(PvrSim, FieldsAreBigEndianWithCrc16Arc) {
  Driver d("TFDLL.DLL");
  ASSERT_TRUE(d.Lib);
  auto *crc = d.Entry<decltype(GetCrc16)>("GetCrc16");
  auto *get16 = d.Entry<decltype(Get16bit)>("Get16bit");
  auto *put16 = d.Entry<decltype(Put16bit)>("Put16bit");
  auto *get32 = d.Entry<decltype(Get32bit)>("Get32bit");
  // 0xBB3D is the published check value of CRC-16/ARC over these nine digits; the length 9 leaves
  // out the terminating NUL.
  EXPECT_EQ(crc("123456789", 9), 0xBB3D);
  std::uint8_t b[4] = {0x12, 0x34, 0x56, 0x78};
  EXPECT_EQ(get16(b), 0x1234);
  EXPECT_EQ(get32(b), 0x12345678u);
  // Comes after both reads, because it overwrites the first two bytes they expect.
  put16(b, 0xABCD);
  EXPECT_EQ(b[0], 0xAB);
  EXPECT_EQ(b[1], 0xCD);
}

TEST(PvrSim, ModifiedJulianDaysBecomeCalendarDates) {
  Driver d("TFDLL.DLL");
  auto *extract = d.Entry<decltype(ExtractMjd)>("ExtractMjd");
  struct Case {
    std::uint16_t mjd, year;
    // The receiver code adds 1 to this number for its search record, so Sunday has to stay 0 here.
    std::uint8_t month, day, weekDay;  // weekDay 0 is Sunday
  };
  // Day 0 was a Wednesday, so the weekday is (mjd + 3) % 7: for 51544 that is 51547 % 7 = 6, a
  // Saturday.
  const Case cases[] = {
      {0, 1858, 11, 17, 3}, {51544, 2000, 1, 1, 6}, {44239, 1980, 1, 1, 2}, {60000, 2023, 2, 25, 6}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.mjd);
    std::uint16_t y = 0;
    std::uint8_t m = 0, day = 0, w = 0;
    extract(c.mjd, &y, &m, &day, &w);
    EXPECT_EQ(y, c.year);
    EXPECT_EQ(m, c.month);
    EXPECT_EQ(day, c.day);
    EXPECT_EQ(w, c.weekDay);
  }
}

TEST(PvrSim, EachDriverFileServesItsOwnKind) {
  testsupport::SimulatedPvr pvr;
  struct Case {
    const char *device;
    bool xp, vista, winusb, tfdll;
  };
  const Case cases[] = {
      {"xp", true, false, false, true},       {"vista", false, true, false, true},
      {"winusb", false, false, true, true},   {"plain", false, false, false, true},
      {"other", false, false, false, false},
  };
  // All four stay loaded through the whole loop, so each has to notice every newly attached
  // device, not just the one present when it was loaded.
  const Driver xp("XP.DLL"), vista("Vista.DLL"), winusb("tfWinUsb.DLL"), tfdll("TFDLL.DLL");
  auto open = [](const Driver &d) { return d.Entry<decltype(TryDeviceOpen)>("TryDeviceOpen")() != 0; };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.device);
    pvr.Attach({c.device});
    EXPECT_EQ(open(xp), c.xp);
    EXPECT_EQ(open(vista), c.vista);
    EXPECT_EQ(open(winusb), c.winusb);
    EXPECT_EQ(open(tfdll), c.tfdll);
  }
}

// The libraries' threads read the control file's name, so nothing changes
// it under them: the program names it once, before any thread runs, each
// simulated receiver fills it afresh, and a library reads the name when it
// is loaded.
TEST(PvrSim, TheControlFileKeepsItsNameWhileThreadsRun) {
  const QByteArray named = qgetenv(pvrsim::kStateFileVariable);
  EXPECT_FALSE(named.isEmpty());
  auto present = [](const Driver &d) { return d.Entry<decltype(TryDeviceOpen)>("TryDeviceOpen")() != 0; };
  {
    testsupport::SimulatedPvr pvr;
    EXPECT_EQ(qgetenv(pvrsim::kStateFileVariable), named);
    pvr.Attach({"winusb"});
    const Driver d("tfWinUsb.DLL");
    // The library has already been loaded, so finding the receiver after this shows that it kept
    // the name it read then.
    qputenv(pvrsim::kStateFileVariable, "/nonexistent/pvr.state");  // no library thread runs yet
    EXPECT_TRUE(present(d));
    // Put back before the block ends, since the check below and the driver loaded after it need
    // the real name.
    qputenv(pvrsim::kStateFileVariable, named);
  }
  EXPECT_EQ(qgetenv(pvrsim::kStateFileVariable), named);
  const Driver d("tfWinUsb.DLL");
  EXPECT_FALSE(present(d)) << "the receiver went with its test";
}

TEST(PvrSim, NoticesFollowArrivalAndRemoval) {
  testsupport::SimulatedPvr pvr;
  std::vector<std::pair<plat::WPARAM, std::string>> notices;
  const plat::HWND wnd = plat::AllocateHWnd([&](plat::TMessage &m) {
    // LParam is read as a device structure for this message alone. The name goes into a
    // std::string, so the checks below don't depend on the structure outliving the handler.
    if (m.Msg == plat::WM_DEVICECHANGE)
      notices.emplace_back(m.WParam, reinterpret_cast<const plat::DevBroadcastDeviceInterface *>(m.LParam)->dbcc_name);
  });
  {
    const Driver d("tfWinUsb.DLL");
    ASSERT_EQ(d.Entry<decltype(StartPnpNotice)>("StartPnpNotice")(wnd), 1);
    // A notice for this device would add a third entry or put a wrong name first, and the checks
    // below would fail.
    pvr.Attach({"xp"});  // not this file's kind
    pvr.Attach({"winusb"});
    // The arrival has to be in before the receiver is detached, which fixes the order of the two
    // entries.
    EXPECT_TRUE(plat::WaitUntil([&] { return notices.size() == 1; }, 3000));
    pvr.Detach();
    EXPECT_TRUE(plat::WaitUntil([&] { return notices.size() == 2; }, 3000));
  }
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices[0].first, plat::DBT_DEVICEARRIVAL);
  EXPECT_EQ(notices[1].first, plat::DBT_DEVICEREMOVECOMPLETE);
  // The removal carries the same device name as the arrival, so the two can be paired.
  EXPECT_EQ(notices[0].second, notices[1].second);
  EXPECT_NE(notices[0].second.find("VID_11DB&PID_1000"), std::string::npos);

  // With notices switched off, registering answers 0 in place of 1.
  pvr.Change([](pvrsim::State &s) { s.Notify = false; });
  const Driver d("tfWinUsb.DLL");
  EXPECT_EQ(d.Entry<decltype(StartPnpNotice)>("StartPnpNotice")(wnd), 0);
  plat::DeallocateHWnd(wnd);
}

// A recorder's disk always holds its top-level folders: a disk folder that
// is not there yet is a new disk, which the receiver makes with them; a
// folder that is there is the disk as it is, an empty one too.
TEST(PvrSim, ANewDiskStartsWithTheRecordersTopFolders) {
  testsupport::SimulatedPvr pvr;
  const QString fresh = pvr.LocalFolder() + "/new/disk";
  const QString empty = pvr.LocalFolder() + "/empty";
  ASSERT_TRUE(QDir().mkpath(empty));
  const Driver d("TFDLL.DLL");
  auto *init = d.Entry<decltype(InitDevice)>("InitDevice");
  const QStringList top = {"DataFiles", "ProgramFiles", "firmware"};
  // The first disk lacks its parent folder as well, so the whole path has to be made; the second
  // exists and must stay empty.
  for (const auto &[disk, folders] : {std::pair{fresh, top}, std::pair{empty, QStringList()}}) {
    SCOPED_TRACE(disk.toStdString());
    pvr.Change([&](pvrsim::State &s) { s.Disk = disk.toStdString(); });
    EXPECT_EQ(init(), 1);
    // Hidden entries count too, so a stray one fails the test. The sort is case-sensitive, which
    // puts "firmware" after the capitalised names, as in `top`.
    EXPECT_EQ(QDir(disk).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
              folders);
  }
}

TEST(PvrSim, ATransferReportsItsPercentageAndPostsItsEnd) {
  testsupport::SimulatedPvr pvr;
  pvr.Attach({"winusb"});
  // Set before the task starts, and slow enough that the second send meets a running task and a
  // percentage between 0 and 100 can be seen.
  pvr.Change([](pvrsim::State &s) { s.Rate = 4 * 1024 * 1024; });  // 1 MiB takes 250 ms
  const QByteArray payload(1024 * 1024, 'p');
  const QString local = pvr.LocalFolder() + "/big.rec";
  testsupport::WriteFile(local, payload);
  std::vector<plat::TMessage> ends;
  const plat::HWND wnd = plat::AllocateHWnd([&](plat::TMessage &m) { ends.push_back(m); });
  const Driver d("tfWinUsb.DLL");
  auto *send = d.Entry<decltype(UsbTaskFileSend)>("UsbTaskFileSend");
  auto *percent = d.Entry<decltype(UsbTaskGetPercent)>("UsbTaskGetPercent");
  ASSERT_EQ(send("\\big.rec", local.toLocal8Bit().constData(), wnd, 4000), 1);
  EXPECT_EQ(send("\\other.rec", local.toLocal8Bit().constData(), wnd, 4000), 0) << "one task at a time";
  EXPECT_TRUE(plat::WaitUntil([&] { return percent() > 0 && percent() < 100; }, 3000, 2));
  EXPECT_TRUE(plat::WaitUntil([&] { return !ends.empty(); }, 5000));
  // Exactly one message also shows that the refused send posted none.
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(ends[0].Msg, plat::WM_COMMAND);
  // The number given to the send call comes back as WParam, and LParam tells the outcome: 1 here,
  // 0 for the failed transfer in the next test.
  EXPECT_EQ(ends[0].WParam, 4000u);
  EXPECT_EQ(ends[0].LParam, 1);
  EXPECT_EQ(percent(), 100);
  EXPECT_EQ(testsupport::ReadFile(pvr.OnDisk("\\big.rec")), payload);
  plat::DeallocateHWnd(wnd);
}

TEST(PvrSim, AFailedTransferLeavesTheOldFileIntact) {
  testsupport::SimulatedPvr pvr;
  pvr.Attach({"winusb"});
  pvr.PutFile("\\keep.dat", "old contents");
  // The fault has to be in place before the send call, which starts the task.
  pvr.AddFault("transfer", 0, 1);
  const QString local = pvr.LocalFolder() + "/keep.dat";
  // Differs from the old file in both length and content, so even a partial overwrite would show.
  testsupport::WriteFile(local, QByteArray(100000, 'n'));
  std::vector<plat::TMessage> ends;
  const plat::HWND wnd = plat::AllocateHWnd([&](plat::TMessage &m) { ends.push_back(m); });
  const Driver d("TFDLL.DLL");
  // The call still answers 1, since the task did start; the failure shows only in the message at
  // its end.
  ASSERT_EQ(d.Entry<decltype(UsbTaskFileSend)>("UsbTaskFileSend")("\\keep.dat", local.toLocal8Bit().constData(), wnd, 4000), 1);
  EXPECT_TRUE(plat::WaitUntil([&] { return !ends.empty(); }, 5000));
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(ends[0].LParam, 0);
  EXPECT_EQ(testsupport::ReadFile(pvr.OnDisk("\\keep.dat")), "old contents");
  // Listing hidden files as well proves that the failed transfer left no partial file beside the
  // old one.
  EXPECT_EQ(QDir(pvr.OnDisk("\\")).entryList(QDir::Files | QDir::Hidden), QStringList({"keep.dat"}));
  plat::DeallocateHWnd(wnd);
}

} // namespace
