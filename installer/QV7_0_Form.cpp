// The main window's creation: its design components with their design
// values and event bindings, and FormCreate.
#include "QV7_0_p.h"

#include "My_RuzorWrap.h"

#include "HttpClient.h"
#include "Timer.h"
#include "ZipMaster.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

namespace {

const QString kTahoma = QStringLiteral("Tahoma");

// The parent owns the button, so nothing here deletes it. It gets a size but no position, and a
// caller that wants it out of sight at first must hide it, because a child widget otherwise
// appears together with its parent.
QPushButton *NewButton(QWidget *parent, const QString &caption, int width, int height) {
  auto *b = new QPushButton(caption, parent);
  b->resize(width, height);
  return b;
}

// The range ends at 101, so a value of 100 leaves the bar just short of full. The width of 200
// equals that of InstProgressBarPanel, which holds both bars.
QProgressBar *NewBar(QWidget *parent) {
  auto *bar = new QProgressBar(parent);
  bar->setRange(0, 101);
  bar->setTextVisible(false);
  bar->resize(200, bar->height());
  return bar;
}

TLabel *NewLabelAt(QWidget *parent, const QString &caption, int left, int top) {
  auto *l = new TLabel(parent, caption);
  l->move(left, top);
  return l;
}

// The height comes from the field's size hint, which depends on the font it inherits. The parent's
// font must therefore be set before this is called; the same holds for NewEdit.
TMaskEdit *NewMaskEdit(QWidget *parent, const QString &mask, int left, int top, int width,
                       const QString &text) {
  auto *e = new TMaskEdit(parent, mask);
  e->setGeometry(left, top, width, e->sizeHint().height());
  e->SetText(text);
  return e;
}

QLineEdit *NewEdit(QWidget *parent, int left, int top, int width, const QString &text) {
  auto *e = new TEdit(parent, text);
  e->setGeometry(left, top, width, e->sizeHint().height());
  return e;
}

} // namespace

// The order matters: BindDesignEvents dereferences the components that CreateComponents makes, and
// FormCreate builds its panes inside the panels made there and reads the caption of Title.
TMainForm::TMainForm(QWidget *parent) : QWidget(parent) {
  // The program entry's reference names the window while it is being
  // created, so everything FormCreate reports already reaches it.
  MainForm = this;
  setWindowTitle(QStringLiteral("QUORVALE V7 X2"));
  setFont(PixelFont(kTahoma, 11));
  move(0, 0);
  resize(688, 455);
  CreateComponents();
  BindDesignEvents();
  Guarded([this] { FormCreate(this); });
}

// The reference is cleared when it still names this window. If another window has taken it over
// since, that one stays reachable. The child components are deleted by their Qt parents.
TMainForm::~TMainForm() {
  if (MainForm == this)
    MainForm = nullptr;
}

// Everything made here except Title and Image1 ends up hidden, directly or through its hidden
// container, so each screen has to show the parts it needs. A new component needs its own hide()
// unless it belongs on the first view.
void TMainForm::CreateComponents() {
  Title = new TLabel(this, QStringLiteral("QUORVALE"));
  Title->setFont(PixelFont(QStringLiteral("Arial"), 35, true));
  Title->setAlignment(Qt::AlignCenter);
  Title->SetAutoSize(false);
  // The label's own width is passed back in, so this changes its position and height only.
  Title->setGeometry(5, 23, Title->width(), 58);

  ModeLabel = new TLabel(this);
  ModeLabel->setAlignment(Qt::AlignCenter);
  ModeLabel->setFont(PixelFont(kTahoma, 21));
  SetColor(ModeLabel, Qt::red);
  ::SetTop(ModeLabel, 95);
  ModeLabel->hide();

  Image1 = new TImage(this);
  Image1->move(0, 0);

  StartLabel = new TLabel(this, QStringLiteral("  Start Installation  "));
  StartLabel->setFont(PixelFont(kTahoma, 21));
  StartLabel->hide();

  LogInstr = new TLabel(this, QStringLiteral("Press F1 to Return to Normal Screen"));
  LogInstr->setFont(PixelFont(kTahoma, 16));
  LogInstr->setAlignment(Qt::AlignCenter);
  LogInstr->SetAutoSize(false);
  ::SetHeight(LogInstr, 20);
  LogInstr->hide();

  InstProgressBarPanel = new TPanel(this);
  ::SetWidth(InstProgressBarPanel, 200);
  InstProgressBar1 = NewBar(InstProgressBarPanel);
  InstProgressBar2 = NewBar(InstProgressBarPanel);
  InstProgressBarPanel->hide();

  CloseButton = NewButton(this, QStringLiteral("Click Here to Close Installer"), 217, 33);
  CloseButton->setFont(PixelFont(kTahoma, 16));
  CloseButton->hide();
  ContinueButton = NewButton(this, QStringLiteral("Click Here To Continue"), 217, 31);
  ContinueButton->setFont(PixelFont(kTahoma, 16));
  ContinueButton->hide();

  ProgressPanel = new TPanel(this, false);
  ProgressPanel->hide();
  HelpPanel = new TPanel(this, false);
  HelpPanel->hide();

  YesButton = NewButton(this, QStringLiteral("Yes"), 48, 36);
  YesButton->setFont(PixelFont(kTahoma, 19));
  YesButton->hide();
  NoButton = NewButton(this, QStringLiteral("No"), 48, 36);
  NoButton->setFont(PixelFont(kTahoma, 19));
  NoButton->hide();

  CreateConfigSelection();

  CommsSeln = new TRadioGroup(this, QStringLiteral(" Your Configuration: "));
  CommsSeln->setFont(PixelFont(kTahoma, 16));
  CommsSeln->resize(300, 89);
  // The order of the items is part of the logic: outside the demonstration mode TryConnection
  // takes the index plus 1 as ConnMode, so USB (index 0) gives 1 and FTP (index 1) gives 2.
  CommsSeln->SetItems({QStringLiteral("Direct USB connection"),
                       QStringLiteral("FTP connection via ASUS, Slug, etc")});
  CommsSeln->SetItemIndex(0);
  CommsSeln->hide();

  CreateFtpSettings();
  CreateCloseQuestion();

  memoPanel = new TPanel(this, false);
  memoPanel->hide();

  LogMemo = new QPlainTextEdit(QStringLiteral("LogMemo"), this);
  LogMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
  LogMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  LogMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  LogMemo->hide();

  ShowMessageTimer = new plat::TTimer(this);
}

