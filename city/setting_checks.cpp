/*
 * Checks numeric settings against a SettingRange and warns once for each rejected value. inside
 * decides acceptance, and report builds the warning text and drops repeats through one
 * process-wide set of texts guarded by a mutex. The public readers either check a value handed to
 * them or fetch it by name from the settings store through checkedNumberUsable, on which
 * checkedNumber, checkedFloat, checkedInt and pageRankSteps build.
 */
#include "setting_checks.h"

#include <QSet>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <mutex>

#include "message_sink.h"
#include "settings_store.h"

namespace {

std::mutex& reportedMutex() {
    static std::mutex m;
    return m;
}

QSet<QString>& reported() {
    static QSet<QString> set;
    return set;
}

// Non-finite values fail whatever the bounds are. With kCircleScaleRange, which excludes its low
// end, 0 fails and 1000 passes, while kOpacityRange accepts 0.
bool inside(double value, const SettingRange& range) {
    if (!std::isfinite(value)) return false;
    if (range.aboveLow ? !(value > range.low) : !(value >= range.low)) return false;
    return value <= range.high;
}

QString bound(double x) {
    return QString::number(x, 'g', 12);
}

// One warning per key, value and file; `value` is the value as the reader names it.
void report(const char* key, const QString& value, const SettingRange& range, const QString& instead,
            const QString& file = QString()) {
    const QString where = file.isEmpty() ? QString() : QString(" in %1").arg(file);
    const QString text = QString("The setting %1 = %2%3 cannot be used (it must be %4): %5.")
                             .arg(QString::fromLatin1(key), value, where, settingRangeText(range), instead);
    {
        std::lock_guard<std::mutex> lock(reportedMutex());
        // Repeats are matched on the full text, so the same key with another value or another file
        // warns again; the lock covers only the set, and printing happens after it is released.
        if (reported().contains(text)) return;
        reported().insert(text);
    }
    std::printf("%s\n", qPrintable(text));
    postMessage(MessageLevel::Warning, QString::fromLatin1(key), text);
}

}  // namespace

QString settingRangeText(const SettingRange& range) {
    if (range.aboveLow)
        return QString("a number above %1 and at most %2").arg(bound(range.low), bound(range.high));
    return QString("a number from %1 to %2").arg(bound(range.low), bound(range.high));
}

double usableSetting(const char* key, double value, const SettingRange& range, double fallback) {
    if (inside(value, range)) return value;
    report(key, QString("%1").arg(value), range, QString("%1 is used instead").arg(fallback));
    return fallback;
}

bool settingUsable(const char* key, double value, const SettingRange& range, const QString& instead) {
    if (inside(value, range)) return true;
    report(key, QString("%1").arg(value), range, instead);
    return false;
}

bool checkedNumberUsable(const char* key, double defaultValue, const SettingRange& range,
                         const QString& instead, double* value, const QString& file) {
    const QString name = QString::fromLatin1(key);
    // Before any script is read, the store's getter returns 0; under kCircleScaleRange, which
    // excludes 0, this returns false and checkedNumber uses its fallback without any warning.
    if (!scriptSettingsRead()) {
        // Nothing read yet: the getter's zero where it can be used, without a message.
        const double zero = scriptNumber(name, defaultValue);
        if (value) *value = zero;
        return inside(zero, range);
    }
    // An undefined key reads as the default; the getter gives the default for null.
    const double v = scriptDefined(name) ? scriptNumber(name, defaultValue) : defaultValue;
    if (value) *value = v;
    if (inside(v, range)) return true;
    report(key, scriptValueText(name), range, instead, file);
    return false;
}

double checkedNumber(const char* key, double defaultValue, const SettingRange& range, double fallback,
                     const QString& file) {
    double v = 0.0;
    if (checkedNumberUsable(key, defaultValue, range, QString("%1 is used instead").arg(fallback), &v, file))
        return v;
    return fallback;
}

float checkedFloat(const char* key, float defaultValue, const SettingRange& range, float fallback) {
    // checkedNumber receives the float default and fallback widened to double, and its result is
    // narrowed back to float.
    return float(checkedNumber(key, defaultValue, range, fallback));
}

int checkedInt(const char* key, int defaultValue, const SettingRange& range, int fallback,
               const QString& instead, const QString& file) {
    // The range is checked on the script's number; an int cannot hold what lies outside it.
    const QString what = instead.isEmpty() ? QString("%1 is used instead").arg(fallback) : instead;
    double v = 0.0;
    if (!checkedNumberUsable(key, defaultValue, range, what, &v, file)) return fallback;
    // Here v is finite and in range. trunc cuts toward zero (2.9 gives 2, -2.9 gives -2), and the
    // clamp keeps the conversion to int defined for ranges wider than int, such as one reaching
    // 1e15.
    return int(std::clamp(std::trunc(v), double(INT_MIN), double(INT_MAX)));
}

// The fallback equals the default, so a rejected value reads the same as an unset one.
int pageRankSteps(int defaultSteps) {
    // Both readers say the same, so that a value is reported once.
    return checkedInt("max_pagerank_steps", defaultSteps, kPageRankStepsRange, defaultSteps,
                      QString("it reads as null: %1 steps at start-up, %2 after a model load")
                          .arg(kPageRankStepsAtStart)
                          .arg(kPageRankStepsAfterLoad));
}

void forgetReportedSettings() {
    std::lock_guard<std::mutex> lock(reportedMutex());
    reported().clear();
}
