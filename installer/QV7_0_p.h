// Internals of the QV7_0 unit shared by its .cpp files: the FTP settings'
// first values, the link rule, and small helpers of the window's code.
#pragma once

#include "QV7_0.h"

#include <QString>

#include <utility>
#include <vector>

class TRichEditWithLinks;

// The FTP settings a new window holds before any settings file is read.
// The settings file uses the same values as its defaults.
inline const QString DefaultServerName = QStringLiteral("ruzor");
inline const QString DefaultFtpUserName = QStringLiteral("anonymous");
inline const QString DefaultFtpPassword = QStringLiteral("mulberry");

// The log's two header lines.
inline const QString LogHeaderPrefix = QStringLiteral("Log file for  ");
inline const QString LogTimeLinePlaceholder =
    QStringLiteral("This line is replaced by time/date when contents are saved");

// Text without blanks and control characters (codes 0 to 32) at either end.
QString Trim(const QString &s);

// S between double-quote characters, as messages name a path or a question.
inline QString Quoted(const QString &s) { return QLatin1Char('"') + s + QLatin1Char('"'); }

// The user's long time format, for QLocale::toString.
QString LongTimeFormat();

// The settings file: "Quorvale.ini" in the executable's folder, or in the
// folder a test has set (an empty folder restores the executable's), so
// that tests running side by side do not share one file.
QString SettingsFileName();
void SetSettingsFolder(const QString &Folder);

// Whether a control is set visible, as the class library's Visible reads:
// its own state, whatever its parents show.
inline bool Visible(const QWidget *w) { return !w->isHidden(); }

// The link rule: every occurrence of Prefix in T, in order, starts a link
// that ends before the first blank (space) at or after its ScanStart-th
// character, or at the end of T, and is at most 100 characters long. Each
// occurrence gets its own link, also one inside an earlier link. Answers
// [start, end) ranges in T's positions.
using LinkRanges = std::vector<std::pair<int, int>>;
LinkRanges FindLinkRanges(const QString &T, const QString &Prefix, int ScanStart);

// Gives the link format to the links that the rule finds in T, which stands
// in Pane from pane position Offset on. The selection is left on the last
// link; ResetSelection then puts it back to the start, empty, with the link
// format off.
void MarkLinks(TRichEditWithLinks *Pane, const QString &T, int Offset,
               const QString &Prefix, int ScanStart);
void ResetSelection(TRichEditWithLinks *Pane);

// The acknowledgements paragraph that ends every text file shown.
extern const QString Acknowledgements;

// Reads one installation script into ScriptLines (comments removed, every
// line's keyword checked), running the part before its first "#:" line
// when PreStartPass is set. False when the file is missing or cannot be
// read, or a line failed the check.
bool ReadConfigFile(const QString &FileName);

// Turns ScriptLines[1..LineCount] into Statements with their conditional
// blocks flattened into help, jump and Else slots; LineCount becomes the
// end slot. False on a script error, already reported.
bool Preprocess();

// The names CleanMainDir spares, in KeepFiles: the package's own support
// files, then this system's stand-in for the device set-up library and the
// running program's own file name.
void InitKeepFiles();

// True when a file of the working folder named FileName (without folder)
// is to be spared: its name holds ".log" or equals a KeepFiles entry, both
// without regard to the case of the letters A to Z.
bool IsKeptFile(const QString &FileName);

// The working folder's path for a script path: a bare name (no "\" or "/")
// is taken in WorkDir's "Destination" (AsDestination) or "Source" folder
// when that folder exists, else in WorkDir itself; a destination whose
// second character is not ":" becomes a receiver path ("#:" in front).
QString ResolveScriptPath(const QString &PathText, bool AsDestination);

// The guard against writes to drive C: outside the working folder, the
// maker's program folder, temporary, start-up and desktop folders. It judges
// the place `Target` (the path the write is handed) leads to: allowed when
// it lands in an allowed place, or inside the resolved folder of the allowed
// place its path names. IsWriteAllowedAt only judges; IsWriteAllowed also
// sets InstallFailed on a refusal and reports it at level 2 with `Path` as
// the statement gave it (the one-path form shows the path it judges).
bool IsWriteAllowedAt(const QString &Target);
bool IsWriteAllowed(const QString &Path, const QString &Target);
bool IsWriteAllowed(const QString &Path);

// Whether the folder exists: on the receiver for a path that begins "#",
// else locally.
bool TargetDirExists(const QString &Path);

// The parts of a "CopyFile:" argument: source " to " destination, then the
// optional flags ":NoOverwrite" and ":NoWildcardWarning".
struct CopyArgs {
  QString Source;
  QString Destination;
  bool NoOverwrite = false;
  bool NoWildcardWarning = false;
};
CopyArgs SplitCopyArgs(QString Arg);

// The command line the run reads, as the class library numbers it:
// ParamStr(0) is the program's own file (Windows form), 1 and 2 its first
// arguments; empty when missing. SetParams gives the run another command
// line (tests); an empty list restores the process's own.
QString ParamStr(int Index);
void SetParams(const QStringList &Params);

// The working folder for the program file ExePath and the first two
// arguments: the program's folder, or the text after "/TestDir=" in either
// argument (the second wins), a POSIX path shown in the drive-letter form;
// always ending in "\".
QString WorkingFolder(const QString &ExePath, const QString &Arg1, const QString &Arg2);

// The run's defaults, set at its start.
void InitSession();

// The abort: the wrapper and the HTTP component released, the panes freed,
// the window asked to close and the process ended with exit code 1.
void AbortInstall();

// Makes WorkDir the current folder; a failure is logged at level 4 as
// Failure followed by the folder, and the run goes on.
void EnterWorkDir(const QString &Failure);

// Saves the log to LogFolder; a failure is shown in a message box and the
// caller goes on.
void SaveLogShowingError();
