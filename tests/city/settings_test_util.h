#pragma once

#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <ostream>

#include "message_sink.h"
#include "settings_store.h"

// Readable QString values in test failures.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

// A fresh settings store (nothing loaded, no messages) and a folder for script files.
class SettingsFixture {
public:
    SettingsFixture() {
        destroyScriptEngine();
        createScriptEngine();
        clearRecordedMessages();
    }
    ~SettingsFixture() {
        destroyScriptEngine();
        clearRecordedMessages();
    }

    // Writes `text` (UTF-8) into the folder and returns the file's path.
    QString write(const QString& name, const QString& text) {
        const QString path = _dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(text.toUtf8());
        return path;
    }
    bool evaluate(const QString& text, const QString& name = "setting.ini") {
        return evaluateScriptFile(write(name, text));
    }

private:
    QTemporaryDir _dir;
};
