#pragma once

#include <QString>

namespace talvo {

// The interface language: "en" gives English texts, anything else Dutch. The settings
// object sets it whenever the stored choice changes; everything else only reads it.
QString interfaceLanguage();
void setInterfaceLanguage(const QString& code);

// The desktop's language as its environment gives it (LC_ALL, else LC_MESSAGES, else
// LANG): the lower-case language code ("nl" of "nl_BE.UTF-8"), empty for C and POSIX.
QString systemLanguageCode();

// The interface language a new config.json starts with: Dutch on a Dutch desktop,
// English otherwise.
QString interfaceLanguageFor(const QString& systemLanguage);

// The Dutch or the English text, by the interface language at the moment of the call.
QString t(const QString& nl, const QString& en);

}  // namespace talvo
