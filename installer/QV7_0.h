// The main window TMainForm, and the reporting routines every part of the
// installer calls (messages, help texts, the log, the text pane).
#pragma once

#include "Controls.h"
#include "QV7_0_State.h"
#include "uRichEditWithLinks.h"

#include "WinTypes.h"

#include <QWidget>

#include <cstdint>
#include <functional>
#include <vector>

class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace plat {
class TTimer;
}

// What the window does once its close is allowed.
enum TCloseAction { caNone, caHide, caFree, caMinimize };
using TCloseQueryEvent = std::function<void(QObject *Sender, bool &CanClose)>;
using TCloseEvent = std::function<void(QObject *Sender, TCloseAction &Action)>;

// The installer's one window. Its components are created from the design
// values when the window is created, each owned by the window; FormCreate
// then adds the run-time parts. Positions and sizes (Left, Top, Width,
// Height) are the window's outer ones, frame included.
//
// The window's events are assignable functions fired only when assigned:
// OnActivate at every activation (the first show counts as one when the
// window system does not activate the window), OnResize at every change of
// size, OnClick and OnDblClick for clicks on the window itself,
// OnKeyDown for keys that reach the window itself or that the control
// they were sent to leaves alone (once per key), OnCloseQuery and OnClose
// for every request to close.
class TMainForm : public QWidget {
  Q_OBJECT

public:
  explicit TMainForm(QWidget *parent = nullptr);
  ~TMainForm() override;

  // Outer geometry, as the class library gives a form's.
  int Left() const;
  int Top() const;
  int Width() const;
  int Height() const;
  void SetLeft(int value);
  void SetTop(int value);
  void SetWidth(int value);
  void SetHeight(int value);

  // Window events.
  plat::TNotifyEvent OnActivate;
  plat::TNotifyEvent OnResize;
  plat::TNotifyEvent OnClick;
  plat::TNotifyEvent OnDblClick;
  TKeyEvent OnKeyDown;
  TCloseQueryEvent OnCloseQuery;
  TCloseEvent OnClose;

  // Handlers of the window and its components.
  void FormCreate(QObject *Sender);
  void DoResize(QObject *Sender);
  void ClickStart(QObject *Sender);
  void ShowTimeComplete(QObject *Sender);
  void UpdateProgress(int Step);
  // The wrapper's message and help events. They take the wrapper's
  // ProgressMsg or HelpMsg as it was when the event fired: a nested message
  // may replace the property while these wait for the display hold.
  void RcdProgressMsg(const QString &ProgressMsg);
  void RcdHelpMsg(const QString &HelpMsg);
  void RcdConnectedMsg(QObject *Sender);
  void Memo1HyperlinkClicked(QObject *Sender, int cpMin, int cpMax, const QString &lpstrText);
  void ProgressLabelHyperlinkClicked(QObject *Sender, int cpMin, int cpMax, const QString &lpstrText);
  void HelpLabelHyperlinkClicked(QObject *Sender, int cpMin, int cpMax, const QString &lpstrText);

  // "LoadFiles:": fetches one file over HTTP (up to three attempts) into
  // the working folder or its "Source" folder and unpacks a zip archive
  // there. False, with InstallFailed set, when every attempt failed.
  bool DoLoadFiles(const QString &Arg);
  // One attempt of DoLoadFiles; True when it succeeded.
  bool DownloadFiles(const QString &Arg);

  // Layout and splash screen.
  void ArrangeControls();
  bool ShowSplash();

  // Whether the window stays on top of other windows. Changing it keeps a
  // shown window shown.
  bool StayOnTop() const;
  void SetStayOnTop(bool Value);

  // The settings file "Quorvale.ini" beside the program. ReadIni reads it
  // into the settings screen's controls and places the window, but only
  // when a file of that name is also in the current folder; it answers
  // whether it read one. WriteIni writes the controls and the window back,
  // the password in protected form. Failures are logged at level 4.
  bool ReadIni();
  void WriteIni();

