/*
 * Exercises the script-backed settings store: how each scalar and array getter treats null,
 * undefined and other values; how missing, non-regular, oversized, broken, endless or
 * memory-hungry files are refused or stopped; that only the GUI thread may evaluate; and that the
 * key table matches the keys the sources read. Each test builds its own SettingsFixture, evaluates
 * script text through it or through evaluateScriptFile and loadSettingsFile, then reads keys back
 * and checks recordedMessages. The parameterized suites run case tables through readScalar and
 * readArray, so one test body covers every getter.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <cmath>
#include <thread>

#include "common/non_regular_files.h"
#include "file_read.h"
#include "message_sink.h"
#include "settings_store.h"
#include "settings_test_util.h"

namespace {

// Chooses which scalar reader readScalar calls; each table row names one.
enum class Getter { Bool, Number, Float, Int };

// One row of the scalar table: the script is evaluated, then key "finesegments" is read with
// `getter` and `defaultValue`.
struct ScalarCase {
    const char* name;
    const char* script;
    Getter getter;
    double defaultValue;
    double expected;  // NaN: the getter must give NaN
};
// Lets gtest print a failing case by its name instead of dumping the struct's bytes.
void PrintTo(const ScalarCase& c, std::ostream* os) {
    *os << c.name;
}

// Maps every getter's result to a double so one comparison serves all four. Bool's default is true
// whenever def is nonzero and its result becomes 1.0 or 0.0; Float narrows the default and widens
// the result; Int truncates the default with static_cast, so 10000.0 passes as 10000.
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
    // Reached only if g holds a value outside the enum; it gives every path a return value.
    return 0.0;
}

// Marks rows whose getter must give NaN; the test checks these with std::isnan, because NaN never
// compares equal to itself.
const double NaN = std::nan("");

// The default serves only null; undefined and other types convert as the engine converts them. Every
// scalar key of the table converts alike.
const ScalarCase kScalarCases[] = {
    {"NullNumberGivesDefault", "finesegments = null;", Getter::Number, 0.01, 0.01},
    {"NullBoolGivesDefault", "finesegments = null;", Getter::Bool, 1, 1},
    {"NullIntGivesDefault", "finesegments = null;", Getter::Int, 10000, 10000},
    {"NullFloatGivesDefault", "finesegments = null;", Getter::Float, 1.0, 1.0},
    {"UndefinedNumberIsNaN", "other = 1;", Getter::Number, 0.01, NaN},
    {"UndefinedFloatIsNaN", "other = 1;", Getter::Float, 1.0, NaN},
    {"UndefinedBoolIsFalse", "other = 1;", Getter::Bool, 1, 0},
    {"UndefinedIntIsZero", "other = 1;", Getter::Int, 10000, 0},
    {"Number", "finesegments = 0.25;", Getter::Number, 1, 0.25},
    {"VarDeclaration", "var finesegments = 3;", Getter::Number, 1, 3},
    {"IntTruncates", "finesegments = 2.7;", Getter::Int, 1, 2},
    {"IntWrapsLikeTheEngine", "finesegments = 1e10;", Getter::Int, 1, 1410065408},
    {"ZeroIsFalse", "finesegments = 0;", Getter::Bool, 1, 0},
    {"NumericStringToInt", "finesegments = '12';", Getter::Int, 1, 12},
    {"TextToNumberIsNaN", "finesegments = 'abc';", Getter::Number, 1, NaN},
    {"TextIsTrue", "finesegments = 'abc';", Getter::Bool, 0, 1},
    {"EmptyTextIsFalse", "finesegments = '';", Getter::Bool, 1, 0},
    {"OneElementArrayToNumber", "finesegments = [5];", Getter::Number, 1, 5},
    {"ArrayToNumberIsNaN", "finesegments = [1, 2];", Getter::Number, 1, NaN},
    {"KeysAreCaseSensitive", "Finesegments = 4;", Getter::Number, 1, NaN},
};

// Holds no state of its own; each ScalarCase supplies the script, getter and expected value.
class ScalarGetter : public ::testing::TestWithParam<ScalarCase> {};

// A new SettingsFixture per case keeps a script from an earlier row from defining keys for this
// one.
TEST_P(ScalarGetter, FollowsTheNullAndConversionRules) {
    SettingsFixture fx;
    const ScalarCase& c = GetParam();
    ASSERT_TRUE(fx.evaluate(c.script));
    const double v = readScalar(c.getter, "finesegments", c.defaultValue);
    // EXPECT_DOUBLE_EQ fails for NaN against NaN, so NaN rows take this branch instead.
    if (std::isnan(c.expected))
        EXPECT_TRUE(std::isnan(v)) << v;
    else
        EXPECT_DOUBLE_EQ(v, c.expected);
    // No conversion records a message, not even one that ends in NaN or in a wrapped int such as
    // 1e10 giving 1410065408.
    EXPECT_TRUE(recordedMessages().isEmpty());
}

// The generator names each instance after its row, so row names must be unique and valid test
// identifiers.
INSTANTIATE_TEST_SUITE_P(Settings, ScalarGetter, ::testing::ValuesIn(kScalarCases),
                         [](const auto& info) { return std::string(info.param.name); });

enum class ArrayGetter { Numbers, Ints, Strings };

// One row of the array table: `quiet` is passed to the getter, and `message` asks for exactly one
// Critical "Qt Script" message.
struct ArrayCase {
    const char* name;
    const char* script;
    ArrayGetter getter;
    bool quiet;
    QStringList expected;  // the elements as text (numbers in general format)
    bool message;          // "script syntax error area_analyze" is recorded
};
void PrintTo(const ArrayCase& c, std::ostream* os) {
    *os << c.name;
}

// Turns every getter's result into text so one QStringList comparison serves all three. Numbers go
// through QString::number's default format, so 1e3 appears as "1000" and -2 as "-2"; the string
// getter's list is used as it is.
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

// A value that is no array, including a string like 'a,b', gives an empty list and one message
// unless quiet is set. In a number array an element that does not convert becomes 0 rather than
// dropping the whole array.
const ArrayCase kArrayCases[] = {
    {"FourInts",
     "area_analyze = [10, 20, 800, 600];",
     ArrayGetter::Ints,
     false,
     {"10", "20", "800", "600"},
     false},
    {"NumberIsNoArray", "area_analyze = 5;", ArrayGetter::Ints, false, {}, true},
    {"UndefinedIsNoArray", "other = 1;", ArrayGetter::Ints, false, {}, true},
    {"NullIsNoArray", "area_analyze = null;", ArrayGetter::Numbers, false, {}, true},
    {"QuietNoArray", "area_analyze = 5;", ArrayGetter::Strings, true, {}, false},
    {"EmptyArray", "area_analyze = [];", ArrayGetter::Strings, false, {}, false},
    {"OneString", "area_analyze = ['parking'];", ArrayGetter::Strings, false, {"parking"}, false},
    {"NumbersAsStrings", "area_analyze = [1, 2];", ArrayGetter::Strings, false, {"1", "2"}, false},
    {"NonAsciiString",
     "area_analyze = ['Gebäude', '駐車場'];",
     ArrayGetter::Strings,
     false,
     {"Gebäude", "駐車場"},
     false},
    {"Numbers", "area_analyze = [1.5, -2, 1e3];", ArrayGetter::Numbers, false, {"1.5", "-2", "1000"}, false},
    {"UnconvertibleElementIsZero",
     "area_analyze = ['x', 3];",
     ArrayGetter::Numbers,
     false,
     {"0", "3"},
     false},
    {"StringIsNoArray", "area_analyze = 'a,b';", ArrayGetter::Strings, false, {}, true},
};

class ArrayGetterTest : public ::testing::TestWithParam<ArrayCase> {};

TEST_P(ArrayGetterTest, ConvertsArraysAndReportsTheRest) {
    SettingsFixture fx;
    const ArrayCase& c = GetParam();
    // fromUtf8 keeps the non-ASCII strings of the NonAsciiString row intact on their way into the
    // engine.
    ASSERT_TRUE(fx.evaluate(QString::fromUtf8(c.script)));
    EXPECT_EQ(readArray(c.getter, "area_analyze", c.quiet), c.expected);
    const QList<Message> messages = recordedMessages();
    // With a message expected, the exact text names the key that was read, here always
    // area_analyze.
    if (c.message) {
        ASSERT_EQ(messages.size(), 1);
        EXPECT_EQ(messages[0].level, MessageLevel::Critical);
        EXPECT_EQ(messages[0].title, "Qt Script");
        EXPECT_EQ(messages[0].text, "script syntax error area_analyze");
    } else {
        EXPECT_TRUE(messages.isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(Settings, ArrayGetterTest, ::testing::ValuesIn(kArrayCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Before any script is evaluated, every getter returns zero, false or an empty list and ignores
// its default: scriptInt gives 0, not 10000. Nothing is recorded either.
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
    // A file that cannot be opened returns false and records one Warning titled "could not open"
    // whose text is the path as given.
    EXPECT_FALSE(evaluateScriptFile("no/such/setting.ini"));
    ASSERT_EQ(recordedMessages().size(), 1);
    EXPECT_EQ(recordedMessages()[0].level, MessageLevel::Warning);
    EXPECT_EQ(recordedMessages()[0].title, "could not open");
    EXPECT_EQ(recordedMessages()[0].text, "no/such/setting.ini");
    // The failed open leaves the store unloaded, so reads still give zero instead of the default.
    EXPECT_EQ(scriptInt("max_pagerank_steps", 10000), 0);  // still not loaded

    ASSERT_TRUE(fx.evaluate("finesegments = 0.5;"));
    // Once something is loaded, a later missing file leaves the values already read in place.
    EXPECT_FALSE(evaluateScriptFile("no/such/camera.ini"));
    EXPECT_EQ(scriptNumber("finesegments", 0.01), 0.5);  // the loaded values stay
}

// A settings or camera file that is a FIFO, a link to /dev/zero, a folder or a link to /dev/null is
// refused at once with a message saying what it is; the settings read so far stay. Refused as the
// settings file, it leaves the built-in defaults, like a missing one.
TEST(Settings, WhatIsNoRegularFileIsRefusedAtOnceSayingWhatItIs) {
    QTemporaryDir dir;
    // Each entry is one kind of non-regular file created under dir; `what` names the kind and
    // `why` is the reason the message must give.
    for (const NonRegularFile& f : makeNonRegularFiles(dir, QStringLiteral("camera.ini"))) {
        SettingsFixture fx;
        ASSERT_TRUE(fx.evaluate("finesegments = 0.5;"));
        clearRecordedMessages();
        {
            // The unblocker is scoped around the read; released() staying false shows the reader
            // never waited on the FIFO.
            FifoUnblocker unblock(f.path);
            EXPECT_FALSE(evaluateScriptFile(f.path)) << f.what;
            EXPECT_FALSE(unblock.released()) << f.what << ": the reader waited on the FIFO";
        }
        ASSERT_EQ(recordedMessages().size(), 1) << f.what;
        EXPECT_EQ(recordedMessages()[0].title, "could not open");
        EXPECT_EQ(recordedMessages()[0].text, f.path + " was not read: " + f.why + ".");
        EXPECT_EQ(scriptNumber("finesegments", 0.01), 0.5) << f.what;
    }
    // The same kinds refused as the settings file: besides the message, keys then read as their
    // built-in defaults, as after a missing settings file, so hit_range gives 100.
    for (const NonRegularFile& f : makeNonRegularFiles(dir, QStringLiteral("setting.ini"))) {
        SettingsFixture fx;
        FifoUnblocker unblock(f.path);
        EXPECT_FALSE(loadSettingsFile(f.path)) << f.what;
        ASSERT_EQ(recordedMessages().size(), 1) << f.what;
        EXPECT_EQ(recordedMessages()[0].text, f.path + " was not read: " + f.why + ".");
        EXPECT_EQ(scriptInt("hit_range", 100), 100) << f.what << ": the built-in value";
        EXPECT_FALSE(unblock.released()) << f.what;
    }
}

// A script over the cap is refused unread.
TEST(Settings, AScriptOverTheCapIsRefusedUnread) {
    SettingsFixture fx;
    const QString path = fx.write("setting.ini", "hit_range = 30;\n");
    // Growing the file one byte past kMaxScriptFileBytes makes it too large without changing its
    // first line.
    ASSERT_TRUE(QFile(path).resize(kMaxScriptFileBytes + 1));
    EXPECT_FALSE(evaluateScriptFile(path));
    ASSERT_EQ(recordedMessages().size(), 1);
    EXPECT_EQ(
        recordedMessages()[0].text,
        path + " was not read: it holds 1.0 MB, more than the 1 MB a settings or camera file may hold.");
    // Zero rather than 100 shows that not even the first line ran and the store stayed unloaded.
    EXPECT_EQ(scriptInt("hit_range", 100), 0) << "nothing loaded";
}

// Both files evaluate into one scope: the camera file's beep = false overrides the first file's
// true, while keys it does not set keep their values.
TEST(Settings, LaterFilesAddToTheSameScope) {
    SettingsFixture fx;
    ASSERT_TRUE(fx.evaluate("finesegments = 0.5;\nbeep = true;\n", "setting.ini"));
    ASSERT_TRUE(fx.evaluate("camType = 1;\nbeep = false;\n", "camera.ini"));
    EXPECT_EQ(scriptNumber("finesegments", 0.01), 0.5);
    EXPECT_FALSE(scriptBool("beep", true));
    EXPECT_EQ(scriptInt("camType", 0), 1);
}

// Six assignments so that a line appended after them is line seven, which the ":7:" in the
// expected messages depends on.
const char* const kSixLines =
    "hit_range = 1;\n"
    "circle_scale = 2;\n"
    "opac_map = 3;\n"
    "deform_speed = 4;\n"
    "wheel_scale = 5;\n"
    "camType = 6;\n";

// A syntax error means the script is parsed but no line runs, yet the call returns true and the
// store counts as loaded. Keys therefore read as converted undefined (NaN, 0), not as their
// defaults.
TEST(Settings, SyntaxErrorOnLineSevenIsReportedAndExecutesNothing) {
    SettingsFixture fx;
    const QString path = fx.write("broken.ini", QString(kSixLines) + "g = ;\n");
    EXPECT_TRUE(evaluateScriptFile(path));  // a script with an error still counts as loaded
    ASSERT_EQ(recordedMessages().size(), 1);
    const Message m = recordedMessages()[0];
    EXPECT_EQ(m.level, MessageLevel::Critical);
    EXPECT_EQ(m.title, "Qt Script");
    EXPECT_EQ(m.text, path + ":7: SyntaxError: Expected token `numeric literal'");
    EXPECT_TRUE(std::isnan(scriptNumber("circle_scale", 0)));  // loaded, every key undefined
    EXPECT_EQ(scriptInt("hit_range", 9), 0);
}

// A runtime error stops at line seven: the six lines before have run, and orthoZoom on line eight
// never does, so it reads as NaN.
TEST(Settings, RuntimeErrorOnLineSevenKeepsTheLinesBefore) {
    SettingsFixture fx;
    const QString path = fx.write("broken.ini", QString(kSixLines) + "noSuchFunction();\northoZoom = 8;\n");
    EXPECT_TRUE(evaluateScriptFile(path));
    ASSERT_EQ(recordedMessages().size(), 1);
    EXPECT_EQ(recordedMessages()[0].text, path + ":7: ReferenceError: noSuchFunction is not defined");
    EXPECT_EQ(scriptInt("hit_range", 0), 1);
    EXPECT_EQ(scriptInt("camType", 0), 6);
    EXPECT_TRUE(std::isnan(scriptNumber("orthoZoom", 0)));
}

TEST(Settings, EndlessScriptIsInterruptedAndReported) {
    SettingsFixture fx;
    // Shortens the evaluation limit so the endless loop is stopped quickly; it is set back to 5000
    // right after the call, before any assertion can leave the test early.
    setScriptTimeout(200);
    const QString path = fx.write("camera.ini", "camType = 2;\nwhile (true) {}\n");
    EXPECT_TRUE(evaluateScriptFile(path));
    setScriptTimeout(5000);
    ASSERT_EQ(recordedMessages().size(), 1);
    EXPECT_EQ(recordedMessages()[0].title, "Qt Script");
    EXPECT_TRUE(recordedMessages()[0].text.startsWith(path + ": evaluation stopped"));
    // The assignment on line one ran before the loop was stopped, so its value stays.
    EXPECT_EQ(scriptInt("camType", 0), 2);
    // The engine works again afterwards.
    clearRecordedMessages();
    // A second evaluation that succeeds without a message shows the engine is usable after the
    // interruption.
    ASSERT_TRUE(fx.evaluate("camType = 3;"));
    EXPECT_EQ(scriptInt("camType", 0), 3);
    EXPECT_TRUE(recordedMessages().isEmpty());
}

// Reading a value converts it, and an object's conversion runs script code of its own.
TEST(Settings, EndlessConversionIsInterruptedToo) {
    SettingsFixture fx;
    setScriptTimeout(200);
    const QString path =
        fx.write("camera.ini", "camType = 4;\ncamLensAngle = {valueOf: function() { while (true) {} }};\n");
    // The "evaluation stopped" message comes from this call, so the endless valueOf runs while the
    // file is evaluated, not at a later read of camLensAngle.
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
    // A value that is no array, so reading it as a list fails and asks for a message.
    SettingsFixture fx;
    ASSERT_TRUE(fx.evaluate("area_analyze = 5;"));
    QThread* shownOn = nullptr;
    setMessageHandler([&](const Message&) { shownOn = QThread::currentThread(); });
    QStringList read{"not read"};
    // The worker gets its empty list at once; the message handler must not run on the worker
    // thread.
    std::thread worker([&]() { read = scriptStringList("area_analyze", false); });
    worker.join();
    EXPECT_TRUE(read.isEmpty());
    EXPECT_EQ(shownOn, nullptr);
    // The message reaches the handler only when the GUI thread processes its events, and only then
    // on that thread.
    QCoreApplication::processEvents();
    // Clears the handler before the checks so it holds no reference to `shownOn` past this test.
    setMessageHandler({});
    EXPECT_EQ(shownOn, QCoreApplication::instance()->thread());
    ASSERT_EQ(recordedMessages().size(), 1);
    EXPECT_EQ(recordedMessages()[0].text, "script syntax error area_analyze");
}

// Reads every key of the shipped settings file with defaults that differ from its values.
// max_pagerank_steps gives 10000 and 1000 for those two defaults, so the file leaves that key null
// and each caller's default applies; the same holds for screen giving an empty list.
TEST(Settings, DefaultSettingFileDefinesEveryKeyWithoutMessages) {
    SettingsFixture fx;
    ASSERT_TRUE(evaluateScriptFile(ORLAQUIN_SOURCE_DIR "/var/setting.ini"));
    EXPECT_FALSE(scriptBool("show_texture", true));
    EXPECT_EQ(scriptInt("hit_range", 0), 100);
    EXPECT_FALSE(scriptBool("show_node_info", true));
    EXPECT_EQ(scriptInt("defaultview_interpolate", 7), 0);
    EXPECT_TRUE(scriptBool("screen_frame", false));
    EXPECT_TRUE(scriptIntArray("screen", false).empty());
    EXPECT_EQ(scriptNumber("circle_scale", 0), 3.5);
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

// The first evaluation of the process may come from a worker: it is refused as well, and creates no
// engine on that thread.
TEST(Settings, EvaluationOffTheGuiThreadIsRefusedFromTheFirstCall) {
    SettingsFixture fx;
    // Without an engine, the worker's createScriptEngine is where it might build one; the checks
    // below show it does not.
    destroyScriptEngine();
    const QString path = fx.write("setting.ini", "beep = true;");
    // fx.write returns a path inside the fixture's folder; swapping "/x" for another name forms a
    // path that was never written.
    const QString missing = fx.write("x", "").replace("/x", "/no/such/camera.ini");
    bool result = true, missingResult = true;
    std::thread worker([&]() {
        createScriptEngine();
        result = evaluateScriptFile(path);
        missingResult = evaluateScriptFile(missing);
    });
    worker.join();
    EXPECT_FALSE(result);
    EXPECT_FALSE(missingResult);
    // Both calls fail silently, so the thread check runs before the missing file is even opened.
    EXPECT_TRUE(recordedMessages().isEmpty());  // refused before the file is even opened
    EXPECT_FALSE(scriptBool("beep", true));     // nothing loaded
    // Still false on the GUI thread: no engine exists until createScriptEngine is called here.
    EXPECT_FALSE(evaluateScriptFile(path));     // no engine was created on the worker
    createScriptEngine();
    EXPECT_TRUE(evaluateScriptFile(path));
    EXPECT_TRUE(scriptBool("beep", false));
}

// With an engine already loaded, a worker's evaluation still fails and beep keeps the value the
// GUI thread set.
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

// Started without a settings file: one message naming it, and every key reads as its default, also
// after a camera file has been loaded, until some script defines the key.
TEST(Settings, MissingSettingsFileGivesTheDefaultsAndOneMessage) {
    SettingsFixture fx;
    const QString missing = fx.write("x", "").replace("/x", "/var/setting.ini");
    // Only this failure is reported; the two missing camera files that follow add no message while
    // the settings file is unread, as the single recorded message below shows.
    EXPECT_FALSE(loadSettingsFile(missing));
    EXPECT_FALSE(evaluateScriptFile(fx.write("x", "").replace("/x", "/var/camera.ini")));
    EXPECT_FALSE(evaluateScriptFile(fx.write("x", "").replace("/x", "/var/camera_default.ini")));

    // After a failed settings load every getter returns its caller's default, unlike the zero an
    // untouched store gives.
    EXPECT_EQ(scriptInt("hit_range", 100), 100);
    EXPECT_TRUE(scriptBool("screen_frame", true));
    EXPECT_EQ(scriptNumber("deform_speed", 0.1), 0.1);
    EXPECT_EQ(scriptFloat("wheel_scale", 1.0f), 1.0f);
    EXPECT_EQ(scriptInt("max_pagerank_steps", 10000), 10000);
    EXPECT_EQ(scriptInt("max_pagerank_steps", 1000), 1000);
    EXPECT_TRUE(scriptIntArray("screen", false).empty());
    EXPECT_TRUE(scriptStringList("area_analyze", false).isEmpty());
    ASSERT_EQ(recordedMessages().size(), 1);
    EXPECT_EQ(recordedMessages()[0].level, MessageLevel::Warning);
    EXPECT_EQ(recordedMessages()[0].title, "could not open");
    EXPECT_EQ(recordedMessages()[0].text, missing);

    // A camera file may define any key: hit_range is taken from it, and camLensAngle = null falls
    // back to the default 30.
    ASSERT_TRUE(
        fx.evaluate("camType = 1;\ncamLensAngle = null;\ncamEye = 5;\nhit_range = 20;\n", "camera.ini"));
    EXPECT_EQ(scriptInt("camType", 0), 1);
    EXPECT_EQ(scriptNumber("camLensAngle", 30.0), 30.0);
    EXPECT_EQ(scriptInt("hit_range", 100), 20);              // defined by the camera file
    EXPECT_EQ(scriptNumber("circle_scale", 1.0), 1.0);       // still nowhere defined
    // An undefined key reads as an empty array with no message; a defined key that holds no array
    // adds one.
    EXPECT_TRUE(scriptNumberArray("camUp", false).empty());  // undefined: quietly empty
    EXPECT_EQ(recordedMessages().size(), 1);
    EXPECT_TRUE(scriptNumberArray("camEye", false).empty());  // defined, but no array
    ASSERT_EQ(recordedMessages().size(), 2);
    EXPECT_EQ(recordedMessages()[1].text, "script syntax error camEye");
}

// A camera file that cannot be opened is still reported while the settings file was read.
TEST(Settings, MissingCameraFileAfterTheSettingsIsReported) {
    // Once the settings file was read, a missing camera file is reported, unlike before the
    // settings load.
    SettingsFixture fx;
    ASSERT_TRUE(loadSettingsFile(fx.write("setting.ini", "hit_range = 30;")));
    EXPECT_FALSE(evaluateScriptFile(fx.write("x", "").replace("/x", "/camera.ini")));
    ASSERT_EQ(recordedMessages().size(), 1);
    EXPECT_EQ(recordedMessages()[0].title, "could not open");
    EXPECT_EQ(scriptInt("hit_range", 100), 30);
    // Undefined keys convert to NaN again, not to the caller's default.
    EXPECT_TRUE(std::isnan(scriptNumber("circle_scale", 1.0)));  // undefined keys convert as before
}

// Script lines that once crashed or swamped start-up. Each must evaluate, give the key's default
// (or an empty list) with the message "script syntax error <key>", and leave the engine working.
// A value that no key holds is never converted and costs nothing.
struct BadValueCase {
    // One bad script line and the key whose message it must produce.
    const char* name;
    const char* script;
    const char* key;  // the key that gets the message, or "" for none
};
void PrintTo(const BadValueCase& c, std::ostream* os) {
    *os << c.name;
}

// The "Unread" rows store the bad value under a name no key uses and expect no message; each other
// row assigns it to a key and expects one message naming that key.
const BadValueCase kBadValueCases[] = {
    {"CyclicArrayUnread", "var c = []; c.push(c);", ""},
    {"CyclicArrayAsNumber", "var c = []; c.push(c); finesegments = c;", "finesegments"},
    {"CyclicArrayAsList", "var c = []; c.push(c); area_analyze = c;", "area_analyze"},
    {"DeepArrayUnread", "var a = []; for (var i = 0; i < 100000; ++i) a = [a];", ""},
    {"DeepArrayAsNumber", "var a = []; for (var i = 0; i < 100000; ++i) a = [a]; hit_range = a;",
     "hit_range"},
    {"DeepArrayAsList", "var a = []; for (var i = 0; i < 100000; ++i) a = [a]; camEye = a;", "camEye"},
    {"SymbolUnread", "z = [Symbol('z')];", ""},
    {"SymbolInArrayAsList", "camUp = [Symbol('z')];", "camUp"},
    {"SymbolInArrayAsNumber", "hit_range = [Symbol('z')];", "hit_range"},
    {"SymbolAsNumber", "deform_speed = Symbol('z');", "deform_speed"},
    {"HugeArrayUnread", "var big = new Array(100000000);", ""},
    {"HugeArrayAsList", "screen = new Array(100000000);", "screen"},
    {"HugeArrayAsNumber", "opac_map = new Array(100000000);", "opac_map"},
    {"HugeStringInList", "area_analyze = ['x'.repeat(20000000)];", "area_analyze"},
    {"ThrowingValueOf", "circle_scale = {valueOf: function() { throw new Error('no'); }};", "circle_scale"},
    {"EndlessRecursion", "wheel_scale = {valueOf: function() { return +this; }};", "wheel_scale"},
    {"ThrowingToStringInNumberArray", "camType = [{toString: function() { throw 1; }}];", "camType"},
};

class BadValue : public ::testing::TestWithParam<BadValueCase> {};

TEST_P(BadValue, GetsTheDefaultAndOneMessage) {
    SettingsFixture fx;
    const BadValueCase& c = GetParam();
    // beep before and auto_save after the bad line show that the line neither stops evaluation nor
    // loses its neighbours.
    ASSERT_TRUE(fx.evaluate(QString("beep = true;\n") + c.script + "\nauto_save = true;\n"));
    EXPECT_TRUE(scriptBool("beep", false));
    EXPECT_TRUE(scriptBool("auto_save", false));
    const QString key = c.key;
    if (key.isEmpty()) {
        EXPECT_TRUE(recordedMessages().isEmpty());
    } else {
        ASSERT_EQ(recordedMessages().size(), 1);
        EXPECT_EQ(recordedMessages()[0].title, "Qt Script");
        EXPECT_EQ(recordedMessages()[0].text, "script syntax error " + key);
        // Every getter now gives its default or an empty list, and none of these reads adds a
        // message.
        EXPECT_EQ(scriptNumber(key, 7.5), 7.5);
        EXPECT_EQ(scriptInt(key, 7), 7);
        EXPECT_TRUE(scriptBool(key, true));
        EXPECT_TRUE(scriptNumberArray(key, false).empty());
        EXPECT_TRUE(scriptStringList(key, false).isEmpty());
        EXPECT_EQ(recordedMessages().size(), 1);  // reported once, at the evaluation
    }
    clearRecordedMessages();
    // A later evaluation works; in the list, elements that are not strings or numbers ([1] and
    // null) become empty strings while 2 becomes "2".
    ASSERT_TRUE(fx.evaluate("finesegments = 0.5; area_analyze = ['a', [1], null, 2];"));
    EXPECT_EQ(scriptNumber("finesegments", 0.01), 0.5);
    EXPECT_EQ(scriptStringList("area_analyze", false), (QStringList{"a", "", "", "2"}));
    EXPECT_TRUE(recordedMessages().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Settings, BadValue, ::testing::ValuesIn(kBadValueCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A string that doubles without end is stopped before it exhausts the memory.
TEST(Settings, RunawayMemoryIsInterruptedAndReported) {
    SettingsFixture fx;
    // 16 << 20 bytes is the 16 MB the expected message names; the limit goes back to 256 MB right
    // after the call.
    setScriptMemoryLimit(qint64(16) << 20);
    const QString path = fx.write("setting.ini", "camType = 3;\nvar s = 'x';\nwhile (true) s += s;\n");
    EXPECT_TRUE(evaluateScriptFile(path));
    setScriptMemoryLimit(qint64(256) << 20);
    ASSERT_EQ(recordedMessages().size(), 1);
    EXPECT_EQ(recordedMessages()[0].text,
              path + ": evaluation stopped: the script took more than 16 MB of memory");
    // The first line ran before the doubling loop was stopped, so camType keeps 3.
    EXPECT_EQ(scriptInt("camType", 0), 3);
    clearRecordedMessages();
    // The next evaluation works and records no message.
    ASSERT_TRUE(fx.evaluate("s = null; camType = 5;"));
    EXPECT_EQ(scriptInt("camType", 0), 5);
    EXPECT_TRUE(recordedMessages().isEmpty());
}

// Every key that the program's code reads is in the key table with the getter that reads it, and
// every key of the table is read somewhere.
TEST(Settings, KeyTableHoldsEveryKeyTheProgramReads) {
    // The getter kind each reader function implies; the checked readers and the camera loader's
    // helpers read through the same kinds as the plain getters.
    const QMap<QString, ScriptGetter> getters = {
        {"scriptBool", ScriptGetter::Bool},
        {"scriptNumber", ScriptGetter::Number},
        {"scriptFloat", ScriptGetter::Float},
        {"scriptInt", ScriptGetter::Int},
        {"scriptNumberArray", ScriptGetter::NumberArray},
        {"scriptIntArray", ScriptGetter::IntArray},
        {"scriptStringList", ScriptGetter::StringList},
        // the checked readers
        {"checkedNumber", ScriptGetter::Number},
        {"checkedNumberUsable", ScriptGetter::Number},
        {"checkedFloat", ScriptGetter::Float},
        {"checkedInt", ScriptGetter::Int},
        // the camera loader's helpers
        {"finiteNumber", ScriptGetter::Number},
        {"readVector", ScriptGetter::NumberArray},
    };
    // Captures a reader's name and its first argument when that is a string literal, bare or
    // wrapped in QStringLiteral, QString or QLatin1String: checkedInt("hit_range", ...) yields
    // "checkedInt" and "hit_range". A key passed in a variable is not matched.
    const QRegularExpression call(
        "\\b(script\\w+|checked\\w+|finiteNumber|readVector)\\(\\s*(?:QStringLiteral\\(|QString\\(|"
        "QLatin1String\\()?\"([^\"]+)\"");
    QMap<QString, ScriptGetter> table;
    // The program's own key table, which the scan checks in both directions.
    for (const ScriptKey& k : scriptKeys()) table.insert(k.name, k.getter);
    QSet<QString> read;
    for (const char* folder : {"city", "ui", "network", "spatial"}) {
        QDirIterator it(QString(ORLAQUIN_SOURCE_DIR "/") + folder, {"*.cpp", "*.h"}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (path.contains(QStringLiteral("/node_modules/"))) continue;
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            const QString text = QString::fromUtf8(f.readAll());
            auto m = call.globalMatch(text);
            while (m.hasNext()) {
                const auto match = m.next();
                // Names that fit the pattern but are not readers in `getters` are skipped.
                if (!getters.contains(match.captured(1))) continue;
                const QString key = match.captured(2);
                EXPECT_TRUE(table.contains(key))
                    << key.toStdString() << " in " << it.filePath().toStdString();
                EXPECT_EQ(table.value(key), getters.value(match.captured(1))) << key.toStdString();
                read.insert(key);
            }
        }
    }
    // The other direction: a key in the table that no source file reads fails here.
    for (const QString& key : table.keys()) EXPECT_TRUE(read.contains(key)) << key.toStdString();
}

// The worker reads its settings while the GUI thread evaluates camera files into the same scope.
TEST(Settings, WorkerReadsWhileTheGuiThreadEvaluatesCameraFiles) {
    SettingsFixture fx;
    ASSERT_TRUE(
        fx.evaluate(QString::fromUtf8("finesegments = 0.25;\narea_analyze = ['Gebäude', 'parking'];\n")));
    // The camera file sets none of the keys the worker reads, so any other value the worker sees
    // counts as wrong.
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
    // Runs at least 100 evaluations and keeps going until the worker has made 100 reads, so the
    // two threads truly overlap.
    for (int i = 0; i < 100 || reads < 100; ++i) ASSERT_TRUE(evaluateScriptFile(camera));
    done = true;
    worker.join();
    EXPECT_EQ(wrong, 0);
    // The camera values are read correctly after all the concurrent evaluations.
    EXPECT_EQ(scriptNumberArray("camEye", false), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(scriptNumber("camLensAngle", 30.0), 45.0);
    EXPECT_TRUE(recordedMessages().isEmpty());
}

}  // namespace
