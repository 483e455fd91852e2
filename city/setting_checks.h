#pragma once

#include <QString>

// Settings whose values would leave the program unable to build a network or to draw one (a NaN node
// circle scale hides every disc, a snapping distance of 1e308 merges every street end into one point).
// The reader asks for the value it can use: a value outside the range that works is replaced by the
// reader's fallback, and a warning names the key, the value, the range and what is used instead, once
// per key and value in the life of the program (a key read at every wheel step or every load does
// not repeat itself).

struct SettingRange {
    double low;
    double high;
    bool aboveLow;  // the value must be greater than `low`, not only equal to it
};

// `value` when it is finite and inside the range, else `fallback` (with the warning).
double usableSetting(const char* key, double value, const SettingRange& range, double fallback);
// Whether `value` is usable, with the same warning when it is not; the caller says what it does
// instead in `instead` (for example "the street ends are not snapped").
bool settingUsable(const char* key, double value, const SettingRange& range, const QString& instead);

// Forgets which values were reported (for tests).
void forgetReportedSettings();

// The ranges the readers use.
constexpr SettingRange kCircleScaleRange{0.0, 1000.0, true};
constexpr SettingRange kSizeMaxCircleRange{0.0, 1.0e6, true};
constexpr SettingRange kDeformSpeedRange{0.0, 1.0, true};
constexpr SettingRange kOpacityRange{0.0, 1.0, false};
constexpr SettingRange kHitRangeRange{1.0, 100000.0, false};
constexpr SettingRange kWheelScaleRange{-1000.0, 1000.0, false};
constexpr SettingRange kFineSegmentsRange{0.0, 1.0e15, false};
constexpr SettingRange kLensAngleRange{0.0, 179.0, true};
constexpr SettingRange kOrthoZoomRange{0.0, 1.0e12, true};
