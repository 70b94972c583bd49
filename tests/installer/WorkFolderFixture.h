// A fresh main window (WindowFixture.h) and a fresh working folder for
// each test: WorkDir names it and it is the current folder; both are put
// back afterwards.
#pragma once

#include "WindowFixture.h"

#include "FileSys.h"
#include "Paths.h"
#include "QtPrinters.h"
#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

class WorkFolderTest : public WindowTest {
protected:
  void SetUp() override {
    WindowTest::SetUp();
    ASSERT_TRUE(Work.isValid());
    SavedDir = plat::GetCurrentDir();
    SavedWorkDir = WorkDir;
    WorkDir = plat::ToWindows(Work.path()) + QLatin1Char('\\');
    ASSERT_TRUE(plat::SetCurrentDir(WorkDir));
  }
  void TearDown() override {
    plat::SetCurrentDir(SavedDir);
    WorkDir = SavedWorkDir;
    WindowTest::TearDown();
  }

  // Paths inside the working folder, `rel` with "/" separators.
  QString Posix(const QString &rel) const { return Work.filePath(rel); }
  void MakeFile(const QString &rel, const QByteArray &bytes = "x") { testsupport::WriteFile(Posix(rel), bytes); }
  void MakeFolder(const QString &rel) { QDir().mkpath(Posix(rel)); }
  // Whether the entry exists as itself (a link counts, also a dangling one).
  bool Exists(const QString &rel) const { return QFileInfo(Posix(rel)).exists() || QFileInfo(Posix(rel)).isSymLink(); }

  QTemporaryDir Work;
  QString SavedDir;
  QString SavedWorkDir;
};
