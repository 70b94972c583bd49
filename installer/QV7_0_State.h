// The run state of the installer: one of each, in one place, named as the
// design names it. Every part of the installer reads and sets these as its
// own steps say; InitSession (the run's start) gives them the run's
// defaults. Until then each holds 0, False or empty, as a unit's variables
// do when the program starts.
#pragma once

#include <QString>
#include <QStringList>

#include <array>

class TMainForm;
class TRuzorWrapper;
namespace plat {
class TIEHTTP;
class TZipMaster;
} // namespace plat

// Tables of slots numbered from 1, as the scripts number their lines; slot 0
// is never used.
template <typename T, int N> using SlotTable = std::array<T, N + 1>;

constexpr int MaxScriptLines = 1000;
constexpr int MaxStatements = 1200;
constexpr int MaxKeepFiles = 20;

// Script tables and flags.
extern SlotTable<QString, MaxScriptLines> ScriptLines; // stored lines, comments removed
extern int LineCount;      // last stored (or, after preparation, end) slot; 0 = none
extern bool NeedsRuzor;    // the script has a line containing "#:"
extern bool PreStartPass;  // True only while the first script is read
extern bool PreStartDone;  // the part before the first "#:" line has been handled
extern SlotTable<QString, MaxStatements> Statements;    // prepared statements, in running order
extern SlotTable<int, MaxStatements> StatementLineNos;  // script line of each slot; 0 for added slots

// Run flags and settings.
extern bool InstallFailed;
extern bool CommsFailed;
extern bool Connected;
extern int ConnMode;            // 0 demonstration, 1 USB, 2 FTP
extern QString WorkDir;         // the working folder, ending in "\"
extern bool TestMode;
extern bool UseTurboMode;
extern bool AllowExtraCfg;
extern bool FinalCleanUp;
extern QString SuccessMsg;
extern QString FailMsg;
extern QString SuccessTxtFile;  // relative to WorkDir
extern QString ErrorTxtFile;    // relative to WorkDir
extern QString ServerAddress;
extern int FtpPort;
extern bool DisplayToggleRequested;
extern bool FormCreated;
extern bool InstallStarted;
extern bool StartupDone;
extern bool Aborting;

// Messages and log.
extern bool DisplayProgress;    // level-3 messages and the wrapper's help texts show
extern double MsgTime;          // seconds a level-1 or shown level-3 message holds the pane
extern QString LastMainMsg;     // the latest level-1 text
extern QString PrevProgressText; // the message the progress pane showed before its last change
extern bool MsgTimeDone;        // the message on display has had its time
extern QString LogFolder;       // where the log file is written, ending in "\"
extern int ProgressTotal;       // the cycling bar's position; never reset by a run

// Settings and screens.
extern bool NoConfigScreens;
extern bool AwaitingContinue;
extern bool Answered;
extern bool AnswerYes;
extern bool CfgFileChosen;
extern QStringList ExtraCfgNames;  // the further scripts found; the first 10 are used
extern SlotTable<QString, MaxKeepFiles> KeepFiles;  // names the clean-up spares

// The window and the components it creates, owned by the window.
extern TMainForm *MainForm;
extern TRuzorWrapper *Ruzor;
extern plat::TIEHTTP *Http;
extern plat::TZipMaster *Zip;

// The window's place before the splash screen, and its centre then.
extern int SavedTop;
extern int SavedLeft;
extern int SavedWidth;
extern int SavedHeight;
extern int CentreX;
extern int CentreY;

// Puts every variable above back to its start value, as a created window
// finds them before its run: all but the window and its components
// (MainForm, Ruzor, Http, Zip) and FormCreated, which the window's creation
// set. For anything that runs the installer more than once in one process.
void ResetRunState();
