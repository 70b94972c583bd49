// What both script fuzz targets share: one main window (offscreen) reused
// for every input, a stand-in user, and the run of one input script in a
// working folder that holds nothing else.
#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>

namespace fuzz {

// Creates the application, the window and the stand-in user once; C: is
// mapped into a fresh temporary working folder and the system counts as
// offline, so no script reaches the network.
void StartSession();

// Runs one input as the run does: the state reset to a run's start, the
// part before the first receiver line while the script is read, then the
// rest, connected to the receiver first when the script names one and
// `Connect` is set. Under `ConnMode` 0 (UseDemoMode, or a variant's
// default) the connection is the demonstration one.
void RunInput(const std::uint8_t *Data, std::size_t Size, int DefaultConnMode, bool Connect);

// Removes everything in the folder at the POSIX path `Path`, which itself
// stays; a link goes as itself. The names are taken by their own bytes:
// the simulated receiver writes its 8-bit names as they come, which need
// not be UTF-8 and which Qt's folder calls then cannot name. A failure is
// told on the fuzzer's output.
void EmptyFolder(const QString &Path);

} // namespace fuzz
