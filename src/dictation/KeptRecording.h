#pragma once

#include "base/ByteChunks.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace talvo {

// Where a dictation's recording is for the local engine once it has been written.
struct KeptRecording {
    // The file to read it from; empty when it could not be written anywhere.
    QString path;
    // Why laatste-opname.wav could not be written, in the interface language; empty
    // when it was.
    QString failure;
    // Held while the recording is a temporary copy: the copy goes with the last holder.
    std::shared_ptr<const QString> temporary;
};

// Writes the recording as `lastRecording`, checking what reached the disk. When that
// fails, no older recording is left under that name, and the recording goes to a
// temporary file (owner-only) in `runtimeFolder` instead, removed after use.
KeptRecording keepRecording(const ByteChunks& wav, const QString& lastRecording, const QString& runtimeFolder);

// $XDG_RUNTIME_DIR when set to an existing folder, else the system's temporary folder.
QString recordingRuntimeFolder();

}  // namespace talvo
