// Statement handlers whose own work has not been built yet. Each does
// nothing and reports nothing, so a script that uses its statement runs on;
// each is deleted from here when the work named beside it lands.
#include "QV7_0_p.h"

// The wrapper's reboot and free-space test: until the wrapper exists no
// reboot happens and the room is taken as there.
bool TMainForm::CallRebootRuzor() { return false; }
bool TMainForm::CallHddRoomAvailable(int Megabytes) { return true; }
