#pragma once

#include <QString>

namespace talvo {

// The interface language: "en" gives English texts, anything else Dutch. The settings
// object sets it whenever the stored choice changes; everything else only reads it.
QString interfaceLanguage();
void setInterfaceLanguage(const QString& code);

// The Dutch or the English text, by the interface language at the moment of the call.
QString t(const QString& nl, const QString& en);

}  // namespace talvo
