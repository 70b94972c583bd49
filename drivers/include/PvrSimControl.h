// The control file of the simulated receiver: what is attached, where its
// disk is, which faults to inject. Shared by the four copies of the driver
// library, the device-census stand-in, and the tests or the demo that set it.
//
// The file is named by the environment variable QUORVALE_PVR_SIM; without
// it no receiver is attached. It is plain text, one "key=value" per line
// (drivers/README.md lists the keys), so a demo can write it by hand.
// Writers and the drivers' fault counters take an exclusive lock on the
// file while they change it. Plain C++ without Qt: the drivers use it too.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace pvrsim {

constexpr const char *kStateFileVariable = "QUORVALE_PVR_SIM";

// One attached device. Kind "xp", "vista" or "winusb" is served by the
// driver file of that kind, "plain" (a receiver whose description names no
// driver) only by "TFDLL.DLL", which serves every receiver; any other kind
// is a device that is no receiver at all.
struct Device {
  std::string Kind;
  std::string Description;  // empty: the kind's usual description
};

// An injected fault. What: see README. Command 0 matches every command;
// Remaining -1 never runs out.
struct Fault {
  std::string What;
  std::uint32_t Command = 0;
  int Remaining = -1;
};

struct State {
  std::string Disk;                 // the receiver's disk: a local folder
  std::vector<Device> Devices;
  std::int64_t ArriveAtMs = 0;      // devices are present from this real time on (ms since the epoch)
  bool Notify = true;               // StartPnpNotice accepts
  std::uint64_t Rate = 0;           // transfer bytes per second; 0 as fast as the disk goes
  std::uint16_t Version = 0x0100;   // the device version reported
  int BlockEntries = 64;            // directory entries per listing block
  std::int64_t DiskTotal = -1;      // bytes; -1: the disk folder's file system
  std::int64_t DiskFree = -1;
  bool ClassSet = true;             // the census stand-in hands out a device set
  int DescFailAt = -1;              // the census's description read fails for this index
  std::map<std::string, int> Attributes;  // receiver path -> attribute bits
  std::vector<std::string> BadTimes;      // receiver paths listed with an invalid time
  int PadByte = -1;                 // 0..255: one extra byte after the first listing block
  std::string OddName;              // listed as one more file of every folder but the root
  std::vector<Fault> Faults;
};

// The top-level folders a receiver makes on its disk: the programs, the
// recordings and other data, and the firmware the firmware tool hands over.
const std::vector<std::string> &TopFolders();

// A disk folder that is not there yet is a new disk: it is made with the
// top-level folders, as the receiver formats one. A folder that is there is
// the disk as it is, and is left alone, an empty one too. False when the
// disk is not there afterwards.
bool MakeNewDisk(const std::string &disk);

// The control file's path from the environment, empty when unset.
std::string StateFile();

// Reads `file`; false (and a default State) when it cannot be read.
bool Load(const std::string &file, State &state);
// Writes `file` atomically (a reader never sees half a file).
bool Save(const std::string &file, const State &state);

// The device's description as Windows' device manager shows it: its own,
// or the usual one of its kind (each names its driver as the census expects).
std::string DescriptionOf(const Device &device);

// Milliseconds since the epoch, the clock of ArriveAtMs.
std::int64_t NowMs();
bool DevicesPresent(const State &state);

// Uses up one fault `what` that matches `command`, under the file's lock;
// true when one was there.
bool TakeFault(const std::string &file, const std::string &what, std::uint32_t command);

// A log of the calls the drivers received, one line each, beside the
// control file ("<file>.log"). Appending is atomic per line.
void AppendLog(const std::string &file, const std::string &line);
std::vector<std::string> ReadLog(const std::string &file);
void ClearLog(const std::string &file);

} // namespace pvrsim
