// The application's exception handler and message box.
#include "ErrorHandler.h"

#include "WinTypes.h"

#include <QApplication>
#include <QMessageBox>

namespace plat {
namespace {

MessageBoxSink &Sink() {
  static MessageBoxSink sink;
  return sink;
}

} // namespace

void SetMessageBoxSink(MessageBoxSink sink) { Sink() = std::move(sink); }

void ShowMessageBox(const QString &text) {
  if (Sink()) {
    Sink()(text);
    return;
  }
  if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
    qWarning("%s", qPrintable(text));
    return;
  }
  QMessageBox box(QMessageBox::Information, QCoreApplication::applicationName(), text, QMessageBox::Ok);
  box.exec();
}

void HandleException(const std::exception &e) {
  if (const auto *ex = dynamic_cast<const Exception *>(&e)) {
    ShowMessageBox(ex->Message);
    return;
  }
  ShowMessageBox(QString::fromLocal8Bit(e.what()));
}

} // namespace plat
