/*
 * Keeps the state of one frame recording around a FrameRecorder that holds the folder and the
 * frame counter. start points the recorder at the folder and raises its counter past the frames
 * already there. save hands each image to the recorder and counts the saved and failed frames.
 * restart deletes the numbers from the first frame up to the counter and rewinds the counter, and
 * stop only clears the flags.
 */
#include "frame_recording.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <algorithm>

#include "frame_recorder.h"
#include "message_sink.h"

int FrameRecording::nextFrameNumber(const QString& folder) {
    // Only names of seven to nine digits followed by ".png" count: 0000041.png and 0000007.png
    // give 42, while frame.png or 12.png are ignored.
    static const QRegularExpression pattern(QStringLiteral("^(\\d{7,9})\\.png$"));
    int next = 0;
    const QDir dir(folder);
    if (!dir.exists()) return 0;
    for (const QString& name : dir.entryList({QStringLiteral("*.png")}, QDir::Files)) {
        const QRegularExpressionMatch m = pattern.match(name);
        if (m.hasMatch()) next = std::max(next, m.captured(1).toInt() + 1);
    }
    return next;
}

void FrameRecording::start(FrameRecorder& recorder, const QString& folder) {
    _folder = folder.isEmpty() ? FrameRecorder::defaultFolder() : folder;
    recorder.folder = _folder;
    QDir().mkpath(_folder);  // a failure shows with the first frame
    // Taking the larger value keeps numbering forward whether the recorder's counter or the
    // folder's files are ahead.
    recorder.counter = std::max(recorder.counter, nextFrameNumber(_folder));
    _first = recorder.counter;
    _saved = 0;
    _failed = 0;
    _flight = false;
    _on = true;
}

int FrameRecording::restart(FrameRecorder& recorder) {
    if (!_on) return 0;
    int removed = 0;
    const QDir dir(_folder);
    for (int n = _first; n < recorder.counter; ++n)
        if (QFile::remove(dir.filePath(FrameRecorder::frameName(n)))) ++removed;
    recorder.counter = _first;
    _saved = 0;
    _failed = 0;
    return removed;
}

void FrameRecording::stop() {
    _on = false;
    _flight = false;
}

bool FrameRecording::save(FrameRecorder& recorder, const QImage& image) {
    if (!_on) return false;
    const int number = recorder.counter;
    if (recorder.saveFrame(image)) {
        ++_saved;
        return true;
    }
    // The warning is posted only when the failure count goes from 0 to 1; later failures only
    // raise the count.
    if (_failed++ == 0)
        postMessage(MessageLevel::Warning, QStringLiteral("record frames"),
                    QStringLiteral("The frame %1 cannot be saved in the folder %2. Frames that cannot be saved "
                                   "are skipped while the recording goes on; this is said only once.")
                        .arg(FrameRecorder::frameName(number), QDir::toNativeSeparators(QDir(_folder).absolutePath())));
    return false;
}

QString FrameRecording::overlayLine() const {
    if (!_on) return QString();
    QString line = QStringLiteral("recording \u2192 %1 (%2 frames)").arg(QDir::toNativeSeparators(_folder)).arg(_saved);
    // chop(1) drops the closing parenthesis so the failures go inside it: "(12 frames, 3 not
    // saved)".
    if (_failed > 0) line.chop(1), line += QStringLiteral(", %1 not saved)").arg(_failed);
    return line;
}

QString FrameRecording::flightFrames(const FrameRecorder& recorder) const {
    return QStringLiteral("frames %1 to %2 in %3")
        .arg(FrameRecorder::frameName(_flight_first), FrameRecorder::frameName(recorder.counter - 1),
             QDir::toNativeSeparators(_folder));
}
