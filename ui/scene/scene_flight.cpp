// The camera path and the recording of frames: playing the key cameras of "cambox/" once, ending the
// flight, and saving every painted frame while the recording is on.
#include <QDir>
#include <QFontMetrics>
#include <QPainter>

#include "app.h"
#include "camera_keys.h"
#include "city.h"
#include "opengl_draw.h"
#include "scene.h"

bool Scene::playCameraPath() {
    // The keys are read into a path of their own: a click that finds too few keys leaves a flight that
    // is already playing (and its recording) as it is.
    CamBox path;  // loads the key cameras of "cambox/"
    path.loop = false;
    if (path.keys.size() < 2) {
        showToast(path.keys.empty() ? QStringLiteral("no camera path: add two camera keys first")
                                    : QStringLiteral("no camera path: one camera key, add one more"));
        return false;
    }
    path.build(flightSpeed(path.keys));
    path.playing = true;
    _cambox = std::move(path);
    _interpolating = true;
    // A flight played while recording is the recording, from its first camera to its last: frames saved
    // so far of a still view (the moments between ticking the box and the flight) make way for it.
    // Frames of a view the user moved are kept; the flight's own frames are named when it ends.
    if (_recording.still()) _recording.restart(_frame_recorder);
    _recording._flight = _recording.on();
    _recording._flight_first = _frame_recorder.counter;
    emit signal_camera_keys_changed();
    return true;
}

bool Scene::endFlight() {
    if (!_interpolating) return false;
    _interpolating = false;
    _cambox.playing = false;
    _rehover = true;
    if (_recording._flight) {
        showToast(QStringLiteral("camera path stopped; recorded: ") + _recording.flightFrames(_frame_recorder));
        setRecording(false);
    } else {
        showToast(QStringLiteral("camera path stopped"));
    }
    return true;
}

void Scene::setRecording(bool on) {
    if (on == _recording.on()) return;
    if (on)
        _recording.start(_frame_recorder, _frames_folder);
    else
        _recording.stop();
    _record_frames = _recording.on();
    emit signal_recording_changed();
}

void Scene::recordFrame(QPainter& painter, const QRectF& rect) {
    if (!_record_frames) return;
    if (!_recording.on()) _recording.start(_frame_recorder, _frames_folder);  // the flag set directly
    // What the painter has drawn so far reaches the frame buffer before it is read.
    painter.beginNativePainting();
    painter.endNativePainting();
    if (_recording.save(_frame_recorder, _opengldraw->grabFrameBuffer(false))) {
        const sg::Camera& c = _camera;
        _recording.noteView({c.eye.x, c.eye.y, c.eye.z, c.lookAt.x, c.lookAt.y, c.lookAt.z, c.up.x, c.up.y,
                             c.up.z, c.orthoZoom});
    }

    // The line in the top right corner, under the colour legends.
    const QString line = _recording.overlayLine();
    const bool black = _opengldraw->_black_background;
    const QFontMetrics fm(_data_font);
    const int th = fm.height();
    const int tw = fm.horizontalAdvance(line);
    const double top = rect.y() + 8 + _legends_bottom;
    const QRectF box(rect.x() + rect.width() - tw - 24, top, tw + 14, th + 8);
    _recording_line_box = box;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setFont(_data_font);
    painter.setPen(QPen(QColor(220, 30, 30, 220), 2));
    painter.setBrush(black ? QColor(0, 0, 0, 200) : QColor(255, 255, 255, 220));
    painter.drawRoundedRect(box, 4, 4);
    painter.setPen(black ? QColor(255, 120, 120) : QColor(180, 0, 0));
    painter.drawText(box, Qt::AlignCenter, line);
    painter.restore();

    // The recorded flight has ended: so does the recording.
    if (_recording._flight && !_interpolating) {
        // Said from the next frame on, which is no longer recorded.
        showToast(QStringLiteral("camera path recorded: ") + _recording.flightFrames(_frame_recorder));
        setRecording(false);
    }
}
