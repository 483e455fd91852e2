/*
 * Writes each frame as a counter-named file in the folder, or in the default folder when the
 * folder is empty. The counter advances after every attempt, so a failed frame leaves a gap and is
 * not overwritten.
 */
#include "frame_recorder.h"

#include <QDir>

FrameRecorder::FrameRecorder() = default;

QString FrameRecorder::defaultFolder() {
    return QStringLiteral("frames");
}

QString FrameRecorder::frameName(int counter) {
    if (counter >= 0 && counter < 1000000)
        return QStringLiteral("%1.png").arg(counter, 7, 10, QLatin1Char('0'));
    return QStringLiteral("%1.png").arg(counter);
}

bool FrameRecorder::saveFrame(QImage image) {
    // An empty folder would put the frames into the file-system root.
    const QString dir = folder.isEmpty() ? defaultFolder() : folder;
    QDir().mkpath(dir);
    const bool saved = image.save(dir + QLatin1Char('/') + frameName(counter));
    ++counter;
    return saved;
}
