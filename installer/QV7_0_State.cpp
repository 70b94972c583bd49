// Storage of the installer's run state.
#include "QV7_0_State.h"

SlotTable<QString, MaxScriptLines> ScriptLines;
int LineCount = 0;
bool NeedsRuzor = false;
bool PreStartPass = false;
bool PreStartDone = false;
SlotTable<QString, MaxStatements> Statements;
SlotTable<int, MaxStatements> StatementLineNos{};

bool InstallFailed = false;
bool CommsFailed = false;
bool Connected = false;
int ConnMode = 0;
QString WorkDir;
bool TestMode = false;
bool UseTurboMode = false;
bool AllowExtraCfg = false;
bool FinalCleanUp = false;
QString SuccessMsg;
QString FailMsg;
QString SuccessTxtFile;
QString ErrorTxtFile;
QString ServerAddress;
int FtpPort = 0;
bool DisplayToggleRequested = false;
bool FormCreated = false;
bool InstallStarted = false;
bool StartupDone = false;
bool Aborting = false;

bool DisplayProgress = false;
double MsgTime = 0.0;
QString LastMainMsg;
QString PrevProgressText;
bool MsgTimeDone = false;
QString LogFolder;
int ProgressTotal = 0;

bool NoConfigScreens = false;
bool AwaitingContinue = false;
bool Answered = false;
bool AnswerYes = false;
bool CfgFileChosen = false;
QStringList ExtraCfgNames;
SlotTable<QString, MaxKeepFiles> KeepFiles;

TMainForm *MainForm = nullptr;
TRuzorWrapper *Ruzor = nullptr;
plat::TIEHTTP *Http = nullptr;
plat::TZipMaster *Zip = nullptr;

int SavedTop = 0;
int SavedLeft = 0;
int SavedWidth = 0;
int SavedHeight = 0;
int CentreX = 0;
int CentreY = 0;
