// Texts for the FTP client's error numbers.
#include "FtpErrors.h"

namespace plat {

// Maps an error number of the FTP client to one fixed English sentence. It keeps no state and
// changes nothing, so it can be called at any moment, also with numbers that did not come from the
// client.
QString FtpErrorText(DWORD code) {
  switch (code) {
  case ERROR_FILE_NOT_FOUND:
    return QStringLiteral("The local file was not found.");
  case ERROR_PATH_NOT_FOUND:
    return QStringLiteral("The local folder was not found.");
  case ERROR_NOT_ENOUGH_MEMORY:
    // Shares its number with plain memory exhaustion, so the text has to name both causes.
    return QStringLiteral("The server's answer was too large to hold, or memory ran out.");
  case ERROR_NO_MORE_FILES:
    return QStringLiteral("No more matching files were found.");
  case ERROR_WRITE_FAULT:
    return QStringLiteral("The local file could not be written.");
  case ERROR_READ_FAULT:
    return QStringLiteral("The local file could not be read.");
  case ERROR_INVALID_PARAMETER:
    // Line breaks matter because FTP commands end at one.
    return QStringLiteral("A name, password or path contains a line break.");
  case ERROR_INTERNET_TIMEOUT:
    return QStringLiteral("The server did not answer in time.");
  case ERROR_INTERNET_EXTENDED_ERROR:
    return QStringLiteral("The server refused the request.");
  case ERROR_INTERNET_NAME_NOT_RESOLVED:
    return QStringLiteral("The server name could not be found.");
  case ERROR_INTERNET_INCORRECT_PASSWORD:
    return QStringLiteral("The server did not accept the user name or password.");
  case ERROR_INTERNET_LOGIN_FAILURE:
    return QStringLiteral("The server did not allow the log-on.");
  case ERROR_INTERNET_CANNOT_CONNECT:
    return QStringLiteral("No connection could be made to the server.");
  case ERROR_INTERNET_CONNECTION_ABORTED:
    return QStringLiteral("There is no connection to the server.");
  case ERROR_INTERNET_CONNECTION_RESET:
    return QStringLiteral("The connection to the server was lost.");
  default:
    // 0, which stands for success, ends here too, so a caller that shows the text must be ready
    // for an empty string.
    return {};
  }
}

} // namespace plat
