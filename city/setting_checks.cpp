#include "setting_checks.h"

#include <QSet>
#include <cmath>
#include <cstdio>
#include <mutex>

#include "message_sink.h"

namespace {

std::mutex& reportedMutex() {
    static std::mutex m;
    return m;
}

QSet<QString>& reported() {
    static QSet<QString> set;
    return set;
}

bool inside(double value, const SettingRange& range) {
    if (!std::isfinite(value)) return false;
    if (range.aboveLow ? !(value > range.low) : !(value >= range.low)) return false;
    return value <= range.high;
}

QString rangeText(const SettingRange& range) {
    if (range.aboveLow) return QString("a number above %1 and at most %2").arg(range.low).arg(range.high);
    return QString("a number from %1 to %2").arg(range.low).arg(range.high);
}

// One warning per key and value.
void report(const char* key, double value, const SettingRange& range, const QString& instead) {
    const QString text = QString("The setting %1 = %2 cannot be used (it must be %3): %4.")
                             .arg(QString::fromLatin1(key))
                             .arg(value)
                             .arg(rangeText(range), instead);
    {
        std::lock_guard<std::mutex> lock(reportedMutex());
        if (reported().contains(text)) return;
        reported().insert(text);
    }
    std::printf("%s\n", qPrintable(text));
    postMessage(MessageLevel::Warning, QString::fromLatin1(key), text);
}

}  // namespace

double usableSetting(const char* key, double value, const SettingRange& range, double fallback) {
    if (inside(value, range)) return value;
    report(key, value, range, QString("%1 is used instead").arg(fallback));
    return fallback;
}

bool settingUsable(const char* key, double value, const SettingRange& range, const QString& instead) {
    if (inside(value, range)) return true;
    report(key, value, range, instead);
    return false;
}

void forgetReportedSettings() {
    std::lock_guard<std::mutex> lock(reportedMutex());
    reported().clear();
}
