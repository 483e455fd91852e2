// Settings that would leave the program unable to build or draw: replaced, with one message naming
// the setting; a snapping distance that merges every street end fails the load and keeps the network.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <QFile>
#include <QStringList>

#include "city.h"
#include "eval_mode.h"
#include "message_sink.h"
#include "model_fixtures.h"
#include "node.h"
#include "setting_checks.h"
#include "settings_test_util.h"

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

TEST(SettingChecks, ValuesOutsideTheRangeAreReplacedWithOneMessage) {
    const struct {
        double value;
        double used;
        const char* message;  // empty: no message
    } cases[] = {
        {3.5, 3.5, ""},
        {1000, 1000, ""},
        {kNaN, 1.0,
         "The setting circle_scale = nan cannot be used (it must be a number above 0 and at most 1000): 1 is "
         "used "
         "instead."},
        {1e308, 1.0,
         "The setting circle_scale = 1e+308 cannot be used (it must be a number above 0 and at most 1000): 1 "
         "is "
         "used instead."},
        {kInf, 1.0, "The setting circle_scale = inf cannot be used"},
        {0.0, 1.0, "The setting circle_scale = 0 cannot be used"},
        {-2.0, 1.0, "The setting circle_scale = -2 cannot be used"},
    };
    forgetReportedSettings();
    for (const auto& c : cases) {
        clearRecordedMessages();
        EXPECT_EQ(usableSetting("circle_scale", c.value, kCircleScaleRange, 1.0), c.used) << c.value;
        const QList<Message> m = recordedMessages();
        if (*c.message == '\0') {
            EXPECT_TRUE(m.isEmpty()) << c.value;
            continue;
        }
        ASSERT_EQ(m.size(), 1) << c.value;
        EXPECT_EQ(m[0].level, MessageLevel::Warning);
        EXPECT_EQ(m[0].title, "circle_scale");
        EXPECT_TRUE(m[0].text.startsWith(c.message)) << qPrintable(m[0].text);
    }
    // A value read again (the wheel setting at every wheel step) is reported once.
    clearRecordedMessages();
    for (int i = 0; i < 100; ++i) EXPECT_EQ(usableSetting("wheel_scale", kNaN, kWheelScaleRange, 1.0), 1.0);
    EXPECT_EQ(recordedMessages().size(), 1);
    // An opacity of 0 is usable (no map), one of 0 circle scale is not.
    EXPECT_EQ(usableSetting("opac_map", 0.0, kOpacityRange, 0.7), 0.0);
    EXPECT_EQ(usableSetting("opac_map", 1.5, kOpacityRange, 0.7), 0.7);
}

class SnappingSetting : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(LoadingFixtures::get().ok());
        forgetReportedSettings();
    }
    SettingsFixture fx;
};

// finesegments = 1e6 (a kilometre in metres) merges every street end of a town into one point: the
// load fails with a message naming the setting, and the network loaded before stays.
TEST_F(SnappingSetting, ADistanceThatMergesEveryEndKeepsTheNetworkAndSaysWhy) {
    ASSERT_TRUE(fx.evaluate("finesegments = 0.01;"));
    City city;
    city.reload(LoadingFixtures::get().path("conventions.3dm"));
    ASSERT_EQ(city._cnetwork._nodes.size(), 10u);
    Node* first = city._cnetwork._nodes.front();

    ASSERT_TRUE(fx.evaluate("finesegments = 1e6; area_analyze = [];"));
    clearRecordedMessages();
    city._isLoaded = false;
    city.reload(LoadingFixtures::get().path("conventions.3dm"));
    EXPECT_FALSE(city._isLoaded);
    EXPECT_EQ(city._cnetwork._nodes.size(), 10u);
    EXPECT_EQ(city._cnetwork._nodes.front(), first);
    const QList<Message> m = recordedMessages();
    ASSERT_EQ(m.size(), 1);
    EXPECT_EQ(
        m[0].text,
        "conventions.3dm was not loaded: the setting finesegments = 1e+06 merged every street end into one "
        "point, so no street is left; set it to a small distance such as 0.01");
    EXPECT_EQ(city._status_text.get(), m[0].text);
}

