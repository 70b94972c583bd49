// Binding the driver library: loading by bare name, refusing incomplete
// libraries, releasing.
#include "tfdllex.h"

#include "SimulatedPvr.h"

#include <gtest/gtest.h>

namespace {

// True only when each listed pointer is null, so a single entry left bound makes it false. MakeMjd
// and UsbTaskCancel are not among those listed.
bool AllCalledEntriesEmpty() {
  namespace t = tfdllex;
  return !t::InitDevice && !t::DeviceArrival && !t::DeviceRemoval && !t::GetDeviceVidPid &&
         !t::StartPnpNotice && !t::TryDeviceOpen && !t::GetDeviceVersion && !t::UsbRead &&
         !t::UsbCommandSend && !t::GetCrc16 && !t::Get16bit && !t::Put16bit && !t::Get32bit &&
         !t::ExtractMjd && !t::UsbTaskFileSend && !t::UsbTaskGetPercent && !t::UsbTaskFileReceive;
}

TEST(TfDllEx, BindsEachDriverFileByBareName) {
  for (const char *name : {"XP.DLL", "Vista.DLL", "tfWinUsb.DLL", "TFDLL.DLL"}) {
    SCOPED_TRACE(name);
    // No unload comes between the rounds, so each load after the first has to replace the library
    // that is still bound.
    LoadTfDll(name);
    ASSERT_TRUE(TfDllLoaded());
    EXPECT_TRUE(tfdllex::UsbTaskGetPercent && tfdllex::MakeMjd && tfdllex::UsbTaskCancel);
    EXPECT_EQ(TfDllLoadError(), "");
  }
  UnloadTfDll();
  EXPECT_FALSE(TfDllLoaded());
  EXPECT_TRUE(AllCalledEntriesEmpty());
}

TEST(TfDllEx, AFailedLoadLeavesNothingBound) {
  struct Case {
    const char *name, *error;
  };
  const Case cases[] = {
      {"NoSuchDriver.DLL", "NoSuchDriver.DLL could not be loaded"},
      // The census stand-in is a library without any of the driver's entry points.
      {"SetupApi.dll", "SetupApi.dll lacks the entry point InitDevice"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // A working library is bound first, so the failing load must also release the earlier binding
    // instead of keeping it usable.
    LoadTfDll("TFDLL.DLL");
    ASSERT_TRUE(TfDllLoaded());
    LoadTfDll(c.name);
    EXPECT_FALSE(TfDllLoaded());
    EXPECT_TRUE(AllCalledEntriesEmpty());
    // For a library that loads but is incomplete, the error names one missing entry point,
    // InitDevice, not the whole list.
    EXPECT_EQ(TfDllLoadError(), c.error);
  }
}

TEST(TfDllEx, LoadingTheSameNameAgainStartsAFreshLibrary) {
  testsupport::SimulatedPvr pvr;
  pvr.Attach({"vista"});
  LoadTfDll("Vista.DLL");
  // The reply stays unread on purpose. If the second load kept the first copy, UsbRead would
  // return those bytes instead of 0.
  ASSERT_TRUE(tfdllex::UsbCommandSend(0x1000, nullptr, 0));  // a disk-size reply now waits
  LoadTfDll("Vista.DLL");
  std::uint8_t buf[64];
  EXPECT_EQ(tfdllex::UsbRead(buf, sizeof buf), 0) << "the first copy was not released";
  UnloadTfDll();
}

TEST(TfDllEx, UnloadingTwiceIsHarmless) {
  // Nothing is loaded in this test, so the first call must already cope with having nothing to
  // release.
  UnloadTfDll();
  UnloadTfDll();
  EXPECT_FALSE(TfDllLoaded());
  EXPECT_TRUE(AllCalledEntriesEmpty());
}

} // namespace
