// The census of attached receivers through the set-up interface stand-in.
#include "CountUSBToppiesU.h"

#include "SimulatedPvr.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The fields start at -1, which no count can be, so a value that CountUSBToppies leaves unset
// fails the comparison.
struct Counts {
  int TfBulk = -1, LibUsb = -1, WinUsb = -1;
  bool operator==(const Counts &o) const = default;
};

Counts Count() {
  Counts c;
  CountUSBToppies(c.TfBulk, c.LibUsb, c.WinUsb);
  return c;
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Counts.
void PrintTo(const Counts &c, std::ostream *os) {
  *os << "{" << c.TfBulk << ", " << c.LibUsb << ", " << c.WinUsb << "}";
}

TEST(CountUSBToppies, CountsEachDescriptionUnderItsFirstKindWord) {
  struct Case {
    const char *what;
    std::vector<pvrsim::Device> devices;
    Counts expected;
  };
  const std::vector<Case> cases = {
      {"nothing attached", {}, {0, 0, 0}},
      {"one winusb receiver", {{"winusb", ""}}, {0, 0, 1}},
      {"one of each usual kind", {{"xp", ""}, {"vista", ""}, {"winusb", ""}}, {1, 1, 1}},
      {"LibUsb without its blank, and winusb", {{"x", "Topfield PVR LibUsb(winusb)"}}, {0, 0, 1}},
      {"LibUsb without its blank alone", {{"x", "Topfield PVR LibUsb-Win32"}}, {0, 0, 0}},
      {"TfBulk wins over winusb", {{"x", "Topfield TfBulk winusb"}}, {1, 0, 0}},
      {"maker's name in small letters", {{"x", "topfield TfBulk"}}, {0, 0, 0}},
      {"a receiver with no kind word", {{"plain", ""}}, {0, 0, 0}},
      {"a device that is no receiver", {{"other", ""}}, {0, 0, 0}},
      {"two receivers of different kinds", {{"xp", ""}, {"winusb", ""}}, {1, 0, 1}},
  };
  testsupport::SimulatedPvr pvr;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // One simulator serves all the cases. Each case replaces the whole device list, so no receiver
    // carries over into the next count.
    pvr.Change([&](pvrsim::State &s) { s.Devices = c.devices; });
    EXPECT_EQ(Count(), c.expected);
  }
}

TEST(CountUSBToppies, AFailingStepEndsTheCountButReleasesTheSet) {
  testsupport::SimulatedPvr pvr;
  pvr.Change([](pvrsim::State &s) {
    s.Devices = {{"xp", ""}, {"vista", ""}, {"winusb", ""}};
    // The index starts at 0: the first device is counted, the second fails, and the third is never
    // reached, which gives {1, 0, 0}.
    s.DescFailAt = 1;
  });
  EXPECT_EQ(Count(), (Counts{1, 0, 0}));
  EXPECT_EQ(pvr.CountLog("SetupDiDestroyDeviceInfoList"), 1);

  pvr.Change([](pvrsim::State &s) { s.ClassSet = false; });  // no device set at all
  // The first half has already logged one release. Without clearing it, the zero below could not
  // show that a set never obtained is not released either.
  pvr.ClearLog();
  EXPECT_EQ(Count(), (Counts{0, 0, 0}));
  EXPECT_EQ(pvr.CountLog("SetupDiDestroyDeviceInfoList"), 0);
}

TEST(CountUSBToppies, AMissingOrIncompleteSetupLibraryCountsNothing) {
  testsupport::SimulatedPvr pvr;
  pvr.Attach({"winusb"});
  for (const char *library : {"NoSuchSetupApi.dll", "XP.DLL"}) {
    SCOPED_TRACE(library);
    // The name stays in force for later calls, so the real one has to be put back after the loop.
    // The last count also shows that a failed load is not remembered.
    SetSetupApiLibraryName(library);
    EXPECT_EQ(Count(), (Counts{0, 0, 0}));
  }
  SetSetupApiLibraryName("SetupApi.dll");
  EXPECT_EQ(Count(), (Counts{0, 0, 1}));
}

} // namespace
