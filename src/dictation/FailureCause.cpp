#include "dictation/FailureCause.h"

#include "base/Language.h"

namespace talvo {

FailureCause failureCause(const Error& error, const QString& provider) {
    const QString code = QString::number(error.code);
    switch (error.kind) {
        case ErrorKind::HttpStatus:
            if (error.code == 401 || error.code == 403) {
                return {t(provider + QStringLiteral(" weigerde de API-sleutel (") + code +
                              QStringLiteral(") - controleer hem in Instellingen"),
                          provider + QStringLiteral(" refused the API key (") + code +
                              QStringLiteral(") - check it in Settings")),
                        true};
            }
            if (error.code == 429) {
                return {t(provider + QStringLiteral(": limiet of tegoed bereikt (429) - probeer het later opnieuw of "
                                                    "controleer je tegoed"),
                          provider + QStringLiteral(": rate limit or quota reached (429) - try again later or check "
                                                    "your credit")),
                        true};
            }
            if (error.code >= 500 && error.code <= 599) {
                return {t(provider + QStringLiteral(" had een storing (") + code + QLatin1Char(')'),
                          provider + QStringLiteral(" had a server error (") + code + QLatin1Char(')')),
                        false};
            }
            return {t(provider + QStringLiteral(" wees het verzoek af (") + code + QLatin1Char(')'),
                      provider + QStringLiteral(" rejected the request (") + code + QLatin1Char(')')),
                    false};
        case ErrorKind::TimedOut:
            return {t(provider + QStringLiteral(" antwoordde niet op tijd"),
                      provider + QStringLiteral(" did not answer in time")),
                    false};
        case ErrorKind::NoConnection:
            return {t(QStringLiteral("Geen verbinding met ") + provider + QStringLiteral(" - controleer je netwerk"),
                      QStringLiteral("No connection to ") + provider + QStringLiteral(" - check your network")),
                    true};
        case ErrorKind::WhisperMissing:
            return {t(QStringLiteral("Lokale Whisper niet beschikbaar: whisper-cli is niet geïnstalleerd"),
                      QStringLiteral("Local Whisper unavailable: whisper-cli is not installed")),
                    true};
        case ErrorKind::ModelMissing:
            return {t(QStringLiteral("Lokale Whisper niet beschikbaar: het offline model is niet gedownload"),
                      QStringLiteral("Local Whisper unavailable: the offline model has not been downloaded")),
                    true};
        case ErrorKind::WhisperFailed:
            return {t(QStringLiteral("Lokale Whisper mislukt (whisper-cli, code ") + code + QLatin1Char(')'),
                      QStringLiteral("Local Whisper failed (whisper-cli, code ") + code + QLatin1Char(')')),
                    false};
        case ErrorKind::TooLarge:
            if (provider.isEmpty()) {
                return {t(QStringLiteral("Lokale Whisper mislukt: uitvoer te groot"),
                          QStringLiteral("Local Whisper failed: output too large")),
                        false};
            }
            return {t(provider + QStringLiteral(": antwoord te groot"), provider + QStringLiteral(": reply too large")),
                    false};
        case ErrorKind::Other: break;
    }
    return {t(QStringLiteral("Mislukt: "), QStringLiteral("Failed: ")) + error.localizedDescription, false};
}

QString fallbackStatusLine(const Error& cloudError, const QString& provider) {
    if (cloudError.kind == ErrorKind::NoConnection) {
        return provider + t(QStringLiteral(" niet bereikbaar - lokale Whisper als reserve…"),
                            QStringLiteral(" unreachable - falling back to local Whisper…"));
    }
    return failureCause(cloudError, provider).text +
           t(QStringLiteral(" - lokale Whisper als reserve…"), QStringLiteral(" - falling back to local Whisper…"));
}

QString failureNotice(const FailureCause& shown, const std::optional<FailureCause>& alsoLocal) {
    QString text = QStringLiteral("⚠️ ") + shown.text;
    if (alsoLocal) text += QLatin1Char('\n') + t(QStringLiteral("Ook: "), QStringLiteral("Also: ")) + alsoLocal->text;
    return text;
}

}  // namespace talvo
