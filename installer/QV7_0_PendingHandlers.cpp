// Statement handlers whose own work has not been built yet. Each does
// nothing and reports nothing, so a script that uses its statement runs on;
// each is deleted from here when the work named beside it lands.
#include "QV7_0_p.h"

// File statements.
void TMainForm::DoCopyFile(const QString &Arg) {}
void TMainForm::DoDeleteFile(const QString &Arg) {}
void TMainForm::DoMkDir(const QString &Arg) {}
void TMainForm::DoRmDir(const QString &Arg) {}
void TMainForm::DoLoadFw(const QString &Arg) {}

// Message, question and condition statements: until then no question is
// asked (the answer is No) and no path is found.
void TMainForm::DoShowMessage(const QString &Text) {}
void TMainForm::DoDisplayProgress(const QString &Statement) {}
void TMainForm::DoBackground(const QString &Statement) {}
void TMainForm::ApplyDisplayToggle() {}
bool TMainForm::AskUser(const QString &Question, const QString &Help) { return false; }
bool TMainForm::CheckPathExists(const QString &Path, const QString &Help) { return false; }

// The wrapper's reboot and free-space test: until the wrapper exists no
// reboot happens and the room is taken as there.
bool TMainForm::CallRebootRuzor() { return false; }
bool TMainForm::CallHddRoomAvailable(int Megabytes) { return true; }
