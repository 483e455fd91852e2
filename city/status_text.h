#pragma once

#include <QMutex>
#include <QMutexLocker>
#include <QString>

// The one-line status of the running or last job: written by the worker, read by the view. It has a
// small lock of its own, so neither side needs the City's mutex for it.
class StatusText {
public:
    QString get() const {
        QMutexLocker lock(&_lock);
        return _text;
    }
    void set(const QString& text) {
        QMutexLocker lock(&_lock);
        _text = text;
    }
    StatusText& operator=(const QString& text) {
        set(text);
        return *this;
    }

private:
    mutable QMutex _lock;
    QString _text;
};
