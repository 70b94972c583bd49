// The class library's conversion error: raised when a date or time made
// from its parts names no real date or time.
#pragma once

#include "WinTypes.h"

namespace plat {

class EConvertError : public Exception {
public:
  using Exception::Exception;
};

} // namespace plat
