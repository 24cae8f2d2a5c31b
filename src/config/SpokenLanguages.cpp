#include "config/SpokenLanguages.h"

#include "base/Language.h"

#include <utility>
#include <vector>

namespace talvo {
namespace {

const std::vector<std::pair<QString, QString>>& table() {
    static const std::vector<std::pair<QString, QString>> languages{
        {QStringLiteral("nl"), QStringLiteral("Nederlands")}, {QStringLiteral("en"), QStringLiteral("English")},
        {QStringLiteral("de"), QStringLiteral("Deutsch")},    {QStringLiteral("fr"), QStringLiteral("Français")},
        {QStringLiteral("es"), QStringLiteral("Español")},    {QStringLiteral("it"), QStringLiteral("Italiano")},
        {QStringLiteral("pt"), QStringLiteral("Português")},  {QStringLiteral("pl"), QStringLiteral("Polski")},
        {QStringLiteral("sv"), QStringLiteral("Svenska")},    {QStringLiteral("da"), QStringLiteral("Dansk")},
        {QStringLiteral("no"), QStringLiteral("Norsk")},      {QStringLiteral("fi"), QStringLiteral("Suomi")},
        {QStringLiteral("tr"), QStringLiteral("Türkçe")},     {QStringLiteral("ru"), QStringLiteral("Русский")},
        {QStringLiteral("uk"), QStringLiteral("Українська")}, {QStringLiteral("ja"), QStringLiteral("日本語")},
        {QStringLiteral("zh"), QStringLiteral("中文")},       {QStringLiteral("ko"), QStringLiteral("한국어")},
    };
    return languages;
}

}  // namespace

const QStringList& spokenLanguageCodes() {
    static const QStringList codes = [] {
        QStringList list;
        for (const auto& [code, name] : table()) list << code;
        return list;
    }();
    return codes;
}

QString spokenLanguageName(const QString& code) {
    if (code == kAutoLanguage) return t(QStringLiteral("Automatisch"), QStringLiteral("Automatic"));
    for (const auto& [listed, name] : table()) {
        if (listed == code) return name;
    }
    return code;
}

QString spokenLanguageFor(const QString& systemLanguage) {
    return spokenLanguageCodes().contains(systemLanguage) ? systemLanguage : kAutoLanguage;
}

}  // namespace talvo
