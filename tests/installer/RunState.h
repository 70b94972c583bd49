// Puts the installer's run state back as a run's start sets it, and clears
// the flags a run leaves behind, so that several runs in one test program
// each start as the first.
#pragma once

void ResetRunState();