// The group stays hidden until WaitForChoice fills FileSelect with the summaries and shows it.
// Pressing CfgButton leads to ChooseFile, which sets the flag that ends that wait.
void TMainForm::CreateConfigSelection() {
  CfgSeln = new QGroupBox(QStringLiteral(" Configuration File Selection "), this);
  CfgSeln->setFont(PixelFont(kTahoma, 16));
  CfgFileHelp = new TLabel(CfgSeln);
  CfgFileHelp->SetAutoSize(false);
  CfgFileHelp->setWordWrap(true);
  CfgButton = NewButton(CfgSeln, QStringLiteral("Proceed With Selected File"), 233, 25);
  FileSelect = new TRadioGroup(CfgSeln, QStringLiteral(" Select The File You Wish To Use "));
  ::SetLeft(FileSelect, 11);
  ChosenOptionGroup = new QGroupBox(QStringLiteral(" Chosen option details: "), CfgSeln);
  // The constructor's string is initial text, not an object name. WaitForChoice replaces it on its
  // first check, because it starts with no entry marked as shown.
  ChosenOptionMemo = new QPlainTextEdit(QStringLiteral("ChosenOptionMemo"), ChosenOptionGroup);
  ChosenOptionMemo->setReadOnly(true);
  ChosenOptionMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  ChosenOptionMemo->setFrameShape(QFrame::NoFrame);
  CfgSeln->hide();
}

void TMainForm::CreateFtpSettings() {
  FtpSettings = new QGroupBox(QStringLiteral(" FTP Settings "), this);
  FtpSettings->setFont(PixelFont(kTahoma, 16));
  FtpSettings->resize(368, 212);

  ServerIDSeln = new TRadioGroup(FtpSettings, QString());
  ServerIDSeln->setGeometry(111, 19, 24, 89);
  ServerIDSeln->SetItems({QStringLiteral(" "), QStringLiteral(" ")});
  ServerIDSeln->SetItemIndex(0);

  const QString ipMask = QStringLiteral("###;1;_");
  IPAddressLabel = NewLabelAt(FtpSettings, QStringLiteral("IP Address:"), 13, 44);
  IPA1 = NewMaskEdit(FtpSettings, ipMask, 141, 41, 45, QStringLiteral("192"));
  IPA2 = NewMaskEdit(FtpSettings, ipMask, 203, 41, 45, QStringLiteral("168"));
  IPA3 = NewMaskEdit(FtpSettings, ipMask, 265, 41, 33, QStringLiteral("  0"));
  IPA4 = NewMaskEdit(FtpSettings, ipMask, 316, 41, 43, QStringLiteral(" 3 "));
  TLabel **dots[] = {&DotLabel1, &DotLabel2, &DotLabel3};
  const int dotLefts[] = {192, 254, 305};
  for (int i = 0; i < 3; ++i) {
    *dots[i] = NewLabelAt(FtpSettings, QStringLiteral("."), dotLefts[i], 39);
    QFont bold = (*dots[i])->font();
    bold.setBold(true);
    (*dots[i])->setFont(bold);
  }

  OrLabel = NewLabelAt(FtpSettings, QStringLiteral("or"), 37, 59);
  HostNameLabel = NewLabelAt(FtpSettings, QStringLiteral("Hostame:"), 20, 76);
  ServerName = NewEdit(FtpSettings, 141, 74, 217, DefaultServerName);
  PortLabel = NewLabelAt(FtpSettings, QStringLiteral("Ruzor FTP Port:"), 8, 106);
  port = NewMaskEdit(FtpSettings, QStringLiteral("####;1;_"), 198, 106, 45, QStringLiteral("  21"));
  UserNameLabel = NewLabelAt(FtpSettings, QStringLiteral("Ruzor FTP User Name:"), 8, 141);
  UserName = NewEdit(FtpSettings, 201, 139, 113, DefaultFtpUserName);
  PasswordLabel = NewLabelAt(FtpSettings, QStringLiteral("Ruzor FTP Password:"), 8, 171);
  Password = NewEdit(FtpSettings, 204, 172, 113, DefaultFtpPassword);
  SetPasswordMask(Password);
  FtpSettings->hide();
}

