// A fixture for the script machinery: the real main window (offscreen), a
// fresh run state, a temporary working folder made current, and the fast
// clock, so message holds cost milliseconds.
#pragma once

#include "QV7_0_p.h"

#include "QtPrinters.h"

#include <QStringList>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

class ScriptTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  // Writes `bytes` as the file `name` of the working folder.
  void WriteScript(const QString &name, const QByteArray &bytes);

  // The log lines written since the window was created, or since the last
  // ClearLog, which keeps only the log's two header lines.
  QStringList Logged() const;
  void ClearLog();
  // The logged lines that begin with `prefix` (after their tabs).
  QStringList LoggedStarting(const QString &prefix) const;

  // Stores `lines` as the script's lines, prepares them and, when the
  // preparation answers True, runs them; answers the preparation's result.
  bool Run(const QStringList &lines);

  // The slots 1 to LineCount as "text|line number" rows.
  static QStringList Table();

  QTemporaryDir Dir;
  std::unique_ptr<TMainForm> Form;

private:
  QString FSavedDir;
};

