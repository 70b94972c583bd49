// Counting the receivers attached over USB, per driver kind, from what the
// system's device set-up interface reports. Opens no device.
#pragma once

#include <QString>

// Sets all three counts to 0, then counts the present USB devices whose
// description contains "Topfield", each under the first kind word it holds:
// "TfBulk", "LibUsb " or "winusb" (case-sensitive). A set-up interface that
// cannot be loaded, or that hands out no device set, leaves the zeros; a
// failing step ends the count with what was counted so far.
void CountUSBToppies(int &TfBulk, int &LibUsb, int &WinUsb);

// Loads the set-up interface (a binding made before is reused); false when
// the library or one of its five entry points is missing.
bool SetupApiAvailable();

// Test hook: the set-up library's file name ("SetupApi.dll"); setting it
// drops a binding already made, so the next count loads it anew.
void SetSetupApiLibraryName(const QString &Name);
