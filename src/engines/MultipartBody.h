#pragma once

#include "base/ByteChunks.h"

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
// The same form as pieces that share the WAV's own: the fields and the file part's head,
// the WAV's pieces, the closing line. Nothing of the recording is copied.
ByteChunks transcriptionForm(const ByteChunks& wav, const Config& cfg, const QString& boundary);

}  // namespace talvo
