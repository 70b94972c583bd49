// The log: its lines in the log memo and the log file.
#include "QV7_0_p.h"

#include "Clock.h"
#include "FileSys.h"
#include "Paths.h"
#include "ReplacingFile.h"

#include <QLocale>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>

QString Trim(const QString &s) {
  auto isBlank = [](QChar c) { return c.unicode() <= 32; };
  qsizetype start = 0;
  qsizetype end = s.size();
  while (start < end && isBlank(s[start]))
    ++start;
  while (end > start && isBlank(s[end - 1]))
    --end;
  return s.mid(start, end - start);
}

void LogLine(int Level, const QString &Text) {
  const int tabs = (Level >= 2 && Level <= 5) ? Level - 1 : 0;
  MainForm->LogMemo->appendPlainText(QString(tabs, QLatin1Char('\t')) + Text);
}

// The user's long time format: the locale's long format without the time
// zone, which the system's long time format does not show.
QString LongTimeFormat() {
  QString format = QLocale::system().timeFormat(QLocale::LongFormat);
  QString kept;
  bool quoted = false;
  for (QChar c : format) {
    if (c == QLatin1Char('\''))
      quoted = !quoted;
    if (quoted || c != QLatin1Char('t'))
      kept += c;
  }
  return kept.trimmed();
}

namespace {

QString FinishedLine() {
  const QDateTime now = plat::Now();
  const QLocale locale = QLocale::system();
  return QStringLiteral("Finished @ ") + locale.toString(now.time(), LongTimeFormat()) +
         QStringLiteral(" on ") + locale.toString(now.date(), QLocale::ShortFormat);
}

void ReplaceSecondLine(QPlainTextEdit *log, const QString &line) {
  QTextBlock second = log->document()->findBlockByNumber(1);
  if (!second.isValid())
    return;
  QTextCursor c(second);
  c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
  c.insertText(line);
}

QByteArray LogBytes(const QPlainTextEdit *log) {
  QByteArray bytes;
  for (QTextBlock b = log->document()->begin(); b.isValid(); b = b.next())
    bytes += b.text().toUtf8() + "\r\n";
  return bytes;
}

// The title as one name in the log's folder: a title is no path, so the
// separators of the path view ("\" and "/") become "_".
QString LogName() {
  QString name = MainForm->Title->Caption();
  name.replace(QLatin1Char('\\'), QLatin1Char('_')).replace(QLatin1Char('/'), QLatin1Char('_'));
  return name + QStringLiteral("_log.txt");
}

// A folder as the log takes it: trimmed and ending in "\"; an empty one is
// the current folder, written out, so that the name after it never reads as
// a drive.
QString LogFolderPath(QString Folder) {
  if (Folder.isEmpty())
    return plat::IncludeTrailingBackslash(plat::GetCurrentDir());
  if (!Folder.endsWith(QLatin1Char('\\')))
    Folder = Trim(Folder) + QLatin1Char('\\');
  return Folder;
}

// Where the log is saved: in the folder asked for when the write guard
// lets a write there pass, else in the working folder.
struct LogPlace {
  QString File;
  QString Refused;  // the file asked for, when the guard refused it
};

LogPlace LogPlaceFor(const QString &Folder) {
  const QString asked = LogFolderPath(Folder) + LogName();
  if (IsWriteAllowedAt(plat::ExpandFileName(asked)))
    return {asked, {}};
  return {LogFolderPath(WorkDir) + LogName(), asked};
}

bool LogHolds(const QPlainTextEdit *log, const QString &line) {
  for (QTextBlock b = log->document()->begin(); b.isValid(); b = b.next())
    if (b.text() == line)
      return true;
  return false;
}

// Told once, however often the log is saved.
void NoteRefusedLogFile(const LogPlace &place) {
  const QString note = QStringLiteral("Log file cannot be saved as ") + Quoted(place.Refused) +
                       QStringLiteral(", outside the places the installer may write to on drive C:; saved as ") +
                       Quoted(place.File) + QStringLiteral(" instead");
  if (!LogHolds(MainForm->LogMemo, QStringLiteral("\t\t\t") + note))
    LogLine(4, note);
}

} // namespace

QString LogFileName(QString Folder) { return LogPlaceFor(Folder).File; }

void SaveLog(QString Folder) {
  const LogPlace place = LogPlaceFor(Folder);
  if (!place.Refused.isEmpty())
    NoteRefusedLogFile(place);
  const QString &fileName = place.File;
  ReplaceSecondLine(MainForm->LogMemo, FinishedLine());

  auto fail = [&fileName](const QString &reason) {
    return EFCreateError(QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, reason));
  };
  const QString posix = plat::ToPosix(fileName);
  if (posix.isEmpty())
    throw fail(QStringLiteral("The system cannot find the path specified"));
  // Written whole beside the old log and swapped in, so a full disk leaves
  // the last good log instead of a short one.
  plat::TReplacingFile file(posix);
  if (!file.Open() || !file.Write(LogBytes(MainForm->LogMemo)) || !file.Commit())
    throw fail(file.ErrorString());
}
