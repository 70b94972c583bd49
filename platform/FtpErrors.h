// The error numbers of the FTP client: the Windows and WinInet numbers the
// receiver code describes to the user, with texts of our own (the stand-in
// for wininet.dll's message table).
#pragma once

#include "WinTypes.h"

#include <QString>

namespace plat {

constexpr DWORD ERROR_FILE_NOT_FOUND = 2;             // a local file to upload is missing
constexpr DWORD ERROR_PATH_NOT_FOUND = 3;             // a local path on an unmapped drive
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;          // an answer beyond what is held, or no memory
constexpr DWORD ERROR_NO_MORE_FILES = 18;             // a search found nothing (more)
constexpr DWORD ERROR_WRITE_FAULT = 29;               // a local file could not be written
constexpr DWORD ERROR_READ_FAULT = 30;                // a local file could not be read
constexpr DWORD ERROR_INVALID_PARAMETER = 87;         // a line break in a name, password or path
constexpr DWORD ERROR_INTERNET_TIMEOUT = 12002;
constexpr DWORD ERROR_INTERNET_EXTENDED_ERROR = 12003;  // the server refused the request
constexpr DWORD ERROR_INTERNET_NAME_NOT_RESOLVED = 12007;
constexpr DWORD ERROR_INTERNET_INCORRECT_PASSWORD = 12014;
constexpr DWORD ERROR_INTERNET_LOGIN_FAILURE = 12015;
constexpr DWORD ERROR_INTERNET_CANNOT_CONNECT = 12029;  // nobody listens, or the server refuses us
constexpr DWORD ERROR_INTERNET_CONNECTION_ABORTED = 12030;  // no log-on, or logged off
constexpr DWORD ERROR_INTERNET_CONNECTION_RESET = 12031;    // the connection was lost

// The text for one of the numbers above, without a final line break; empty
// for any other number.
QString FtpErrorText(DWORD code);

} // namespace plat
