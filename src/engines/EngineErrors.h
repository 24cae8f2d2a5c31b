#pragma once

#include "base/Error.h"

#include <curl/curl.h>

namespace talvo {

// An operating-system error by its errno value (domain "POSIX").
Error posixError(int code);

// A transfer's error (domain "curl", code = the CURLcode): the detail curl wrote, or its
// own text for the code when there is none.
Error curlError(CURLcode code, const char* detail);
// What a transfer's code means for the user: no connection, a time-out, or something else.
ErrorKind curlErrorKind(CURLcode code);

}  // namespace talvo
