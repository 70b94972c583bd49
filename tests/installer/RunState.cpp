// The run state reset for tests.
#include "RunState.h"

#include "QV7_0_State.h"

#include "FileSys.h"
#include "IoResult.h"

// Empties the script table, clears the flags and restores the same default messages and file names
// that InitSession sets. MsgTime returns to 2.0, so a test that wants shorter holds must set it
// afterwards.
void ResetRunState() {
  ScriptLines.fill(QString());
  Statements.fill(QString());
  StatementLineNos.fill(0);
  LineCount = 0;
  NeedsRuzor = PreStartPass = PreStartDone = false;
  InstallFailed = CommsFailed = Connected = false;
  ConnMode = 1;
  TestMode = UseTurboMode = AllowExtraCfg = FinalCleanUp = false;
  SuccessMsg = QStringLiteral("Completed satisfactorily");
  FailMsg = QStringLiteral("Sorry - not completed satisfactorily");
  SuccessTxtFile = QStringLiteral("Install Success.txt");
  ErrorTxtFile = QStringLiteral("Install Error.txt");
  LogFolder = plat::ExeDir();
  ServerAddress.clear();
  FtpPort = 0;
  DisplayToggleRequested = false;
  FormCreated = InstallStarted = StartupDone = Aborting = false;
  MsgTime = 2.0;
  DisplayProgress = false;
  MsgTimeDone = true;
  LastMainMsg.clear();
  PrevProgressText.clear();
  ProgressTotal = 0;
  NoConfigScreens = AwaitingContinue = Answered = AnswerYes = false;
  // Called for its effect: reading the result takes a pending error, which the next run would
  // otherwise find.
  plat::IOResult();
}