// This is a separate pair of buttons from YesButton and NoButton: AYS_Yes leads to DoAbort and
// AYS_No to DoReturn, while the other pair answers through ChooseYes and ChooseNo.
void TMainForm::CreateCloseQuestion() {
  AYS = new TPanel(this);
  AYS->setFont(PixelFont(kTahoma, 19));
  AYS->resize(489, 106);
  Label8 = NewLabelAt(AYS, QStringLiteral("Are You Sure You Want To Abort the Installation?"), 39, 18);
  AYS_Yes = NewButton(AYS, QStringLiteral("Yes"), 48, 36);
  AYS_Yes->move(110, 54);
  AYS_No = NewButton(AYS, QStringLiteral("No"), 48, 36);
  AYS_No->move(331, 54);
  AYS->hide();
}

// The design's bindings of the handlers built so far; the handlers of the
// run, the settings screen, the questions and the script choice join here.
void TMainForm::BindDesignEvents() {
  OnActivate = [this](QObject *s) { DoInstall(s); };
  OnResize = [this](QObject *s) { DoResize(s); };
  // OnClick has to be set before the lines below pass it on. A double click on the window and a
  // click on Image1 or StartLabel then lead to ClickStart as well.
  OnClick = [this](QObject *s) { ClickStart(s); };
  OnDblClick = OnClick;
  Image1->OnClick = OnClick;
  StartLabel->OnClick = OnClick;
  ShowMessageTimer->SetInterval(1000);
  ShowMessageTimer->SetOnTimer([this](QObject *s) { ShowTimeComplete(s); });
  CommsSeln->OnClick = [this](QObject *s) { CommsSelnChanged(s); };
  // The field is captured by value because the loop variable is gone when the signal fires.
  // textChanged also fires when code changes the text, not just when the user types, so the
  // handler must cope with both.
  for (TMaskEdit *field : {IPA1, IPA2, IPA3, IPA4})
    connect(field, &QLineEdit::textChanged, this,
            [this, field] { Guarded([&] { UseIPAddress(field); }); });
  connect(ServerName, &QLineEdit::textChanged, this,
          [this] { Guarded([&] { UseServerName(ServerName); }); });
  connect(ContinueButton, &QPushButton::clicked, this,
          [this] { Guarded([&] { DoContinue(ContinueButton); }); });
  connect(CfgButton, &QPushButton::clicked, this,
          [this] { Guarded([&] { ChooseFile(CfgButton); }); });
  OnKeyDown = [this](QObject *s, std::uint16_t &key, Qt::KeyboardModifiers shift) {
    RecdKeyPress(s, key, shift);
  };
  // canClose and action are references, so an answer written to them reaches the code that raised
  // the event.
  OnCloseQuery = [this](QObject *s, bool &canClose) { ShutDown(s, canClose); };
  OnClose = [this](QObject *s, TCloseAction &action) { DoWrapUp(s, action); };
  connect(AYS_Yes, &QPushButton::clicked, this, [this] { Guarded([&] { DoAbort(AYS_Yes); }); });
  connect(CloseButton, &QPushButton::clicked, this, [this] { Guarded([&] { DoClose(CloseButton); }); });
  connect(AYS_No, &QPushButton::clicked, this, [this] { Guarded([&] { DoReturn(AYS_No); }); });
  connect(YesButton, &QPushButton::clicked, this, [this] { Guarded([&] { ChooseYes(YesButton); }); });
  connect(NoButton, &QPushButton::clicked, this, [this] { Guarded([&] { ChooseNo(NoButton); }); });
}

