// Settings that would leave the program unable to build or draw: replaced, with one message naming
// the setting; a snapping distance that merges every street end fails the load and keeps the network.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "city.h"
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

}  // namespace
