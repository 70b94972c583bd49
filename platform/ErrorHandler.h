// The application-wide exception handler and the plain message box.
#pragma once

#include <QString>

#include <exception>
#include <functional>

namespace plat {

// The exception's own text: the message of one of ours, else what() read
// in the local encoding.
QString ExceptionText(const std::exception &e);

// Shows the exception's text in a message box (the class library's
// Application.HandleException). Used for exceptions that leave an event or
// message handler.
void HandleException(const std::exception &e);

// Shows `text` in a modal message box with an OK button.
void ShowMessageBox(const QString &text);

// Tests and the demo's stand-in user take message boxes instead of showing
// them: while a sink is set, every text goes to it and nothing is shown. An
// empty function restores the box.
using MessageBoxSink = std::function<void(const QString &)>;
void SetMessageBoxSink(MessageBoxSink sink);

} // namespace plat
