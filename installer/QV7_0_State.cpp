// Storage of the installer's run state. No variable has an initialiser:
// each starts at its type's empty value (0, False, empty), as
// ResetRunState sets it again.
#include "QV7_0_State.h"

// Defines the run's shared globals in the header's groups, and a function that clears them group
// by group. The definitions and those groups are kept in step by hand: a variable added here but
// left out of the function's lists keeps its value from the previous run.
SlotTable<QString, MaxScriptLines> ScriptLines;
int LineCount;
bool NeedsRuzor;
bool PreStartPass;
bool PreStartDone;
SlotTable<QString, MaxStatements> Statements;
SlotTable<int, MaxStatements> StatementLineNos;

bool InstallFailed;
bool CommsFailed;
bool Connected;
int ConnMode;
QString WorkDir;
bool TestMode;
bool UseTurboMode;
bool AllowExtraCfg;
bool FinalCleanUp;
QString SuccessMsg;
QString FailMsg;
QString SuccessTxtFile;
QString ErrorTxtFile;
QString ServerAddress;
int FtpPort;
bool DisplayToggleRequested;
bool FormCreated;
bool InstallStarted;
bool StartupDone;
bool Aborting;

bool DisplayProgress;
double MsgTime;
QString LastMainMsg;
QString PrevProgressText;
bool MsgTimeDone;
QString LogFolder;
int ProgressTotal;

bool NoConfigScreens;
bool AwaitingContinue;
bool Answered;
bool AnswerYes;
bool CfgFileChosen;
QStringList ExtraCfgNames;
SlotTable<QString, MaxKeepFiles> KeepFiles;

TMainForm *MainForm;
TRuzorWrapper *Ruzor;
plat::TIEHTTP *Http;
plat::TZipMaster *Zip;

int SavedTop;
int SavedLeft;
int SavedWidth;
int SavedHeight;
int CentreX;
int CentreY;

namespace {

// Assigns to the arguments from left to right. The braces in T{} matter: they zero numbers and the
// whole int table, where a plain T local would be indeterminate. A pointer passed in would become
// null without its object being deleted.
template <typename... T> void Empty(T &...values) { ((values = T{}), ...); }

} // namespace

void ResetRunState() {
  // A fresh table replaces all 1001 script slots, not just those up to LineCount, so no line of a
  // longer earlier script remains.
  Empty(ScriptLines, LineCount, NeedsRuzor, PreStartPass, PreStartDone, Statements, StatementLineNos);
  // Zero is a real ConnMode, demonstration, not an "unset" mark.
  Empty(InstallFailed, CommsFailed, Connected, ConnMode, WorkDir, TestMode, UseTurboMode,
        AllowExtraCfg, FinalCleanUp, SuccessMsg, FailMsg, SuccessTxtFile, ErrorTxtFile,
        ServerAddress, FtpPort, DisplayToggleRequested, InstallStarted, StartupDone, Aborting);
  Empty(DisplayProgress, MsgTime, LastMainMsg, PrevProgressText, MsgTimeDone, LogFolder, ProgressTotal);
  Empty(NoConfigScreens, AwaitingContinue, Answered, AnswerYes, CfgFileChosen, ExtraCfgNames, KeepFiles);
  Empty(SavedTop, SavedLeft, SavedWidth, SavedHeight, CentreX, CentreY);
}
