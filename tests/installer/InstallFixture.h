// Whole installations in-process: the real window offscreen, a package
// folder named by "/TestDir=", a program folder of its own for the settings
// file and the log, the fast clock, and a user who clicks what the run
// waits for (Start, Continue, Yes or No) as a user would.
#pragma once

#include "QV7_0_p.h"

#include "QtPrinters.h"

#include <QPushButton>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>

class InstallTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  // The package: its script, its other files (POSIX paths inside it).
  void WriteScript(const QByteArray &text, const QString &name = QStringLiteral("Installer.cfg"));
  void WritePackageFile(const QString &relative, const QByteArray &bytes);
  void AddSplash();  // the example package's splash picture
  QString PackageDir() const { return FPackage; }       // POSIX, no trailing "/"
  QString PackageWinDir() const;                        // Windows form, trailing "\"
  void SetArguments(const QStringList &args);           // after the program itself

  // Creates and shows the window, which runs the installation at its first
  // activation; answers once the run has wrapped up (or the time is over).
  bool RunInstallation(double realSeconds = 20);

  // The user. Questions are answered from `Answers` in turn (Yes when it
  // runs out); `BeforeContinue` runs each time the settings screen waits.
  std::deque<bool> Answers;
  std::function<void()> BeforeContinue;
  // What the user puts on the settings screen for the test FTP server at
  // `port` on 127.0.0.1 (for BeforeContinue).
  void EnterFtpSettings(int port);
  // Runs once, from within the run's waits, as soon as `when` holds.
  void At(std::function<bool()> when, std::function<void()> action);
  int SettingsScreens = 0;  // times the settings screen waited for Continue
  int StartClicks = 0;

  // The saved log file's lines (CR LF lines, the log as last saved).
  QStringList LogFile() const;
  bool LogHas(const QString &line) const;  // a line, tabs aside
  // The result text shown at the end (the text pane's first line).
  QString ResultText() const;

  std::unique_ptr<TMainForm> Form;
  QList<int> ExitCodes;  // process ends the run asked for
  QStringList Boxes;     // message boxes shown

private:
  void Play();
  struct Pending {
    std::function<bool()> When;
    std::function<void()> Action;
  };
  std::vector<Pending> FPending;
  QTemporaryDir FRoot;
  QString FPackage;
  QString FProgram;
  QString FSavedDir;
  QStringList FArgs;
  QTimer *FUser = nullptr;
};
