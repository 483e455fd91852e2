#pragma once

#include <QImage>
#include <QString>

class FrameRecorder;

// One recording of the view's frames: every frame painted while it is on is saved by the recorder as
// the next numbered PNG of the folder. It counts the frames saved, says the first failed save once
// (a warning message) and gives the overlay its line.
class FrameRecording {
public:
    // Starts recording into `folder` (the recorder's default folder when empty), made when missing.
    // The recorder numbers on from its counter, but never below one past the highest frame the folder
    // already holds, so no earlier frame is overwritten.
    void start(FrameRecorder& recorder, const QString& folder);
    void stop();
    // Starts the recording afresh at its first frame (only while on): the frames it saved so far are
    // removed from its folder and the next frame takes the first one's number. The number of frames
    // removed.
    int restart(FrameRecorder& recorder);
    bool on() const { return _on; }

    // Saves one painted frame (only while on). False when it could not be saved.
    bool save(FrameRecorder& recorder, const QImage& image);

    // "recording → folder (N frames)", with the frames that could not be saved when there are any.
    QString overlayLine() const;

    // The number of the next frame a folder's numbering continues with: one past its highest
    // numbered frame (seven or more digits, ".png"), 0 when it holds none.
    static int nextFrameNumber(const QString& folder);

    QString folder() const { return _folder; }
    int saved() const { return _saved; }
    int failed() const { return _failed; }

    // A camera flight is being recorded: its end ends the recording. Its first frame's number.
    bool _flight = false;
    int _flight_first = 0;

    // After a recorded flight: which frames of which folder hold it ("frames 0000012.png to
    // 0000093.png in frames"); the recorder's counter is one past its last frame.
    QString flightFrames(const FrameRecorder& recorder) const;

private:
    bool _on = false;
    QString _folder;
    int _first = 0;  // the number of the recording's first frame
    int _saved = 0;
    int _failed = 0;
};
