// Command packets: the reply check, every exchange against every reply
// fault of the simulated receiver, and the commands' effects on its disk.
#include "ReceiverFixture.h"

#include "tfdllex.h"

#include <QFileInfo>

#include <vector>

namespace {

// A reply packet as the receiver frames it, optionally spoiled.
std::vector<std::uint8_t> Packet(std::uint32_t code, int dataLen, int lengthDelta = 0, bool badCrc = false) {
  // The header takes 8 bytes: length in 0 and 1, CRC in 2 and 3, code in 4 to 7 with the high byte
  // first. The data follows, so 4 data bytes make a packet of 12.
  std::vector<std::uint8_t> p(8 + dataLen, 0x5A);
  tfdllex::Put16bit(p.data(), static_cast<std::uint16_t>(p.size() + lengthDelta));
  p[4] = static_cast<std::uint8_t>(code >> 24);
  p[5] = static_cast<std::uint8_t>(code >> 16);
  p[6] = static_cast<std::uint8_t>(code >> 8);
  p[7] = static_cast<std::uint8_t>(code);
  // The CRC covers the code and data but not the length, so the code must be in place first. A
  // packet with a false length therefore still has a correct CRC and fails on its length alone.
  const std::uint16_t crc = tfdllex::GetCrc16(p.data() + 4, static_cast<std::uint32_t>(p.size() - 4));
  tfdllex::Put16bit(p.data() + 2, static_cast<std::uint16_t>(badCrc ? crc + 1 : crc));
  return p;
}

TEST_F(ReceiverTest, ParsePacketChecksLengthAndCrc) {
  TTopfieldReceiver r;  // binds the library whose byte order and CRC are used
  struct Case {
    const char *what;
    std::vector<std::uint8_t> buf;
    int count;  // -1: the packet's size
    bool sound;
    int error;
    int dataLen;
  };
  // The count decides whether anything arrived: the first buffer holds a good packet but is passed
  // with count 0 and gives error 4. A length of 7 is refused because the header alone needs 8.
  const std::vector<Case> cases = {
      {"nothing received", Packet(rspSuccess, 0), 0, false, 4, 0},
      {"header only", Packet(rspSuccess, 0), -1, true, 0, 0},
      {"with data, length equal to the count", Packet(rspDiskSize, 8), -1, true, 0, 8},
      {"length one past the count", Packet(rspSuccess, 4, 1), -1, false, 5, 0},
      {"length below the header", std::vector<std::uint8_t>{0, 7, 0, 0, 0, 0, 0, 2}, -1, false, 5, 0},
      {"wrong CRC", Packet(rspSuccess, 4, 0, true), -1, false, 1, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // The starting values are ones no case expects, so an output that ParsePacket left unwritten
    // would show.
    std::uint32_t command = 99;
    int error = 99;
    const std::uint8_t *data = nullptr;
    int dataLen = -1;
    const int count = c.count < 0 ? static_cast<int>(c.buf.size()) : c.count;
    EXPECT_EQ(r.ParsePacket(c.buf.data(), count, command, error, data, dataLen), c.sound);
    EXPECT_EQ(error, c.error);
    if (!c.sound) {
      EXPECT_EQ(command, 0u);
      continue;
    }
    EXPECT_EQ(dataLen, c.dataLen);
    // The data pointer points into the caller's buffer just past the header, so it is valid only
    // as long as that buffer.
    EXPECT_EQ(data, c.buf.data() + 8);
  }
  std::uint32_t command;
  int error;
  const std::uint8_t *data;
  int dataLen;
  // A null buffer counts as nothing received, even with a positive count.
  EXPECT_FALSE(r.ParsePacket(nullptr, 16, command, error, data, dataLen));
  EXPECT_EQ(error, 4);
  EXPECT_EQ(TTopfieldReceiver::ProtocolErrorCode(0), 0);
  // Error 0 stays 0; any other is added to 0xF0000, so that it stands apart from codes such as
  // 161.
  EXPECT_EQ(TTopfieldReceiver::ProtocolErrorCode(3), 0xF0003);
}

// Each exchange, run once; Code is what it reported.
struct ExchangeRun {
  const char *name;
  // Faults are attached to this command, so it must be the one that run sends.
  std::uint32_t command;
  bool (*run)(TTopfieldReceiver &, int &Code);
};

// Both the reply fault test and the not-connected test go through this table, so a new row is
// covered by both.
const ExchangeRun kExchanges[] = {
    {"make folder", cmdMakeDir, [](TTopfieldReceiver &r, int &c) { return r.SendMakeDir("\\New", c); }},
    {"delete", cmdDelete, [](TTopfieldReceiver &r, int &c) { return r.SendDelete("\\old.tap", c); }},
    {"disk size", cmdDiskSize,
     [](TTopfieldReceiver &r, int &c) {
       std::uint32_t total, free;
       return r.QueryDiskSize(total, free, c);
     }},
};

TEST_F(ReceiverTest, EveryExchangeReportsEveryReplyFault) {
  struct Fault {
    const char *what;
    int code;
  };
  // A failed send and a missing reply both report 4, since no packet arrives either way. An
  // unexpected reply code and a refusal both report 3.
  const Fault faults[] = {
      {"send", 0xF0004},  {"noreply", 0xF0004}, {"crc", 0xF0001},
      {"length", 0xF0005}, {"code", 0xF0003},   {"refuse", 0xF0003},
  };
  auto r = Connected();
  // The receiver may have carried out a command whose reply went wrong.
  auto freshDisk = [&] {
    // The delete needs its file and the make needs its folder absent; otherwise the receiver would
    // refuse the run for a reason other than the fault.
    Pvr.PutFile("\\old.tap", "x");
    QDir(Pvr.OnDisk("\\New")).removeRecursively();
  };
  for (const ExchangeRun &e : kExchanges) {
    for (const Fault &f : faults) {
      SCOPED_TRACE(std::string(e.name) + " / " + f.what);
      freshDisk();
      Pvr.AddFault(f.what, e.command, 1);
      // The code starts at a value the call must change: 0 before a failure, -1 before a success.
      int code = 0;
      EXPECT_FALSE(e.run(*r, code));
      EXPECT_EQ(code, f.code);
      freshDisk();
      code = -1;
      EXPECT_TRUE(e.run(*r, code)) << "the fault was for one exchange only";
      EXPECT_EQ(code, 0);
    }
  }
}

TEST_F(ReceiverTest, NotConnectedNothingIsSent) {
  TTopfieldReceiver r;
  for (const ExchangeRun &e : kExchanges) {
    SCOPED_TRACE(e.name);
    int code = 0;
    EXPECT_FALSE(e.run(r, code));
    EXPECT_EQ(code, errNotConnected);
  }
  r.ResetReceiver();
  r.SetTurboMode(true);
  EXPECT_TRUE(r.TurboMode()) << "stored for the connection";
  EXPECT_EQ(Pvr.CountLog("UsbCommandSend"), 0);
}

TEST_F(ReceiverTest, AnOverlongFolderPathIsRefusedBeforeAnythingElse) {
  // With the backslash the path has 65536 characters, one more than a 16-bit length can express.
  const QString longPath = "\\" + QString(0xFFFF, 'a');
  TTopfieldReceiver idle;
  int code = 0;
  EXPECT_FALSE(idle.SendMakeDir(longPath, code));
  // The unconnected receiver reports 161 and not errNotConnected, so the length is checked before
  // the connection.
  EXPECT_EQ(code, 161);
  auto r = Connected();
  code = 0;
  EXPECT_FALSE(r->SendMakeDir(longPath, code));
  EXPECT_EQ(code, 161);
  EXPECT_EQ(Pvr.CountLog("UsbCommandSend 1007"), 0);
}

TEST_F(ReceiverTest, CommandsActOnTheReceiversDisk) {
  auto r = Connected();
  int code = -1;
  EXPECT_TRUE(r->SendMakeDir("\\Tools", code));
  EXPECT_TRUE(QFileInfo(Pvr.OnDisk("\\Tools")).isDir());
  EXPECT_FALSE(r->SendMakeDir("\\Tools", code)) << "it exists";
  EXPECT_EQ(code, 0xF0003);
  Pvr.PutFile("\\Tools\\x.tap", "tap");
  EXPECT_TRUE(r->SendDelete("\\Tools\\x.tap", code));
  EXPECT_FALSE(QFileInfo::exists(Pvr.OnDisk("\\Tools\\x.tap")));
  EXPECT_TRUE(r->SendDelete("\\Tools", code)) << "an empty folder";
  EXPECT_FALSE(QFileInfo::exists(Pvr.OnDisk("\\Tools")));
  r->ResetReceiver();
  EXPECT_EQ(Pvr.CountLog("UsbCommandSend 0101 0"), 1);
}

TEST_F(ReceiverTest, DiskSpaceIsReadAndZeroOnFailure) {
  Pvr.Change([](pvrsim::State &s) {
    // The total lies above 2147483647, so a signed 32-bit step on the way would spoil it.
    s.DiskTotal = 3000000000;
    s.DiskFree = 524288000;
  });
  auto r = Connected();
  std::uint32_t total = 1, free = 1;
  EXPECT_TRUE(r->GetDiskSpace(total, free));
  EXPECT_EQ(total, 3000000000u);
  EXPECT_EQ(free, 524288000u);
  Pvr.AddFault("crc", cmdDiskSize, 1);
  // Both variables still hold the values just read, so the zeros show that a failure overwrites
  // them.
  EXPECT_FALSE(r->GetDiskSpace(total, free));
  EXPECT_EQ(total, 0u);
  EXPECT_EQ(free, 0u);
}

TEST_F(ReceiverTest, TurboModeKeepsWhatTheReceiverConfirmed) {
  Pvr.Attach({"winusb"});
  {
    // The inner scope destroys this receiver before Connected() below creates the next one.
    TTopfieldReceiver r;
    r.SetTurboMode(true);  // stored, then sent at connection
    r.StartDeviceNotification();
    EXPECT_TRUE(r.TurboMode());
    EXPECT_EQ(Pvr.CountLog("UsbCommandSend 0102 1"), 1);
  }
  Pvr.ClearLog();
  auto r = Connected();
  Pvr.AddFault("refuse", cmdTurbo, 1);
  r->SetTurboMode(true);
  EXPECT_FALSE(r->TurboMode());
  // The next connection sends the stored value, not the refused one.
  Pvr.Detach();
  EXPECT_TRUE(WaitFor([&] { return !r->Connected(); }));
  Pvr.Attach({"winusb"});
  EXPECT_TRUE(WaitFor([&] { return r->Connected(); }));
  // One 0 was sent when Connected() made its connection and one at the reconnection. The single 1
  // is the refused request, which was not stored and so is not sent again.
  EXPECT_EQ(Pvr.CountLog("UsbCommandSend 0102 0"), 2);
  EXPECT_EQ(Pvr.CountLog("UsbCommandSend 0102 1"), 1);
}

} // namespace
