/*
 * Keeps the key cameras of the camera path as files in the "cambox" folder of the working
 * directory, and derives numbers for playing a path through them. addCameraKey depends on the
 * other helpers in order: it makes the folder, lists it with cameraKeyFiles, picks the name with
 * nextCameraKeyName, then writes the camera's text through QSaveFile. The numbering therefore
 * depends only on the files present at that moment. flightSpeed and the two path counters read no
 * files; they work from cameras and a CamBox.
 */
#include "camera_keys.h"

#include "cam_box.h"
#include "file_save.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// Four digits keep the names in playing order up to key 9999; later keys keep the order as long as
// all names have as many digits.
constexpr int kKeyDigits = 4;
// addCameraKey refuses any key past this one, so every name it writes has exactly kKeyDigits
// digits.
constexpr int kMaxKeyNumber = 9999;

// Gives 0 for every name that is not "key_", four to nine digits and ".ini", so other files never
// move the numbering; nine digits always fit in an int.
int keyNumber(const QString& name) {
    static const QRegularExpression pattern(QStringLiteral("^key_(\\d{4,9})\\.ini$"));
    const QRegularExpressionMatch m = pattern.match(name);
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

}  // namespace

QString cameraKeyFolder() {
    return QStringLiteral("cambox");
}

QStringList cameraKeyFiles() {
    const QDir dir(cameraKeyFolder());
    if (!dir.exists()) return {};
    return dir.entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
}

// For example, key_0001.ini, key_0007.ini and notes.ini give a highest of 7 and the name
// key_0008.ini; an empty list gives key_0001.ini.
QString nextCameraKeyName(const QStringList& names) {
    int highest = 0;
    for (const QString& name : names) highest = std::max(highest, keyNumber(name));
    return QStringLiteral("key_%1.ini").arg(highest + 1, kKeyDigits, 10, QLatin1Char('0'));
}

QString addCameraKey(const sg::Camera& camera, QString* error) {
    const QString folder = cameraKeyFolder();
    if (!QDir().mkpath(folder)) {
        if (error) *error = QStringLiteral("the folder %1 cannot be made").arg(QDir(folder).absolutePath());
        return QString();
    }
    const QStringList names = cameraKeyFiles();
    const QString name = nextCameraKeyName(names);
    // After key_9999.ini the next name is key_10000.ini, which keyNumber still parses as 10000, so
    // the limit is caught here before anything is written.
    if (keyNumber(name) > kMaxKeyNumber) {
        if (error) *error = QStringLiteral("%1 already holds key %2").arg(folder).arg(kMaxKeyNumber);
        return QString();
    }
    const QString path = folder + QLatin1Char('/') + name;
    // The text sg::Camera::save writes, but with a failure that can be told.
    QSaveFile file(path);
    // QSaveFile then writes straight to the target when it cannot make its temporary file in the
    // folder.
    file.setDirectWriteFallback(true);
    QString why;
    // The path is returned only when opening succeeds and finishSave reports success for the
    // write; every other case falls through to the error text.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Truncate))
        why = fileErrorText(file);
    else if (finishSave(file, file.write(camera.fileText(QString()).toUtf8()) >= 0, &why))
        return path;
    if (error) *error = QStringLiteral("%1 cannot be written: %2").arg(path, why);
    return QString();
}

// Removes every file cameraKeyFiles lists, not only numbered keys; a missing or empty folder gives
// 0.
int clearCameraKeys(int* failed) {
    const QDir dir(cameraKeyFolder());
    int removed = 0, notRemoved = 0;
    for (const QString& name : cameraKeyFiles()) {
        if (QFile::remove(dir.filePath(name)))
            ++removed;
        else
            ++notRemoved;
    }
    if (failed) *failed = notRemoved;
    return removed;
}

// For example, three keys whose eyes lie 90 and 180 apart travel 270 over 2 legs: 270 / (90 * 2) =
// 1.5. Legs of non-finite length are left out.
float flightSpeed(const std::vector<sg::Camera>& keys) {
    if (keys.size() < 2) return 0.0f;
    double travel = 0.0;
    for (std::size_t i = 1; i < keys.size(); ++i) {
        const double d = (keys[i].eye - keys[i - 1].eye).length();
        if (std::isfinite(d)) travel += d;
    }
    const double speed = travel / (double(kFramesPerLeg) * double(keys.size() - 1));
    return std::isfinite(speed) && speed > 0.0 ? float(speed) : 0.0f;
}

// Each leg of f frames counts f + 1 cameras; frames {90, 90} give 182. The sum is kept in 64 bits
// and capped at INT_MAX.
int pathCameraCount(const CamBox& path) {
    long long n = 0;
    for (int f : path.frames) n += static_cast<long long>(f) + 1;
    return int(std::min<long long>(n, INT_MAX));
}

// The legs before the current one count whole (f + 1 each), plus the current frame; leg 1 at frame
// 10 with a first leg of 90 frames gives 101.
int pathCamerasDone(const CamBox& path) {
    if (!path.playing) return 0;
    long long n = path.frame;
    for (int i = 0; i < path.leg && i < int(path.frames.size()); ++i) n += static_cast<long long>(path.frames[i]) + 1;
    return int(std::min<long long>(n, INT_MAX));
}
