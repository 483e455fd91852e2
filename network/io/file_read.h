#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QtGlobal>

// Reading the files that come from outside (weights, tables, network files, settings and camera
// scripts, models, pictures). Only a regular file is read: a FIFO, a device, a socket or a folder is
// refused with a reason that says what it is, without waiting (the file is opened non-blocking and
// its type is checked on the opened descriptor). The bytes are read up to a cap counted on the bytes
// actually read, so a file that claims a size of 0 (a link to /dev/zero, a file that grows while it
// is read) is stopped at the cap too.

// The most bytes each reader takes; a larger file is refused.
constexpr qint64 kMaxEdgeWeightFileBytes = qint64(16) << 20;  // "var/edge_weight.ini"
constexpr qint64 kMaxAttributeTableBytes = qint64(16) << 20;  // a dropped element-attribute table
constexpr qint64 kMaxNetworkFileBytes = qint64(1) << 30;      // a .ntwk2 or .ntwk network file
constexpr qint64 kMaxScriptFileBytes = qint64(1) << 20;       // the settings and every camera file
constexpr qint64 kMaxModelFileBytes = qint64(1) << 30;        // a .3dm model
constexpr qint64 kMaxPictureFileBytes = qint64(256) << 20;    // the ground picture of a model

enum class FileReadStatus {
    Read,        // the bytes are read
    Missing,     // there is no such file
    NotRegular,  // a folder, a FIFO, a device or a socket
    TooLarge,    // more than the cap
    Failed,      // it could not be opened or read
};

struct FileRead {
    FileReadStatus status = FileReadStatus::Missing;
    QByteArray bytes;  // the whole file when read
    qint64 size = -1;  // the file's size as the system reports it, -1 when not known
    // Why the file was not read, as words that follow "<name> was not read: " ("there is no such
    // file", "it is a FIFO", "it holds 20.0 MB, more than the 16 MB a weight file may hold").
    QString why;
    bool ok() const { return status == FileReadStatus::Read; }
};

// Reads the regular file at `path` whole when it holds at most `maxBytes` bytes. `what` names the
// kind of file in the reason for a file too large ("a weight file").
FileRead readRegularFile(const QString& path, qint64 maxBytes, const QString& what);

// The same checks without reading: the path names a regular file of at most `maxBytes` bytes that can
// be opened (for a reader that hands the path on). `bytes` stays empty.
FileRead checkRegularFile(const QString& path, qint64 maxBytes, const QString& what);

// What the path names when that is no regular file: "a folder", "a FIFO", "a device", "a socket";
// empty for a regular file and for a path that names nothing.
QString nonRegularFileKind(const QString& path);

// The same regular file read as a stream (for a reader that parses as it reads): opened and checked
// as readRegularFile does, and ending after maxBytes + 1 bytes, when exceeded() tells that the file
// holds more than the cap.
class RegularFileDevice : public QIODevice {
public:
    RegularFileDevice() = default;
    ~RegularFileDevice() override;

    // Opens the file for reading; false with the reason in `refused` (refused.why).
    bool openFile(const QString& path, qint64 maxBytes, const QString& what, FileRead& refused);
    // More than the cap was there: the reason, as readRegularFile words it, in `why`.
    bool exceeded(QString* why = nullptr) const;

    bool isSequential() const override { return true; }
    void close() override;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    int _fd = -1;
    qint64 _maxBytes = 0;
    qint64 _read = 0;
    QString _what;
};
