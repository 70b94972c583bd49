// Links in the text panes: the link rule, a text file shown in the text
// pane, and the handlers that open a clicked link.
#include "QV7_0_p.h"

#include "FileSys.h"
#include "Paths.h"
#include "Shell.h"

#include <QFile>
#include <QStringDecoder>

#include <algorithm>

namespace {
constexpr int kMaxLinkLength = 100;
constexpr char kCtrlZ = 0x1A;
} // namespace

const QString Acknowledgements = QStringLiteral(
    "Acknowledgements: this installer is built on Qt (https://www.qt.io), libcurl "
    "(https://curl.se), libzip (https://libzip.org), libjpeg-turbo (https://libjpeg-turbo.org) "
    "and libsodium (https://libsodium.org). Our thanks go to their authors and contributors.");

LinkRanges FindLinkRanges(const QString &T, const QString &Prefix, int ScanStart) {
  LinkRanges links;
  qsizetype start = T.indexOf(Prefix);
  while (start >= 0) {
    // The blank is looked for from the link's ScanStart-th character on.
    qsizetype end = T.indexOf(QLatin1Char(' '), start + ScanStart - 1);
    if (end < 0)
      end = T.size();
    end = std::min<qsizetype>(end, start + kMaxLinkLength);
    links.emplace_back(static_cast<int>(start), static_cast<int>(end));
    start = T.indexOf(Prefix, start + 1);
  }
  return links;
}

void MarkLinks(TRichEditWithLinks *Pane, const QString &T, int Offset, const QString &Prefix,
               int ScanStart) {
  for (const auto &[start, end] : FindLinkRanges(T, Prefix, ScanStart)) {
    Pane->SetSel(Offset + start, end - start);
    Pane->SetSelLink(true);
  }
}

void ResetSelection(TRichEditWithLinks *Pane) {
  Pane->SetSel(0, 0);
  Pane->SetSelLink(false);
}

namespace {

// Text as UTF-8 where it is valid, else in the single-byte form that
// package texts written on Windows carry.
QString DecodeText(const QByteArray &bytes) {
  QStringDecoder utf8(QStringDecoder::Utf8);
  QString text = utf8(bytes);
  if (!utf8.hasError())
    return text;
  return QString::fromLatin1(bytes);
}

// The lines of a text file: each ends at a line feed, with or without a
// carriage return before it; a Ctrl-Z ends the file. False when the file
// could not be opened or read; the lines read so far are kept.
bool ReadTextLines(const QString &fileName, QStringList &lines) {
  QFile file(plat::ToPosix(fileName));
  if (!file.open(QIODevice::ReadOnly))
    return false;
  QByteArray bytes = file.readAll();
  const bool ok = file.error() == QFileDevice::NoError;
  const qsizetype eof = bytes.indexOf(kCtrlZ);
  if (eof >= 0)
    bytes.truncate(eof);
  qsizetype pos = 0;
  while (pos < bytes.size()) {
    qsizetype lf = bytes.indexOf('\n', pos);
    if (lf < 0)
      lf = bytes.size();
    QByteArray line = bytes.mid(pos, lf - pos);
    if (line.endsWith('\r'))
      line.chop(1);
    lines << DecodeText(line);
    pos = lf + 1;
  }
  return ok;
}

} // namespace

void ShowTextFile(const QString &FileName) {
  if (!plat::FileExists(FileName)) {
    ReportMsg(2, QStringLiteral("Unable to to find text file: ") + FileName);
    return;
  }
  TMainForm *f = MainForm;
  f->ArrangeControls();
  f->ProgressPanel->hide();
  f->Memo->Clear();

  QStringList lines;
  const bool ok = ReadTextLines(FileName, lines);
  QString T;  // the scanned text, position for position as in the pane
  for (const QString &line : lines) {
    f->Memo->AddLine(line);
    T += line + QStringLiteral("\r\n");
  }
  if (!ok)
    ReportMsg(4, QStringLiteral("IO failure reading ") + FileName);
  ReportMsg(4, QStringLiteral("Displaying text file: ") + FileName);

  f->Memo->AddLine(QStringLiteral("\n\r\n\r\n\r"));
  f->Memo->AddLine(Acknowledgements);
  f->memoPanel->show();
  f->Memo->show();
  f->Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

  MarkLinks(f->Memo, T, 0, QStringLiteral("http"), 2);
  MarkLinks(f->Memo, T, 0, QStringLiteral("mailto:"), 10);
  ResetSelection(f->Memo);
}

namespace {
void OpenLink(const QString &link) {
  plat::ShellExecute(0, QStringLiteral("open"), link, QString(), QString(), 0);
}
} // namespace

void TMainForm::Memo1HyperlinkClicked(QObject *Sender, int cpMin, int cpMax, const QString &lpstrText) {
  OpenLink(lpstrText);
}

void TMainForm::ProgressLabelHyperlinkClicked(QObject *Sender, int cpMin, int cpMax,
                                              const QString &lpstrText) {
  OpenLink(lpstrText);
}

void TMainForm::HelpLabelHyperlinkClicked(QObject *Sender, int cpMin, int cpMax,
                                          const QString &lpstrText) {
  OpenLink(lpstrText);
}
