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

// The same checks on a setting read through the settings store by name. The warning names the value
// as the script wrote it (NaN, 3000000000, "abc"), not as a getter converted it, and the file it comes
// from when `file` is given (a camera file). A key that no script defines reads as `defaultValue`
// without a warning, as does null. Before any settings are read, the getter's zero is taken where it
// is usable and the fallback otherwise, without a warning.
//
// A number setting: its value when usable, else `fallback`.
double checkedNumber(const char* key, double defaultValue, const SettingRange& range, double fallback,
                     const QString& file = QString());
// A setting read in single precision (the checks are those of checkedNumber).
float checkedFloat(const char* key, float defaultValue, const SettingRange& range, float fallback);
// A whole-number setting: the script's number is checked before it is cut to an int, so that
// 3000000000, NaN or "abc" is never taken for some other number. `instead`, when not empty, says what
// is used in place of "<fallback> is used instead".
int checkedInt(const char* key, int defaultValue, const SettingRange& range, int fallback,
               const QString& instead = QString(), const QString& file = QString());
// Whether a number setting is usable, its value in `value` (the default for an undefined key).
bool checkedNumberUsable(const char* key, double defaultValue, const SettingRange& range,
                         const QString& instead, double* value, const QString& file = QString());

// "a number from <low> to <high>" or "a number above <low> and at most <high>".
QString settingRangeText(const SettingRange& range);

// The PageRank steps of "max_pagerank_steps": null or no value reads as `defaultSteps` (the City takes
// 10000 when it is made and 1000 at every load); a value outside 1 to 1000000 reads the same way, with
// the warning.
constexpr int kPageRankStepsAtStart = 10000;
constexpr int kPageRankStepsAfterLoad = 1000;
int pageRankSteps(int defaultSteps);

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
constexpr SettingRange kPageRankStepsRange{1.0, 1.0e6, false};
constexpr SettingRange kLensAngleRange{0.0, 179.0, true};
constexpr SettingRange kOrthoZoomRange{0.0, 1.0e12, true};
// Camera files: every coordinate of the eye, the look-at point and the up direction; the aspect; the
// clipping distances (what single precision holds); the camera type (0 perspective, 1 orthographic).
constexpr SettingRange kCameraCoordinateRange{-1.0e12, 1.0e12, false};
constexpr SettingRange kCameraAspectRange{0.0, 1.0e6, false};  // 0: the viewport's
constexpr SettingRange kClipDistanceRange{-3.4028234663852886e38, 3.4028234663852886e38, false};
constexpr SettingRange kCameraTypeRange{0.0, 1.0, false};
