#pragma once

#include <QString>

namespace talvo {

// What went wrong with a file operation, for the user, from its errno: the common causes
// in the interface language, the system's own text for the rest.
QString fileErrorReason(int error);

}  // namespace talvo
