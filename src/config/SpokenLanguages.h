#pragma once

#include <QString>
#include <QStringList>

namespace talvo {

// The language spoken in the recordings (config.json's `language`): "auto" lets the
// engines detect it; otherwise an ISO 639-1 code.
inline const QString kAutoLanguage = QStringLiteral("auto");

// The codes the Settings window offers after "auto", in order.
const QStringList& spokenLanguageCodes();

// How the menu and Settings name a spoken language: "auto" in the interface language, a
// listed language by its own name, anything else by its code.
QString spokenLanguageName(const QString& code);

// The spoken language of a new config.json for a system language code ("nl", "de", ""):
// that language when it is offered, else "auto".
QString spokenLanguageFor(const QString& systemLanguage);

}  // namespace talvo
