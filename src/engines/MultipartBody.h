#pragma once

#include <QByteArray>
#include <QString>

namespace talvo {

struct Config;

// "Talvo-" followed by a fresh random UUID in upper-case canonical form.
QString newMultipartBoundary();

// The form of one transcription request: the fields model, language, response_format and
// (when the vocabulary is not empty) prompt, then the file part holding the WAV bytes.
// Built by hand because the services' clients expect exactly this layout.
QByteArray transcriptionFormBody(const QByteArray& wav, const Config& cfg, const QString& boundary);

}  // namespace talvo
