// A fresh main window for each test, shown offscreen at 700 x 465 without a
// run, with the message state as the run's start leaves it and the program
// clock fast.
#pragma once

#include "QV7_0.h"

#include "QtPrinters.h"

#include "Clock.h"
#include "EventLoop.h"
#include "Timer.h"

#include <QPlainTextEdit>
#include <QTextBlock>

#include <gtest/gtest.h>

#include <memory>

class WindowTest : public ::testing::Test {
protected:
  static constexpr double kClockSpeed = 20;

  void SetUp() override {
    plat::SetClockSpeed(kClockSpeed);
    // The window's first activation finds a run already begun, so these
    // tests see the window without an installation going on.
    InstallStarted = true;
    form = std::make_unique<TMainForm>();
    form->show();
    plat::ProcessMessages();
    form->SetWidth(700);
    form->SetHeight(465);
    form->ShowMessageTimer->SetEnabled(false);
    MsgTime = 2.0;
    MsgTimeDone = true;
    DisplayProgress = false;
    LastMainMsg.clear();
    PrevProgressText.clear();
    ProgressTotal = 0;
  }

  void TearDown() override {
    form.reset();
    plat::SetClockSpeed(1);
  }

  // The log's lines, as the log memo holds them.
  QStringList LogLines() const {
    QStringList lines;
    for (QTextBlock b = form->LogMemo->document()->begin(); b.isValid(); b = b.next())
      lines << b.text();
    return lines;
  }

  std::unique_ptr<TMainForm> form;
};