  // The connection settings screen: shown until Continue (and, with FTP
  // chosen, until the FTP fields are valid), then the settings are written.
  void ConfigureComms();
  void RunCommsSettingsScreen();
  // Checks the FTP fields; when valid sets ServerAddress and FtpPort and
  // answers True, otherwise shows why in the help pane.
  bool ValidateCommsSettings();
  void ArrangeCommsPanels();
  void ShowCommsHelp();
  void CommsSelnChanged(QObject *Sender);
  void UseIPAddress(QObject *Sender);
  void UseServerName(QObject *Sender);
  void DoContinue(QObject *Sender);

  // Runs the prepared statements Statements[1..LineCount] in order, with
  // their jumps, until the table ends or a statement stops the script.
  void DoActions();

  // Statement handlers that DoActions dispatches to. Each gets the text the
  // interpreter hands on (the argument after the keyword, trimmed, or the
  // statement itself); failing file statements set InstallFailed.
  void DoCopyFile(const QString &Arg);
  void DoDeleteFile(const QString &Arg);
  void DoMkDir(const QString &Arg);
  void DoRmDir(const QString &Arg);
  void DoLoadFw(const QString &Arg);
  void DoShowMessage(const QString &Text);
  void DoDisplayProgress(const QString &Statement);
  void DoBackground(const QString &Statement);
  // The clean-up statements. ClearSourceDir deletes the loose files of the
  // working folder's "Source" folder and then the folder; CleanMainDir
  // deletes the files directly in the working folder but the package's own
  // and the logs. Each deletes at most 200 files; sub-folders and links to
  // folders are left alone, and what cannot be deleted is only logged.
  void ClearSourceDir();
  void CleanMainDir();
  // Takes up an F2 press before the next statement.
  void ApplyDisplayToggle();
  // The tests behind the conditionals: true for Yes, or when found.
  bool AskUser(const QString &Question, const QString &Help);
  bool CheckPathExists(const QString &Path, const QString &Help);

  // The answer buttons of a question.
  void ChooseYes(QObject *Sender);
  void ChooseNo(QObject *Sender);

  // The whole installation, run once at the window's first activation.
  void DoInstall(QObject *Sender);
  // Ends a run: the connection closed, the HTTP component released, the
  // result text and the Close button shown, settings and log saved.
  void WrapUp();
  // The run's keys: F1 switches to and from the log view, F2 asks for the
  // progress display to switch before the next statement.
  void RecdKeyPress(QObject *Sender, std::uint16_t &Key, Qt::KeyboardModifiers Shift);
  // Every request to close shows the close question; the window closes only
  // once the run has ended (CloseButton shows). The log is saved each time.
  void ShutDown(QObject *Sender, bool &CanClose);
  // The close question's No, and the Close button.
  void DoReturn(QObject *Sender);
  void DoClose(QObject *Sender);
  // The close question's Yes: the abort, unless one is under way.
  void DoAbort(QObject *Sender);
  // The window closes: settings and log written again, the wrapper closed
  // and released, a running download stopped.
  void DoWrapUp(QObject *Sender, TCloseAction &Action);


  // The choice of a further script: the working folder's "Installer*.cfg"
  // files but "Installer.cfg" itself, at most ten. With none FileName is
  // empty; with one it is that file's name, taken without asking; with more
  // the user picks one by its summary, seeing its details, and proceeds
  // with CfgButton (ChooseFile), which ends the wait.
  void ChooseConfigFile(QString &FileName);
  void ChooseFile(QObject *Sender);

  // Design components, in design order.
  TLabel *Title;
  TLabel *ModeLabel;
  TImage *Image1;
  TLabel *StartLabel;
  TLabel *LogInstr;
  TPanel *InstProgressBarPanel;
  QProgressBar *InstProgressBar1;
  QProgressBar *InstProgressBar2;
  QPushButton *CloseButton;
  QPushButton *ContinueButton;
  TPanel *ProgressPanel;
  TPanel *HelpPanel;
  QPushButton *YesButton;
  QPushButton *NoButton;
  QGroupBox *CfgSeln;
  TLabel *CfgFileHelp;
  QPushButton *CfgButton;
  TRadioGroup *FileSelect;
  QGroupBox *ChosenOptionGroup;
  QPlainTextEdit *ChosenOptionMemo;
  TRadioGroup *CommsSeln;
  QGroupBox *FtpSettings;
  TPanel *AYS;
  TLabel *Label8;
  QPushButton *AYS_Yes;
  QPushButton *AYS_No;
  TPanel *memoPanel;
  QPlainTextEdit *LogMemo;
  plat::TTimer *ShowMessageTimer;

