// The application's exception handler and message box.
#include "ErrorHandler.h"

#include "WinTypes.h"

#include <QApplication>
#include <QMessageBox>

namespace plat {
namespace {

MessageBoxSink &Sink() {
  // Built on first use, so a sink can be set even during static initialisation.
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
  // QMessageBox needs a QApplication; without one the text is logged, with "%s" keeping percent
  // signs in it literal.
  if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
    qWarning("%s", qPrintable(text));
    return;
  }
  QMessageBox box(QMessageBox::Information, QCoreApplication::applicationName(), text, QMessageBox::Ok);
  box.exec();
}

QString ExceptionText(const std::exception &e) {
  // Message is already a QString, so one of ours skips the local-encoding conversion that what()
  // needs.
  if (const auto *ex = dynamic_cast<const Exception *>(&e))
    return ex->Message;
  return QString::fromLocal8Bit(e.what());
}

void HandleException(const std::exception &e) { ShowMessageBox(ExceptionText(e)); }

} // namespace plat
