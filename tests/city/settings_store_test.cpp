#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QStringList>
#include <QThread>
#include <atomic>
#include <cmath>
#include <thread>

#include "message_sink.h"
#include "settings_store.h"
#include "settings_test_util.h"

namespace {

enum class Getter { Bool, Number, Float, Int };

struct ScalarCase {
    const char* name;
    const char* script;
    Getter getter;
    double defaultValue;
    double expected;  // NaN: the getter must give NaN
};
void PrintTo(const ScalarCase& c, std::ostream* os) {
    *os << c.name;
}

double readScalar(Getter g, const QString& key, double def) {
    switch (g) {
        case Getter::Bool:
            return scriptBool(key, def != 0.0) ? 1.0 : 0.0;
        case Getter::Number:
            return scriptNumber(key, def);
        case Getter::Float:
            return scriptFloat(key, static_cast<float>(def));
        case Getter::Int:
            return scriptInt(key, static_cast<int>(def));
    }
    return 0.0;
}

const double NaN = std::nan("");

// The default serves only null; undefined and other types convert as the engine converts them.
const ScalarCase kScalarCases[] = {
    {"NullNumberGivesDefault", "k = null;", Getter::Number, 0.01, 0.01},
    {"NullBoolGivesDefault", "k = null;", Getter::Bool, 1, 1},
    {"NullIntGivesDefault", "k = null;", Getter::Int, 10000, 10000},
    {"NullFloatGivesDefault", "k = null;", Getter::Float, 1.0, 1.0},
    {"UndefinedNumberIsNaN", "other = 1;", Getter::Number, 0.01, NaN},
    {"UndefinedFloatIsNaN", "other = 1;", Getter::Float, 1.0, NaN},
    {"UndefinedBoolIsFalse", "other = 1;", Getter::Bool, 1, 0},
    {"UndefinedIntIsZero", "other = 1;", Getter::Int, 10000, 0},
    {"Number", "k = 0.25;", Getter::Number, 1, 0.25},
    {"VarDeclaration", "var k = 3;", Getter::Number, 1, 3},
    {"IntTruncates", "k = 2.7;", Getter::Int, 1, 2},
    {"IntWrapsLikeTheEngine", "k = 1e10;", Getter::Int, 1, 1410065408},
    {"ZeroIsFalse", "k = 0;", Getter::Bool, 1, 0},
    {"NumericStringToInt", "k = '12';", Getter::Int, 1, 12},
    {"TextToNumberIsNaN", "k = 'abc';", Getter::Number, 1, NaN},
    {"TextIsTrue", "k = 'abc';", Getter::Bool, 0, 1},
    {"EmptyTextIsFalse", "k = '';", Getter::Bool, 1, 0},
    {"OneElementArrayToNumber", "k = [5];", Getter::Number, 1, 5},
    {"ArrayToNumberIsNaN", "k = [1, 2];", Getter::Number, 1, NaN},
    {"KeysAreCaseSensitive", "K = 4;", Getter::Number, 1, NaN},
};

class ScalarGetter : public ::testing::TestWithParam<ScalarCase> {};

TEST_P(ScalarGetter, FollowsTheNullAndConversionRules) {
    SettingsFixture fx;
    const ScalarCase& c = GetParam();
    ASSERT_TRUE(fx.evaluate(c.script));
    const double v = readScalar(c.getter, "k", c.defaultValue);
    if (std::isnan(c.expected))
        EXPECT_TRUE(std::isnan(v)) << v;
    else
        EXPECT_DOUBLE_EQ(v, c.expected);
    EXPECT_TRUE(recordedMessages().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Settings, ScalarGetter, ::testing::ValuesIn(kScalarCases),
                         [](const auto& info) { return std::string(info.param.name); });

enum class ArrayGetter { Numbers, Ints, Strings };

struct ArrayCase {
    const char* name;
    const char* script;
    ArrayGetter getter;
    bool quiet;
    QStringList expected;  // the elements as text (numbers in general format)
    bool message;          // "script syntax error k" is recorded
};
void PrintTo(const ArrayCase& c, std::ostream* os) {
    *os << c.name;
}

QStringList readArray(ArrayGetter g, const QString& key, bool quiet) {
    QStringList out;
    switch (g) {
        case ArrayGetter::Numbers:
            for (double v : scriptNumberArray(key, quiet)) out << QString::number(v);
            break;
        case ArrayGetter::Ints:
            for (int v : scriptIntArray(key, quiet)) out << QString::number(v);
            break;
        case ArrayGetter::Strings:
            out = scriptStringList(key, quiet);
            break;
    }
    return out;
}

const ArrayCase kArrayCases[] = {
    {"FourInts", "k = [10, 20, 800, 600];", ArrayGetter::Ints, false, {"10", "20", "800", "600"}, false},
    {"NumberIsNoArray", "k = 5;", ArrayGetter::Ints, false, {}, true},
    {"UndefinedIsNoArray", "other = 1;", ArrayGetter::Ints, false, {}, true},
    {"NullIsNoArray", "k = null;", ArrayGetter::Numbers, false, {}, true},
    {"QuietNoArray", "k = 5;", ArrayGetter::Strings, true, {}, false},
    {"EmptyArray", "k = [];", ArrayGetter::Strings, false, {}, false},
    {"OneString", "k = ['parking'];", ArrayGetter::Strings, false, {"parking"}, false},
    {"NumbersAsStrings", "k = [1, 2];", ArrayGetter::Strings, false, {"1", "2"}, false},
    {"NonAsciiString",
     "k = ['Gebäude', '駐車場'];",
     ArrayGetter::Strings,
     false,
     {"Gebäude", "駐車場"},
     false},
    {"Numbers", "k = [1.5, -2, 1e3];", ArrayGetter::Numbers, false, {"1.5", "-2", "1000"}, false},
    {"UnconvertibleElementIsZero", "k = ['x', 3];", ArrayGetter::Numbers, false, {"0", "3"}, false},
    {"StringIsNoArray", "k = 'a,b';", ArrayGetter::Strings, false, {}, true},
};

class ArrayGetterTest : public ::testing::TestWithParam<ArrayCase> {};

TEST_P(ArrayGetterTest, ConvertsArraysAndReportsTheRest) {
    SettingsFixture fx;
    const ArrayCase& c = GetParam();
    ASSERT_TRUE(fx.evaluate(QString::fromUtf8(c.script)));
    EXPECT_EQ(readArray(c.getter, "k", c.quiet), c.expected);
    const QList<Message> messages = recordedMessages();
    if (c.message) {
        ASSERT_EQ(messages.size(), 1);
        EXPECT_EQ(messages[0].level, MessageLevel::Critical);
        EXPECT_EQ(messages[0].title, "Qt Script");
        EXPECT_EQ(messages[0].text, "script syntax error k");
    } else {
        EXPECT_TRUE(messages.isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(Settings, ArrayGetterTest, ::testing::ValuesIn(kArrayCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Settings, NothingLoadedGivesZeroWhateverTheDefault) {
    SettingsFixture fx;
    EXPECT_FALSE(scriptBool("beep", true));
    EXPECT_EQ(scriptInt("max_pagerank_steps", 10000), 0);
    EXPECT_EQ(scriptNumber("finesegments", 0.01), 0.0);
    EXPECT_EQ(scriptFloat("wheel_scale", 1.0f), 0.0f);
    EXPECT_TRUE(scriptIntArray("screen", false).empty());
    EXPECT_TRUE(scriptNumberArray("camEye", false).empty());
    EXPECT_TRUE(scriptStringList("area_analyze", false).isEmpty());
    EXPECT_TRUE(recordedMessages().isEmpty());  // not loaded is no syntax error
}

TEST(Settings, MissingFileWarnsAndChangesNothing) {
    SettingsFixture fx;
    EXPECT_FALSE(evaluateScriptFile("no/such/setting.ini"));
    ASSERT_EQ(recordedMessages().size(), 1);
    EXPECT_EQ(recordedMessages()[0].level, MessageLevel::Warning);
    EXPECT_EQ(recordedMessages()[0].title, "could not open");
    EXPECT_EQ(recordedMessages()[0].text, "no/such/setting.ini");
    EXPECT_EQ(scriptInt("max_pagerank_steps", 10000), 0);  // still not loaded

    ASSERT_TRUE(fx.evaluate("finesegments = 0.5;"));
    EXPECT_FALSE(evaluateScriptFile("no/such/camera.ini"));
    EXPECT_EQ(scriptNumber("finesegments", 0.01), 0.5);  // the loaded values stay
}

TEST(Settings, LaterFilesAddToTheSameScope) {
    SettingsFixture fx;
    ASSERT_TRUE(fx.evaluate("finesegments = 0.5;\nbeep = true;\n", "setting.ini"));
    ASSERT_TRUE(fx.evaluate("camType = 1;\nbeep = false;\n", "camera.ini"));
    EXPECT_EQ(scriptNumber("finesegments", 0.01), 0.5);
    EXPECT_FALSE(scriptBool("beep", true));
    EXPECT_EQ(scriptInt("camType", 0), 1);
}

const char* const kSixLines =
    "a = 1;\n"
    "b = 2;\n"
    "c = 3;\n"
    "d = 4;\n"
    "e = 5;\n"
    "f = 6;\n";

TEST(Settings, SyntaxErrorOnLineSevenIsReportedAndExecutesNothing) {
    SettingsFixture fx;
    const QString path = fx.write("broken.ini", QString(kSixLines) + "g = ;\n");
    EXPECT_TRUE(evaluateScriptFile(path));  // a script with an error still counts as loaded
    ASSERT_EQ(recordedMessages().size(), 1);
    const Message m = recordedMessages()[0];
    EXPECT_EQ(m.level, MessageLevel::Critical);
    EXPECT_EQ(m.title, "Qt Script");
    EXPECT_EQ(m.text, path + ":7: SyntaxError: Expected token `numeric literal'");
    EXPECT_TRUE(std::isnan(scriptNumber("a", 0)));  // loaded, every key undefined
    EXPECT_EQ(scriptInt("a", 9), 0);
}

TEST(Settings, RuntimeErrorOnLineSevenKeepsTheLinesBefore) {
    SettingsFixture fx;
    const QString path = fx.write("broken.ini", QString(kSixLines) + "noSuchFunction();\nh = 8;\n");
    EXPECT_TRUE(evaluateScriptFile(path));
    ASSERT_EQ(recordedMessages().size(), 1);
    EXPECT_EQ(recordedMessages()[0].text, path + ":7: ReferenceError: noSuchFunction is not defined");
    EXPECT_EQ(scriptInt("a", 0), 1);
    EXPECT_EQ(scriptInt("f", 0), 6);
    EXPECT_TRUE(std::isnan(scriptNumber("h", 0)));
}

TEST(Settings, EndlessScriptIsInterruptedAndReported) {
    SettingsFixture fx;
    setScriptTimeout(200);
    const QString path = fx.write("camera.ini", "camType = 2;\nwhile (true) {}\n");
    EXPECT_TRUE(evaluateScriptFile(path));
    setScriptTimeout(5000);
    ASSERT_EQ(recordedMessages().size(), 1);
    EXPECT_EQ(recordedMessages()[0].title, "Qt Script");
    EXPECT_TRUE(recordedMessages()[0].text.startsWith(path + ": evaluation stopped"));
    EXPECT_EQ(scriptInt("camType", 0), 2);
    // The engine works again afterwards.
    clearRecordedMessages();
    ASSERT_TRUE(fx.evaluate("camType = 3;"));
    EXPECT_EQ(scriptInt("camType", 0), 3);
    EXPECT_TRUE(recordedMessages().isEmpty());
}

// Reading a value converts it, and an object's conversion runs script code of its own.
TEST(Settings, EndlessConversionIsInterruptedToo) {
    SettingsFixture fx;
    setScriptTimeout(200);
    const QString path =
        fx.write("camera.ini", "camType = 4;\ncamEye = {valueOf: function() { while (true) {} }};\n");
    EXPECT_TRUE(evaluateScriptFile(path));
    setScriptTimeout(5000);
    ASSERT_EQ(recordedMessages().size(), 1);
    EXPECT_TRUE(recordedMessages()[0].text.startsWith(path + ": evaluation stopped"));
    EXPECT_EQ(scriptInt("camType", 0), 4);
    clearRecordedMessages();
    ASSERT_TRUE(fx.evaluate("camType = 5;"));
    EXPECT_EQ(scriptInt("camType", 0), 5);
}

// A malformed "area_analyze" read by the worker: an empty list at once, the box on the GUI thread.
TEST(Settings, MalformedArrayReadByTheWorkerIsShownOnTheGuiThread) {
    SettingsFixture fx;
    ASSERT_TRUE(fx.evaluate("area_analyze = 5;"));
    QThread* shownOn = nullptr;
    setMessageHandler([&](const Message&) { shownOn = QThread::currentThread(); });
    QStringList read{"not read"};
    std::thread worker([&]() { read = scriptStringList("area_analyze", false); });
    worker.join();
    EXPECT_TRUE(read.isEmpty());
    EXPECT_EQ(shownOn, nullptr);
    QCoreApplication::processEvents();
    setMessageHandler({});
    EXPECT_EQ(shownOn, QCoreApplication::instance()->thread());
    ASSERT_EQ(recordedMessages().size(), 1);
    EXPECT_EQ(recordedMessages()[0].text, "script syntax error area_analyze");
}

TEST(Settings, DefaultSettingFileDefinesEveryKeyWithoutMessages) {
    SettingsFixture fx;
    ASSERT_TRUE(evaluateScriptFile(ORLAQUIN_SOURCE_DIR "/var/setting.ini"));
    EXPECT_FALSE(scriptBool("show_texture", true));
    EXPECT_EQ(scriptInt("hit_range", 0), 100);
    EXPECT_FALSE(scriptBool("show_node_info", true));
    EXPECT_EQ(scriptInt("defaultview_interpolate", 7), 0);
    EXPECT_TRUE(scriptBool("screen_frame", false));
    EXPECT_TRUE(scriptIntArray("screen", false).empty());
    EXPECT_EQ(scriptNumber("circle_scale", 0), 1.0);
    EXPECT_EQ(scriptNumber("size_max_circle", 0), 3.0);
    EXPECT_EQ(scriptNumber("deform_speed", 0), 0.1);
    EXPECT_EQ(scriptNumber("opac_map", 0), 0.7);
    EXPECT_FALSE(scriptBool("black_background", true));
    EXPECT_EQ(scriptFloat("wheel_scale", 0), 1.0f);
    EXPECT_EQ(scriptInt("max_pagerank_steps", 10000), 10000);
    EXPECT_EQ(scriptInt("max_pagerank_steps", 1000), 1000);
    EXPECT_EQ(scriptNumber("finesegments", 0), 0.01);
    EXPECT_EQ(scriptNumber("split_segment", 1), 0.0);
    EXPECT_TRUE(scriptStringList("area_analyze", false).isEmpty());
    EXPECT_FALSE(scriptBool("auto_save", true));
    EXPECT_FALSE(scriptBool("beep", true));
    EXPECT_TRUE(recordedMessages().isEmpty());
}

TEST(Settings, EvaluationOffTheGuiThreadIsRefused) {
    SettingsFixture fx;
    ASSERT_TRUE(fx.evaluate("beep = true;"));
    const QString path = fx.write("camera.ini", "beep = false;");
    bool result = true;
    std::thread worker([&]() { result = evaluateScriptFile(path); });
    worker.join();
    EXPECT_FALSE(result);
    EXPECT_TRUE(scriptBool("beep", false));
}

// The worker reads its settings while the GUI thread evaluates camera files into the same scope.
TEST(Settings, WorkerReadsWhileTheGuiThreadEvaluatesCameraFiles) {
    SettingsFixture fx;
    ASSERT_TRUE(
        fx.evaluate(QString::fromUtf8("finesegments = 0.25;\narea_analyze = ['Gebäude', 'parking'];\n")));
    const QString camera = fx.write("camera.ini",
                                    "camType = 1;\ncamEye = [1, 2, 3];\ncamLookAt = [0, 0, 0];\n"
                                    "camUp = [0, 1, 0];\ncamLensAngle = 45;\n");
    std::atomic<bool> done{false};
    std::atomic<int> reads{0}, wrong{0};
    std::thread worker([&]() {
        const QStringList expected{QString::fromUtf8("Gebäude"), "parking"};
        while (!done) {
            if (scriptNumber("finesegments", 0.01) != 0.25) ++wrong;
            if (scriptStringList("area_analyze", false) != expected) ++wrong;
            ++reads;
        }
    });
    for (int i = 0; i < 100 || reads < 100; ++i) ASSERT_TRUE(evaluateScriptFile(camera));
    done = true;
    worker.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(scriptNumberArray("camEye", false), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(scriptNumber("camLensAngle", 30.0), 45.0);
    EXPECT_TRUE(recordedMessages().isEmpty());
}

}  // namespace
