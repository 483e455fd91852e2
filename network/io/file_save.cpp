#include "file_save.h"

#include <QSaveFile>

#include <cerrno>

namespace {

struct Cause {
    int code;
    const char* words;
};

// The failures a user can act on, in this program's words.
const Cause kCauses[] = {
    {ENOSPC, "no space left on the device"},
    {EDQUOT, "the disk quota is used up"},
    {EFBIG, "the file is larger than the file system or the process may write"},
    {EROFS, "the file system is read-only"},
    {EIO, "the device reported an input/output error"},
};

}  // namespace

QString fileErrorText(const QFileDevice& file) {
    // Qt words a system error with qt_error_string; the same words identify the cause.
    const QString text = file.errorString();
    for (const Cause& c : kCauses)
        if (text == qt_error_string(c.code)) return QString::fromLatin1(c.words);
    return text;
}

namespace {

// Qt gives a write that went out only in part no cause: the device reads "Unknown error".
bool causeKnown(const QFileDevice& file) {
    return file.error() != QFileDevice::NoError && file.errorString() != QIODevice::tr("Unknown error");
}

}  // namespace

bool finishSave(QSaveFile& file, bool written, QString* why) {
    auto failed = [&](const QString& cause) {
        if (why) *why = cause;
        return false;
    };
    // QSaveFile keeps the error of the first failed write; a flush can still fail on the last bytes.
    if (written && file.error() == QFileDevice::NoError && file.flush()) {
        if (file.commit()) return true;
        return failed(fileErrorText(file));
    }
    if (!causeKnown(file)) {
        // A write that went out in part: writing on (the rest of the buffer, then one byte more, into
        // the file that is dropped anyway) meets the failure again, this time with its cause.
        file.flush();
        if (!causeKnown(file)) {
            file.write("", 1);
            file.flush();
        }
    }
    const QString cause =
        causeKnown(file) ? fileErrorText(file) : QStringLiteral("the data could not be written completely");
    file.cancelWriting();  // the temporary file goes with the QSaveFile
    return failed(cause);
}