// The pane is hidden explicitly, so showing its panel does not bring it up; whoever needs it must
// show both the panel and the pane.
TRichEditWithLinks *TMainForm::CreatePane(const QString &name, QWidget *parent,
                                          const TLinkClicked &onClick) {
  auto *pane = new TRichEditWithLinks(parent);
  pane->setObjectName(name);
  pane->FOnHyperlinkClicked = onClick;
  // Keys that reach a pane go to the window's own key handler.
  pane->OnKeyDown = [this](QObject *sender, std::uint16_t &key, Qt::KeyboardModifiers shift) {
    // OnKeyDown is looked up at each key press, not when the pane is made, so a handler bound
    // later is used and an empty one is skipped.
    if (OnKeyDown)
      OnKeyDown(sender, key, shift);
  };
  pane->hide();
  return pane;
}

// The wrapper reports through the window: every message up to level 5
// reaches the window's handler, which shows it by its level; each handler
// reads the wrapper's text at once, before a nested message replaces it.
void TMainForm::CreateRuzor() {
  Ruzor = new TRuzorWrapper(this);
  Ruzor->SetProgressReportFilter(5);
  Ruzor->ShowProgressMsg = [this](QObject *s) {
    // The cast is unchecked: it relies on the wrapper passing itself as the sender. The same
    // applies to the help handler below.
    RcdProgressMsg(static_cast<TRuzorWrapper *>(s)->ProgressMsg());
  };
  Ruzor->ShowHelpMsg = [this](QObject *s) { RcdHelpMsg(static_cast<TRuzorWrapper *>(s)->HelpMsg()); };
  Ruzor->SendConnectedMsg = [this](QObject *s) { RcdConnectedMsg(s); };
  // LogMemo must already exist here, which is why CreateComponents runs before FormCreate.
  Ruzor->SetLogMemo(LogMemo);
  Ruzor->FExistingIsNotError = true;
}

// Creates the helpers that the script statements use (Http for downloads, Ruzor for the receiver,
// Zip for archives), then the three text panes, and last the head of the log. The window is the
// parent of all three helpers.
void TMainForm::FormCreate(QObject *Sender) {
  using namespace std::placeholders;
  Http = new plat::TIEHTTP(this);
  CreateRuzor();
  Zip = new plat::TZipMaster(this);
  Memo = CreatePane(QStringLiteral("Memo"), memoPanel,
                    std::bind(&TMainForm::Memo1HyperlinkClicked, this, _1, _2, _3, _4));
  // The pane takes the panel's size of this moment. No layout ties them together, so a later
  // resize of the panel must set the pane's geometry again.
  Memo->setGeometry(memoPanel->rect());

  ProgressLabel1 = CreatePane(QStringLiteral("ProgressLabel1"), ProgressPanel,
                              std::bind(&TMainForm::ProgressLabelHyperlinkClicked, this, _1, _2, _3, _4));
  ProgressLabel1->setGeometry(ProgressPanel->rect());
  ProgressLabel1->SetAlignment(Qt::AlignHCenter);
  // WaitForChoice copies this pane's background and font colours to the script choice, so a change
  // here shows there too.
  SetColor(ProgressLabel1, palette().color(QPalette::Button));
  SetFontPoints(ProgressLabel1, 12);
  ProgressLabel1->setFrameShape(QFrame::NoFrame);

  HelpLabel = CreatePane(QStringLiteral("HelpLabel"), HelpPanel,
                         std::bind(&TMainForm::HelpLabelHyperlinkClicked, this, _1, _2, _3, _4));
  // Leaves 3 pixels free on either side: a panel 100 wide gives a pane 94 wide, from 3 to 97.
  HelpLabel->setGeometry(3, 0, HelpPanel->width() - 6, HelpPanel->height());
  HelpLabel->SetAlignment(Qt::AlignHCenter);
  SetColor(HelpLabel, palette().color(QPalette::Button));
  SetFontPoints(HelpLabel, 12);
  HelpLabel->setFrameShape(QFrame::NoFrame);

  // Removes the initial text "LogMemo" from the constructor, so that the header below becomes the
  // first line. Anything logged earlier in FormCreate would go with it.
  LogMemo->clear();
  LogMemo->hide();
  LogInstr->hide();

  LogMemo->appendPlainText(LogHeaderPrefix + Title->Caption());
  LogMemo->appendPlainText(LogTimeLinePlaceholder);
  // Set last, so the flag is not raised by a creation that an exception cut short.
  FormCreated = true;
}
