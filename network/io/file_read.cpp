#include "file_read.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>

namespace {

QString kindOf(mode_t mode) {
    if (S_ISDIR(mode)) return QStringLiteral("a folder");
    if (S_ISFIFO(mode)) return QStringLiteral("a FIFO");
    if (S_ISCHR(mode) || S_ISBLK(mode)) return QStringLiteral("a device");
    if (S_ISSOCK(mode)) return QStringLiteral("a socket");
    return QStringLiteral("not a regular file");
}

QString systemError(int code) {
    return qt_error_string(code);
}

// "it holds 20.0 MB, more than the 16 MB a weight file may hold"; without the size (a file that
// grew or claimed less than it holds) "it holds more than the 16 MB a weight file may hold".
QString tooLarge(qint64 size, qint64 maxBytes, const QString& what) {
    constexpr qint64 kMB = qint64(1) << 20;
    const QString cap = maxBytes % kMB == 0 && maxBytes > 0 ? QStringLiteral("%1 MB").arg(maxBytes / kMB)
                                                            : QStringLiteral("%1 bytes").arg(maxBytes);
    const QString most = QStringLiteral("the %1 %2 may hold").arg(cap, what);
    if (size < 0) return QStringLiteral("it holds more than %1").arg(most);
    const QString held = size >= kMB
                             ? QStringLiteral("%1 MB").arg(QString::number(double(size) / kMB, 'f', 1))
                             : QStringLiteral("%1 bytes").arg(size);
    return QStringLiteral("it holds %1, more than %2").arg(held, most);
}

FileRead refused(FileReadStatus status, const QString& why, qint64 size = -1) {
    FileRead r;
    r.status = status;
    r.why = why;
    r.size = size;
    return r;
}

// Whatever the path names, told by the type and size before anything is opened: nothing, something
// other than a regular file, a file over the cap. Sets `read.status` to Read when it may be opened.
FileRead lookAt(const QByteArray& native, qint64 maxBytes, const QString& what) {
    if (native.isEmpty()) return refused(FileReadStatus::Missing, QStringLiteral("there is no such file"));
    struct stat st;
    if (::stat(native.constData(), &st) != 0) {
        const int code = errno;
        if (code == ENOENT || code == ENOTDIR)
            return refused(FileReadStatus::Missing, QStringLiteral("there is no such file"));
        return refused(FileReadStatus::Failed,
                       QStringLiteral("it cannot be opened: %1").arg(systemError(code)));
    }
    if (!S_ISREG(st.st_mode))
        return refused(FileReadStatus::NotRegular, QStringLiteral("it is %1").arg(kindOf(st.st_mode)));
    if (qint64(st.st_size) > maxBytes)
        return refused(FileReadStatus::TooLarge, tooLarge(st.st_size, maxBytes, what), st.st_size);
    FileRead r;
    r.status = FileReadStatus::Read;
    r.size = st.st_size;
    return r;
}

// Opens the path without waiting for a writer or a device and checks the opened file itself, since
// the path may have been replaced after lookAt. Returns the descriptor, or -1 with the reason in `r`.
int openRegular(const QByteArray& native, qint64 maxBytes, const QString& what, FileRead& r) {
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int code = errno;
        r = code == ENOENT ? refused(FileReadStatus::Missing, QStringLiteral("there is no such file"))
                           : refused(FileReadStatus::Failed,
                                     QStringLiteral("it cannot be opened: %1").arg(systemError(code)));
        return -1;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        r = refused(FileReadStatus::Failed, QStringLiteral("it cannot be read: %1").arg(systemError(errno)));
    } else if (!S_ISREG(st.st_mode)) {
        r = refused(FileReadStatus::NotRegular, QStringLiteral("it is %1").arg(kindOf(st.st_mode)));
    } else if (qint64(st.st_size) > maxBytes) {
        r = refused(FileReadStatus::TooLarge, tooLarge(st.st_size, maxBytes, what), st.st_size);
    } else {
        r.size = st.st_size;
        return fd;
    }
    ::close(fd);
    return -1;
}

}  // namespace

FileRead readRegularFile(const QString& path, qint64 maxBytes, const QString& what) {
    const QByteArray native = QFile::encodeName(path);
    FileRead r = lookAt(native, maxBytes, what);
    if (!r.ok()) return r;
    const int fd = openRegular(native, maxBytes, what, r);
    if (fd < 0) return r;

    // The size is a hint: the reading goes on to the end of the file or one byte past the cap.
    QByteArray bytes;
    bytes.resize(int(std::min(std::max<qint64>(r.size, 0), maxBytes) + 1));
    qint64 total = 0;
    while (total <= maxBytes) {
        if (total == bytes.size())
            bytes.resize(int(std::min<qint64>(qint64(bytes.size()) * 2, maxBytes + 1)));
        const ssize_t n = ::read(fd, bytes.data() + total, std::size_t(bytes.size() - total));
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            const int code = errno;
            ::close(fd);
            return refused(FileReadStatus::Failed,
                           QStringLiteral("it cannot be read: %1").arg(systemError(code)));
        }
        total += n;
    }
    ::close(fd);
    if (total > maxBytes) return refused(FileReadStatus::TooLarge, tooLarge(-1, maxBytes, what));
    bytes.resize(int(total));
    r.bytes = std::move(bytes);
    return r;
}

FileRead checkRegularFile(const QString& path, qint64 maxBytes, const QString& what) {
    const QByteArray native = QFile::encodeName(path);
    FileRead r = lookAt(native, maxBytes, what);
    if (!r.ok()) return r;
    const int fd = openRegular(native, maxBytes, what, r);
    if (fd >= 0) ::close(fd);
    return r;
}

QString nonRegularFileKind(const QString& path) {
    struct stat st;
    const QByteArray native = QFile::encodeName(path);
    if (native.isEmpty() || ::stat(native.constData(), &st) != 0 || S_ISREG(st.st_mode)) return QString();
    return kindOf(st.st_mode);
}

RegularFileDevice::~RegularFileDevice() {
    close();
}

bool RegularFileDevice::openFile(const QString& path, qint64 maxBytes, const QString& what,
                                 FileRead& refused) {
    close();
    const QByteArray native = QFile::encodeName(path);
    refused = lookAt(native, maxBytes, what);
    if (!refused.ok()) return false;
    _fd = openRegular(native, maxBytes, what, refused);
    if (_fd < 0) return false;
    _maxBytes = maxBytes;
    _read = 0;
    _what = what;
    return QIODevice::open(QIODevice::ReadOnly);
}

bool RegularFileDevice::exceeded(QString* why) const {
    if (_read <= _maxBytes) return false;
    if (why) *why = tooLarge(-1, _maxBytes, _what);
    return true;
}

void RegularFileDevice::close() {
    if (isOpen()) QIODevice::close();
    if (_fd >= 0) ::close(_fd);
    _fd = -1;
}

qint64 RegularFileDevice::readData(char* data, qint64 maxSize) {
    // One byte past the cap tells that there is more; after it the file ends here.
    const qint64 room = std::min(maxSize, _maxBytes + 1 - _read);
    if (_fd < 0 || room <= 0) return _fd < 0 ? -1 : 0;
    for (;;) {
        const ssize_t n = ::read(_fd, data, std::size_t(room));
        if (n >= 0) {
            _read += n;
            return n;
        }
        if (errno != EINTR) {
            setErrorString(QStringLiteral("it cannot be read: %1").arg(systemError(errno)));
            return -1;
        }
    }
}
