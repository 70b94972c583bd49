// The script fixture.
#include "ScriptFixture.h"

#include "Clock.h"
#include "FileSys.h"
#include "IoResult.h"
#include "Paths.h"
#include "TestSupport.h"

#include <QPlainTextEdit>

// Makes the temporary folder current and resets the globals before the window is created, then
// starts the session. Tests write a script there, or hand lines to Run, and read the outcome from
// the table and the window's log. TearDown undoes these steps in reverse.
void ScriptTest::SetUp() {
  ASSERT_TRUE(Dir.isValid());
  plat::SetClockSpeed(1000);
  FSavedDir = plat::GetCurrentDir();
  ASSERT_TRUE(plat::SetCurrentDir(plat::ToWindows(Dir.path())));
  ResetRunState();
  plat::IOResult();
  Form = std::make_unique<TMainForm>();
  InitSession();
}

void ScriptTest::TearDown() {
  Form.reset();
  // Leaves the temporary folder before Dir removes it.
  plat::SetCurrentDir(FSavedDir);
  plat::SetClockSpeed(1);
}

void ScriptTest::WriteScript(const QString &name, const QByteArray &bytes) {
  testsupport::WriteFile(Dir.filePath(name), bytes);
}

QStringList ScriptTest::Logged() const {
  QStringList lines = Form->LogMemo->toPlainText().split(QLatin1Char('\n'));
  return lines.mid(2);
}

void ScriptTest::ClearLog() {
  const QStringList header = Form->LogMemo->toPlainText().split(QLatin1Char('\n')).mid(0, 2);
  Form->LogMemo->setPlainText(header.join(QLatin1Char('\n')));
}

QStringList ScriptTest::LoggedStarting(const QString &prefix) const {
  QStringList found;
  for (const QString &line : Logged()) {
    if (Trim(line).startsWith(prefix))
      found << line;
  }
  return found;
}

bool ScriptTest::Run(const QStringList &lines) {
  ScriptLines.fill(QString());
  // Slots count from 1, so lines[0] goes to slot 1 and the numbers match LineCount.
  for (int i = 0; i < lines.size(); ++i)
    ScriptLines[i + 1] = lines[i];
  LineCount = static_cast<int>(lines.size());
  // A failed preparation leaves the statements unrun, and the caller learns it from the answer.
  if (!Preprocess())
    return false;
  Form->DoActions();
  return true;
}

QStringList ScriptTest::Table() {
  QStringList rows;
  for (int k = 1; k <= LineCount; ++k)
    rows << Statements[k] + QLatin1Char('|') + QString::number(StatementLineNos[k]);
  return rows;
}