  // Contents of FtpSettings; the labels are named by their captions.
  TRadioGroup *ServerIDSeln;
  TLabel *IPAddressLabel;
  TMaskEdit *IPA1;
  TMaskEdit *IPA2;
  TMaskEdit *IPA3;
  TMaskEdit *IPA4;
  TLabel *DotLabel1;
  TLabel *DotLabel2;
  TLabel *DotLabel3;
  TLabel *OrLabel;
  TLabel *HostNameLabel;
  QLineEdit *ServerName;
  TLabel *PortLabel;
  TMaskEdit *port;
  TLabel *UserNameLabel;
  QLineEdit *UserName;
  TLabel *PasswordLabel;
  QLineEdit *Password;

  // Set by FormCreate.
  TRichEditWithLinks *Memo = nullptr;
  TRichEditWithLinks *ProgressLabel1 = nullptr;
  TRichEditWithLinks *HelpLabel = nullptr;
  // The message ProgressLabel1 shows, as it was reported: for a detail, the
  // main step above it (ShowProgressText).
  QString ShownProgressMsg;

protected:
  bool event(QEvent *event) override;
  void showEvent(QShowEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void closeEvent(QCloseEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
  // Steps of the run.
  bool RunPreStartPart(const QString &FileName);  // false: the run ends now
  void ReadExtraScript();
  void ConnectToRuzor(bool SettingsRead);
  bool TryConnection();

  void CreateComponents();
  void CreateRuzor();
  void CreateFtpSettings();
  void CreateConfigSelection();
  void CreateCloseQuestion();
  void BindDesignEvents();
  TRichEditWithLinks *CreatePane(const QString &name, QWidget *parent, const TLinkClicked &onClick);
  void FireActivate();
  bool FtpChosen() const;
  // The main controls that the log view hides.
  std::vector<QWidget *> LogViewHides() const;
  bool FActivated = false;
  bool FShown = false;
  std::vector<QWidget *> FShownBeforeLogView;  // those of them that showed as it was entered
};

// Levelled messages of the window: 1 main step, 2 error or warning,
// 3 detail (shown only while DisplayProgress is on), 4 log only. Each is
// logged; a shown one holds the progress pane for its time (MsgTime, or
// 5 s for level 2) before the next may replace it. Other levels do nothing.
void ReportMsg(int Level, const QString &Text);

// A Yes/No question, reported as a main step (level 1) that is shown
// whatever MsgTime says and holds the progress pane until the answer ends
// the hold (MsgTimeDone), so that the question can be read while it waits.
void ReportQuestion(const QString &Text);

// Appends Text to the log, after one tab for level 2, two for 3, three for
// 4, four for 5, none otherwise.
void LogLine(int Level, const QString &Text);

// Shows Text in the progress pane, first waiting (processing events) for
// the hold of the message on display; then holds it Seconds. With Force
// false it shows only while DisplayProgress is on. A time of 0, or a text
// not shown, ends the hold at once.
void ShowProgressText(const QString &Text, bool Force, double Seconds);

// Shows a help text in the help pane with its web addresses as links; an
// empty text hides the help pane.
void ShowHelpText(const QString &Text);

// The log file's name for Folder: Folder (trimmed and given a final "\"
// when it lacks one; an empty Folder is the current folder), then Title's
// caption made one name ("\" and "/" become "_"), then "_log.txt". A
// folder the C: write guard refuses gives way to the working folder.
QString LogFileName(QString Folder);

// Writes the log to LogFileName(Folder) with CR LF lines, after putting
// the time of this save in its second line; a folder the guard refused is
// told in the log, once. Raises EFCreateError when the
// file cannot be written; the log itself then keeps its lines.
void SaveLog(QString Folder);

// Shows a text file in the text pane, its web and mail addresses as links,
// followed by the acknowledgements. A missing file is reported at level 2.
void ShowTextFile(const QString &FileName);

// The file could not be created or written: "Cannot create file "name".
// reason".
class EFCreateError : public plat::Exception {
public:
  using plat::Exception::Exception;
};