// A snapping distance that is no distance (NaN, negative, infinite, 1e308) builds without snapping and
// says so once.
TEST_F(SnappingSetting, ADistanceThatIsNoNumberBuildsWithoutSnapping) {
    for (const char* value : {"'far'", "-1", "Infinity", "1e308"}) {
        ASSERT_TRUE(fx.evaluate(QString("finesegments = %1; area_analyze = [];").arg(value)));
        clearRecordedMessages();
        City city;
        city.reload(LoadingFixtures::get().path("conventions.3dm"));
        EXPECT_TRUE(city._isLoaded) << value;
        EXPECT_GT(city._cnetwork._nodes.size(), 0u) << value;
        const QList<Message> m = recordedMessages();
        ASSERT_EQ(m.size(), 1) << value;
        EXPECT_TRUE(m[0].text.startsWith("The setting finesegments = ")) << qPrintable(m[0].text);
        EXPECT_TRUE(m[0].text.endsWith(": the street ends are not snapped.")) << qPrintable(m[0].text);
    }
}

// Whole-number settings that no int holds, below their range or no number at all are named as the
// script wrote them, not as the int conversion turned them (NaN used to read as "hit_range = 0").
TEST(SettingChecks, AWholeNumberSettingIsCheckedAndNamedAsWritten) {
    const struct {
        const char* script;  // what the settings file holds
        int used;
        const char* named;  // empty: usable, no message
    } cases[] = {
        {"30", 30, ""},
        {"'30'", 30, ""},
        {"null", 100, ""},
        {"NaN", 100, "NaN"},
        {"Infinity", 100, "Infinity"},
        {"3000000000", 100, "3000000000"},
        {"-5", 100, "-5"},
        {"0.5", 100, "0.5"},
        {"'abc'", 100, "\"abc\""},
        {"[1, 2]", 100, "[1, 2]"},
    };
    SettingsFixture fx;
    for (const auto& c : cases) {
        ASSERT_TRUE(fx.evaluate(QString("hit_range = %1;").arg(c.script)));
        forgetReportedSettings();
        clearRecordedMessages();
        EXPECT_EQ(checkedInt("hit_range", 100, kHitRangeRange, 100), c.used) << c.script;
        const QList<Message> m = recordedMessages();
        if (*c.named == '\0') {
            EXPECT_TRUE(m.isEmpty()) << c.script;
            continue;
        }
        ASSERT_EQ(m.size(), 1) << c.script;
        EXPECT_EQ(m[0].text,
                  QString("The setting hit_range = %1 cannot be used (it must be a number from 1 to "
                          "100000): 100 is used instead.")
                      .arg(c.named));
    }
    // A key that no script defines reads as its default, without a message.
    ASSERT_TRUE(fx.evaluate("hit_range = undefined; wheel_scale = undefined;"));
    clearRecordedMessages();
    EXPECT_EQ(checkedInt("hit_range", 100, kHitRangeRange, 100), 100);
    EXPECT_EQ(checkedNumber("wheel_scale", 1.0, kWheelScaleRange, 1.0), 1.0);
    EXPECT_TRUE(recordedMessages().isEmpty());
}

class PageRankSteps : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(LoadingFixtures::get().ok());
        forgetReportedSettings();
    }
    SettingsFixture fx;
};

// max_pagerank_steps that an int cannot hold, below one step or no number is replaced by the default
// with one message naming the value as written, and PageRank then takes its steps.
TEST_F(PageRankSteps, AValueThatGivesNoStepIsReplacedByTheDefaultWithOneMessage) {
    const struct {
        const char* script;
        int steps;          // after a load
        const char* named;  // empty: usable, no message
    } cases[] = {
        {"20", 20, ""},   {"null", 1000, ""},   {"3000000000", 1000, "3000000000"}, {"-5", 1000, "-5"},
        {"0", 1000, "0"}, {"NaN", 1000, "NaN"}, {"'abc'", 1000, "\"abc\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        ASSERT_TRUE(fx.evaluate(
            QString("finesegments = 0.01; area_analyze = []; max_pagerank_steps = %1;").arg(c.script)));
        clearRecordedMessages();
        City city;  // reads the setting, as every load does
        EXPECT_EQ(city._max_pagerank_steps, c.steps == 1000 ? 10000 : c.steps);
        ASSERT_TRUE(loadAndWait(city, LoadingFixtures::get().path("conventions.3dm")));
        ASSERT_TRUE(city._isLoaded);
        EXPECT_EQ(city._max_pagerank_steps, c.steps);
        const QList<Message> m = recordedMessages();
        if (*c.named == '\0') {
            EXPECT_TRUE(m.isEmpty());
        } else {
            ASSERT_EQ(m.size(), 1);
            EXPECT_EQ(m[0].level, MessageLevel::Warning);
            EXPECT_EQ(m[0].title, "max_pagerank_steps");
            EXPECT_EQ(m[0].text,
                      QString("The setting max_pagerank_steps = %1 cannot be used (it must be a number "
                              "from 1 to 1000000): it reads as null: 10000 steps at start-up, 1000 "
                              "after a model load.")
                          .arg(c.named));
        }
        ASSERT_TRUE(runJob(city, mode_pagerank));
        EXPECT_EQ(city._pagerank_step, c.steps);
        EXPECT_TRUE(city._isEvaluated[evaluated_pagerank]);
        const QString status = city._status_text.get();
        EXPECT_TRUE(status.startsWith("Page Rank 0 ~ 1 (")) << qPrintable(status);
    }
}

