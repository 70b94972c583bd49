// The log: its lines in the log memo and the log file.
#include "QV7_0_p.h"

#include "Clock.h"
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

} // namespace

QString LogFileName(QString Folder) {
  if (!Folder.isEmpty() && !Folder.endsWith(QLatin1Char('\\')))
    Folder = Trim(Folder) + QLatin1Char('\\');
  return Folder + MainForm->Title->Caption() + QStringLiteral("_log.txt");
}

void SaveLog(QString Folder) {
  const QString fileName = LogFileName(Folder);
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
