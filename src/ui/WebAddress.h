#pragma once

#include <QString>

namespace talvo {

class UrlOpener;

// Hands a web address to the desktop; an address that is not valid or has no scheme is
// not opened at all, as the desktop would guess at what it means.
void openWebAddress(UrlOpener& opener, const QString& address);

}  // namespace talvo