// `circle_scale = nan;` (nan is not defined) stops the settings file at its line: one message names
// the file, the line and the script error; the settings before the line keep their values, every
// setting the file did not set keeps its default, and no reader adds a message about them.
TEST(SettingsFileError, OneMessageNamesTheLineAndTheRestKeepTheirDefaults) {
    ASSERT_TRUE(LoadingFixtures::get().ok());
    SettingsFixture fx;
    forgetReportedSettings();
    QFile shipped(ORLAQUIN_SOURCE_DIR "/var/setting.ini");
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
    QStringList lines = QString::fromUtf8(shipped.readAll()).split('\n');
    int errorLine = 0;
    for (int i = 0; i < lines.size(); ++i) {
        if (lines[i].startsWith("hit_range = ")) lines[i] = "hit_range = 30;";
        if (lines[i].startsWith("circle_scale = ")) {
            lines[i] = "circle_scale = nan;";
            errorLine = i + 1;
        }
    }
    ASSERT_GT(errorLine, 0);
    const QString path = fx.write("setting.ini", lines.join('\n'));
    EXPECT_TRUE(loadSettingsFile(path));
    ASSERT_EQ(recordedMessages().size(), 1);
    const Message error = recordedMessages()[0];
    EXPECT_EQ(error.level, MessageLevel::Critical);
    EXPECT_EQ(error.text, QString("%1:%2: ReferenceError: nan is not defined\n"
                                  "The settings it does not set keep their defaults.")
                              .arg(path)
                              .arg(errorLine));

    // What the program reads at start-up, at a wheel step and at a load.
    EXPECT_EQ(checkedInt("hit_range", 100, kHitRangeRange, 100), 30);  // set before the line
    EXPECT_TRUE(scriptIntArray("screen", false).empty());
    EXPECT_EQ(checkedNumber("circle_scale", 1.0, kCircleScaleRange, 1.0), 1.0);
    EXPECT_EQ(checkedNumber("size_max_circle", 3.0, kSizeMaxCircleRange, 3.0), 3.0);
    EXPECT_EQ(checkedNumber("deform_speed", 0.1, kDeformSpeedRange, 0.1), 0.1);
    EXPECT_EQ(checkedNumber("opac_map", 0.7, kOpacityRange, 0.7), 0.7);
    EXPECT_FALSE(scriptBool("black_background", false));
    EXPECT_EQ(checkedNumber("wheel_scale", 1.0, kWheelScaleRange, 1.0), 1.0);
    EXPECT_TRUE(scriptStringList("area_analyze", false).isEmpty());
    EXPECT_FALSE(scriptBool("auto_save", false));
    City city;
    EXPECT_EQ(city._max_pagerank_steps, 10000);
    ASSERT_TRUE(loadAndWait(city, LoadingFixtures::get().path("conventions.3dm")));
    EXPECT_TRUE(city._isLoaded);
    EXPECT_EQ(city._cnetwork._nodes.size(), 10u);  // snapped with the default 0.01
    EXPECT_EQ(city._max_pagerank_steps, 1000);
    EXPECT_EQ(recordedMessages().size(), 1) << qPrintable(recordedMessages().back().text);
}

}  // namespace
