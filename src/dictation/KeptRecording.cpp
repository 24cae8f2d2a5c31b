#include "dictation/KeptRecording.h"

#include "base/AppLog.h"
#include "base/FileErrorReason.h"
#include "base/Language.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>

#include <cerrno>

namespace talvo {

namespace {

// Empty when the whole recording is in the file; otherwise why not. Unbuffered, so a
// full disk fails the write itself rather than a final flush that commit() does not
// always report; the size on disk is checked all the same.
// Writes the pieces one after the other; true when every byte went out.
bool writePieces(QIODevice& file, const ByteChunks& wav) {
    for (const QByteArray& part : wav.parts)
        if (file.write(part) != part.size()) return false;
    return true;
}

QString writeWhole(const QString& path, const ByteChunks& wav) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return fileErrorReason(errno);
    if (!writePieces(file, wav)) {
        const int error = errno;
        file.cancelWriting();
        return fileErrorReason(error);
    }
    if (!file.commit()) return fileErrorReason(errno);
    if (QFileInfo(path).size() != wav.size()) {
        QFile::remove(path);
        return fileErrorReason(EIO);
    }
    return {};
}

}  // namespace

QString recordingRuntimeFolder() {
    QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && QDir(runtime).exists()) return runtime;
    return QDir::tempPath();
}

KeptRecording keepRecording(const ByteChunks& wav, const QString& lastRecording, const QString& runtimeFolder) {
    KeptRecording kept;
    kept.failure = writeWhole(lastRecording, wav);
    if (kept.failure.isEmpty()) {
        kept.path = lastRecording;
        return kept;
    }
    appLog(QStringLiteral("laatste-opname.wav niet te schrijven: ") + kept.failure);
    // What is there is an older recording: nothing may take it for this one.
    QFile::remove(lastRecording);

    QTemporaryFile copy(runtimeFolder + QStringLiteral("/talvo-opname-XXXXXX.wav"));  // created 0600
    copy.setAutoRemove(false);
    if (!copy.open() || !writePieces(copy, wav) || !copy.flush() || copy.size() != wav.size()) {
        appLog(QStringLiteral("Ook geen tijdelijke kopie van de opname: ") + copy.errorString());
        if (!copy.fileName().isEmpty()) QFile::remove(copy.fileName());
        return kept;
    }
    copy.close();
    kept.path = copy.fileName();
    kept.temporary = std::shared_ptr<const QString>(new QString(kept.path), [](const QString* name) {
        QFile::remove(*name);
        delete name;
    });
    return kept;
}

}  // namespace talvo
