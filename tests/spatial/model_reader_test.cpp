#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <memory>
#include <random>

#include "common/non_regular_files.h"
#include "exonx_model.h"
#include "file_read.h"
#include "model3dm_stream.h"
#include "progress.h"

namespace {

// Run with "reader" and a folder, it writes reader_v5.3dm and reader_v7.3dm there; Fixtures checks
// both files exist.
const QString kGenerator = QStringLiteral(ORLAQUIN_FIXTURES_DIR "/generate_models.js");
const QString kBridgeScript = QStringLiteral(ORLAQUIN_SOURCE_DIR "/spatial/model3dm/model3dm.js");

// Sets an environment variable for the lifetime of the guard and restores it afterwards.
class EnvGuard {
public:
    // _had is read before qputenv overwrites the variable, so the destructor can tell a variable
    // that was unset from one that was set to an empty value.
    EnvGuard(const char* name, const QByteArray& value) : _name(name), _had(qEnvironmentVariableIsSet(name)) {
        if (_had) _old = qgetenv(name);
        qputenv(name, value);
    }
    // Restores the old value, or removes the variable if it had none, so one test's override never
    // leaks into the next.
    ~EnvGuard() {
        if (_had)
            qputenv(_name, _old);
        else
            qunsetenv(_name);
    }

private:
    // Only the pointer is kept; every caller here passes a string literal, which outlives the
    // guard.
    const char* _name;
    bool _had;
    QByteArray _old;
};

// The start of a stand-in bridge that speaks the bridge's protocol: frame(kind, bytes) writes one
// frame, the hello is sent, and answer(data) is called with each request's body.
const QByteArray kFakeServe =
    "const frame = (k, b) => { const h = Buffer.alloc(5); h.write(k, 0, 'latin1');\n"
    "  h.writeUInt32LE(b.length, 1); process.stdout.write(Buffer.concat([h, b])); };\n"
    "const u32 = (v) => { const b = Buffer.alloc(4); b.writeUInt32LE(v); return b; };\n"
    "frame('H', u32(1));\n"
    "const answer = (f) => process.stdin.on('data', f);\n";

// True only when the file opens and every byte is written; a short write counts as failure.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Yields an empty array when the file cannot be opened, so a failed read of the good model would
// make the truncated case an empty file.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Runs node with `args`; returns standard output, or fails the test.
QByteArray runNode(const QStringList& args) {
    // The program is looked up on PATH each time, so the no_node case's PATH override would affect
    // this too while its guard lives.
    QProcess p;
    p.start(QStandardPaths::findExecutable("node"), args);
    // EXPECT rather than ASSERT: the test goes on and gets whatever output there was, and its own
    // size check catches an empty stream.
    EXPECT_TRUE(p.waitForFinished(120000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
    return p.readAllStandardOutput();
}

// The default tolerance of 1e-12 allows for rounding in values the bridge computes, such as points
// on arcs.
void expectNear(const Point3d& actual, const Point3d& expected, double tol = 1e-12) {
    EXPECT_NEAR(actual.x, expected.x, tol);
    EXPECT_NEAR(actual.y, expected.y, tol);
    EXPECT_NEAR(actual.z, expected.z, tol);
}

// The ASSERT returns only from this helper on a size mismatch; the calling test keeps running with
// that failure recorded.
void expectPoints(const std::vector<Point3d>& actual, const std::vector<Point3d>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        // Adds the point index to any failure message from expectNear.
        SCOPED_TRACE(i);
        expectNear(actual[i], expected[i]);
    }
}

// The models written by tests/fixtures/generate_models.js, generated once per test program.
class Fixtures {
public:
    // Function-local static: the generator runs on the first test that asks and its temporary
    // folder is removed when the program ends.
    static Fixtures& get() {
        static Fixtures f;
        return f;
    }
    QString path(int version) const { return _dir.filePath(QString("reader_v%1.3dm").arg(version)); }
    bool ok() const { return _ok; }

private:
    // ok holds only when node finishes within 120 s with exit code 0 and both model files exist;
    // otherwise one failure is added here and each test fails on its ASSERT of ok().
    Fixtures() {
        QProcess p;
        p.start(QStandardPaths::findExecutable("node"), {kGenerator, "reader", _dir.path()});
        _ok = p.waitForFinished(120000) && p.exitCode() == 0 && QFile::exists(path(5)) &&
              QFile::exists(path(7));
        if (!_ok) ADD_FAILURE() << "fixture generator failed: " << p.readAllStandardError().constData();
    }
    QTemporaryDir _dir;
    bool _ok = false;
};

// The parameter is the file version to read, 5 or 7.
class ModelReaderTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        ASSERT_TRUE(Fixtures::get().ok());
        // Each test starts from a fresh read of the fixture for its version.
        model.read(Fixtures::get().path(GetParam()));
        // The log must be exactly this one line; any warning would fail every test of the suite.
        ASSERT_EQ(model._log, "Successfully read\n");
    }
    EXONX_Model model;
};

TEST_P(ModelReaderTest, ReadsLayersMaterialsAndFileFacts) {
    // The archive version is ten times the file version: reader_v7.3dm reads as 70.
    EXPECT_EQ(model._archive_version, GetParam() * 10);
    EXPECT_EQ(model._file_path, Fixtures::get().path(GetParam()));
    EXPECT_EQ(model._folder, QFileInfo(Fixtures::get().path(GetParam())).absoluteDir());

    struct Layer {
        const char* name;
        bool visible;
        int material;
    };
    // Listed in index order; a material of -1 means the layer names no render material, and only
    // "google" uses material 1.
    const Layer layers[] = {{"street", true, -1},
                            {"hidden_layer", false, -1},
                            {"Spatial_Check_AREA", true, -1},
                            {"google", true, 1},
                            {"stations \u00e9t\u00e9", true, -1}};
    // Five layers, so valid indices are 0 to 4.
    ASSERT_EQ(model._layers.size(), std::size(layers));
    for (size_t i = 0; i < std::size(layers); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(model._layers[i].index, int(i));
        EXPECT_EQ(model._layers[i].name, QString::fromUtf8(layers[i].name));
        EXPECT_EQ(model._layers[i].visible, layers[i].visible);
        EXPECT_EQ(model._layers[i].renderMaterialIndex, layers[i].material);
        EXPECT_EQ(model.layerFromIndex(int(i)), &model._layers[i]);
    }
    // Index -1 and index 5, one past the last layer, both give no layer.
    EXPECT_EQ(model.layerFromIndex(-1), nullptr);
    EXPECT_EQ(model.layerFromIndex(5), nullptr);

    // Material 0 has no texture; only material 1, the one "google" names, carries a texture path.
    ASSERT_EQ(model._materials.size(), 2u);
    EXPECT_EQ(model._materials[0].texturePath, "");
    EXPECT_EQ(model._materials[1].texturePath, "/textures/ground.png");
}

TEST_P(ModelReaderTest, ReadsObjectsInFileOrderWithTheirAttributes) {
    using T = ModelObjectType;
    struct Object {
        T type;
        int layer;
        bool hidden;
        int materialSource;
        int materialIndex;
        int geometry;
        bool counts;
    };
    // In file order. geometry indexes the list of the object's own kind (_curves, _textDots,
    // _points, _meshes, _breps), -1 for Other; counts is false for an object that is hidden itself
    // or lies on hidden_layer, index 1.
    const Object objects[] = {
        {T::Curve, 0, false, 0, -1, 0, true},   {T::Curve, 0, false, 0, -1, 1, true},
        {T::Curve, 0, false, 0, -1, 2, true},   {T::Curve, 0, false, 0, -1, 3, true},
        {T::Curve, 0, false, 0, -1, 4, true},   {T::Curve, 0, false, 0, -1, 5, true},
        {T::Curve, 0, false, 0, -1, 6, true},   {T::Curve, 1, false, 0, -1, 7, false},  // hidden layer
        {T::Curve, 0, true, 0, -1, 8, false},                                           // hidden object
        {T::TextDot, 4, false, 0, -1, 0, true}, {T::Point, 0, false, 0, -1, 0, true},   // locked counts
        {T::Mesh, 0, false, 0, -1, 0, true},    {T::Mesh, 0, false, 0, -1, 1, true},
        {T::Brep, 3, false, 1, 1, 0, true},     {T::Brep, 3, false, 0, -1, 1, true},
        {T::Curve, 2, false, 0, -1, 9, true},   {T::Mesh, 0, true, 0, -1, 2, false},
        {T::Mesh, 1, false, 0, -1, 3, false},   {T::Other, 0, false, 0, -1, -1, true},
    };
    // 19 objects; ReadsAFileWhosePathIsNotAscii and the stream decoder test expect that same
    // count.
    ASSERT_EQ(model._objects.size(), std::size(objects));
    for (size_t i = 0; i < std::size(objects); ++i) {
        SCOPED_TRACE(i);
        const ModelObject& o = model._objects[i];
        EXPECT_EQ(o.type, objects[i].type);
        EXPECT_EQ(o.layerIndex, objects[i].layer);
        EXPECT_EQ(o.hidden, objects[i].hidden);
        EXPECT_EQ(o.materialSource, objects[i].materialSource);
        EXPECT_EQ(o.materialIndex, objects[i].materialIndex);
        EXPECT_EQ(o.geometryIndex, objects[i].geometry);
        // Object 7 lies on layer 1, hidden_layer, so it does not count although the object itself
        // is not hidden.
        EXPECT_EQ(model.counts(o), objects[i].counts);
    }
    // Both frames render with the textured material: one by its own index, one through its layer.
    EXPECT_EQ(model.renderMaterial(model._objects[13]), &model._materials[1]);
    // Object 14 has material source 0 and index -1, so its material comes from layer 3, "google",
    // whose render material is 1.
    EXPECT_EQ(model.renderMaterial(model._objects[14]), &model._materials[1]);
    // Object 0 on "street" has neither its own material nor one from its layer, so no material is
    // found.
    EXPECT_EQ(model.renderMaterial(model._objects[0]), nullptr);
}

TEST_P(ModelReaderTest, ReadsEveryCurveKind) {
    using K = CurveKind;
    struct Curve {
        K kind;
        Point3d start, end;
        bool isPolyline;
        std::vector<Point3d> polyline;
        std::vector<std::array<Point3d, 2>> segments;
        std::vector<Point3d> atIntegers;
    };
    // In the order of the curve geometry indices 0 to 9 above. A curve that is no polyline has
    // empty polyline points; segment ends are listed only for polycurves; the last curve is a
    // closed square whose start equals its end.
    const Curve curves[] = {
        {K::Nurbs, {0, 0, 0}, {10, 10, 0}, true, {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}}, {}, {}},
        {K::Nurbs, {0, 0, 0}, {4, 0, 0}, false, {}, {}, {}},
        {K::Polyline,
         {0, 0, 0},
         {0, 5, 3},
         true,
         {{0, 0, 0}, {5, 0, 1}, {5, 5, 2}, {0, 5, 3}},
         {},
         {{0, 0, 0}, {5, 0, 1}, {5, 5, 2}, {0, 5, 3}}},
        {K::PolyCurve,
         {0, 0, 0},
         {2, 1, 0},
         true,
         {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {2, 1, 0}},
         {{{{0, 0, 0}, {1, 0, 0}}}, {{{1, 0, 0}, {1, 1, 0}}}, {{{1, 1, 0}, {2, 1, 0}}}},
         {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}},
        {K::PolyCurve,
         {0, 0, 0},
         {3, 0, 0},
         false,
         {},
         {{{{0, 0, 0}, {1, 0, 0}}}, {{{1, 0, 0}, {3, 0, 0}}}},
         {{0, 0, 0}, {1, 0, 0}}},
        {K::Line, {1, 2, 3}, {4, 5, 6}, true, {{1, 2, 3}, {4, 5, 6}}, {}, {}},
        {K::Arc, {2, 0, 0}, {0, 2, 0}, false, {}, {}, {}},
        {K::Polyline, {0, 0, 0}, {1, 1, 0}, true, {{0, 0, 0}, {1, 1, 0}}, {}, {{0, 0, 0}, {1, 1, 0}}},
        {K::Polyline, {2, 2, 0}, {3, 3, 0}, true, {{2, 2, 0}, {3, 3, 0}}, {}, {{2, 2, 0}, {3, 3, 0}}},
        {K::Polyline,
         {0, 0, 5},
         {0, 0, 5},
         true,
         {{0, 0, 5}, {100, 0, 5}, {100, 100, 5}, {0, 100, 5}, {0, 0, 5}},
         {},
         {{0, 0, 5}, {100, 0, 5}, {100, 100, 5}, {0, 100, 5}, {0, 0, 5}}},
    };
    // Ten curves: geometry indices 0 to 9 in the objects table.
    ASSERT_EQ(model._curves.size(), std::size(curves));
    for (size_t i = 0; i < std::size(curves); ++i) {
        SCOPED_TRACE(i);
        const ModelCurve& c = model._curves[i];
        EXPECT_EQ(c.kind, curves[i].kind);
        expectNear(c.start, curves[i].start);
        expectNear(c.end, curves[i].end);
        EXPECT_EQ(c.isPolyline, curves[i].isPolyline);
        expectPoints(c.polylinePoints, curves[i].polyline);
        // segmentCount must match the number of segment-end pairs read for every kind, so it is 0
        // for all but the two polycurves.
        EXPECT_EQ(c.segmentCount, int(curves[i].segments.size()));
        ASSERT_EQ(c.segmentEnds.size(), curves[i].segments.size());
        for (size_t s = 0; s < c.segmentEnds.size(); ++s) {
            expectNear(c.segmentEnds[s][0], curves[i].segments[s][0]);
            expectNear(c.segmentEnds[s][1], curves[i].segments[s][1]);
        }
        // For polylines these match the vertices; for the polycurves they are the segment starts
        // only, so three points for three segments.
        expectPoints(c.pointsAtIntegers, curves[i].atIntegers);
    }
}

TEST_P(ModelReaderTest, ReadsDotsPointsMeshesAndBreps) {
    // One text dot, object 9 on the "stations" layer, whose text keeps its accented character.
    ASSERT_EQ(model._textDots.size(), 1u);
    EXPECT_EQ(model._textDots[0].point, Point3d(3, 4, 0));
    EXPECT_EQ(model._textDots[0].text, QString::fromUtf8("Caf\u00e9,40"));
    ASSERT_EQ(model._points.size(), 1u);
    EXPECT_EQ(model._points[0], Point3d(7, 8, 9));

    // Four meshes, geometry indices 0 to 3 in the objects table, two of them not counted.
    ASSERT_EQ(model._meshes.size(), 4u);
    // Vertices keep double precision: 0.1 is no float.
    const std::vector<Point3d> quad = {{0.1, 0.2, 0.3}, {1.1, 0.2, 0.3}, {1.1, 1.2, 0.3}, {0.1, 1.2, 0.3}};
    // Exact equality, not a tolerance: a vertex stored as float would not compare equal to 0.1 as
    // a double.
    EXPECT_EQ(model._meshes[0].vertices, quad);
    ASSERT_EQ(model._meshes[0].faces.size(), 1u);
    // A quad face stores count 4 and all four indices.
    EXPECT_EQ(model._meshes[0].faces[0].count, 4);
    EXPECT_EQ(model._meshes[0].faces[0].v, (std::array<int, 4>{{0, 1, 2, 3}}));

    const std::vector<Point3d> two = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 1}};
    EXPECT_EQ(model._meshes[1].vertices, two);
    ASSERT_EQ(model._meshes[1].faces.size(), 2u);
    EXPECT_EQ(model._meshes[1].faces[0].count, 3);
    // A triangle stores count 3 and repeats its last index in the fourth slot: 0, 1, 2 becomes 0,
    // 1, 2, 2.
    EXPECT_EQ(model._meshes[1].faces[0].v, (std::array<int, 4>{{0, 1, 2, 2}}));
    EXPECT_EQ(model._meshes[1].faces[1].count, 3);
    EXPECT_EQ(model._meshes[1].faces[1].v, (std::array<int, 4>{{0, 2, 3, 3}}));

    // Two breps, the textured frames; only their bounding boxes are read.
    ASSERT_EQ(model._breps.size(), 2u);
    expectNear(model._breps[0].boxMin, {0, 0, 0});
    expectNear(model._breps[0].boxMax, {10, 20, 5});
    expectNear(model._breps[1].boxMin, {1, 1, 1});
    expectNear(model._breps[1].boxMax, {2, 2, 2});
}

// Each version runs as its own test, named "v5" and "v7" by the lambda below.
INSTANTIATE_TEST_SUITE_P(FileVersions, ModelReaderTest, ::testing::Values(5, 7),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "v" + std::to_string(info.param);
                         });

// ---- failures: each leaves the model empty, keeps the last good path, and says why ----

struct FailureCase {
    // Also the test's name and the key the test body switches on.
    const char* name;
    // The first log line must equal this exactly.
    const char* firstLine;  // the reader's message
    // Only a substring of the second log line; an empty cause matches any line.
    const char* cause;      // a part of the second line
};
// Makes gtest print the case name in failure messages instead of the raw bytes of the struct.
void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

// SetUp first reads the good v7 model, so each case shows that a failed read empties a model that
// was full and keeps the good path.
class ModelReaderFailureTest : public ::testing::TestWithParam<FailureCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(Fixtures::get().ok());
        ASSERT_TRUE(dir.isValid());
        good = Fixtures::get().path(7);
        model.read(good);
        ASSERT_FALSE(model._objects.empty());
    }
    // A bridge folder holding `script` and, unless told otherwise, a stand-in for rhino3dm.
    QString fakeBridge(const QByteArray& script, bool withModules = true) {
        QString bridge = dir.filePath("bridge");
        QDir().mkpath(bridge + "/node_modules/rhino3dm");
        // The rhino3dm folder made just above is removed again, leaving the bridge folder without
        // node_modules.
        if (!withModules) QDir(bridge + "/node_modules").removeRecursively();
        if (withModules) writeFile(bridge + "/node_modules/rhino3dm/package.json", "{}");
        writeFile(bridge + "/model3dm.js", script);
        return bridge;
    }
    QTemporaryDir dir;
    QString good;
    EXONX_Model model;
};

TEST_P(ModelReaderFailureTest, EndsWithAnEmptyModelAndItsMessage) {
    const std::string name = GetParam().name;
    QString path = good;
    // The guard lives to the end of the test, so the override covers the read and is undone
    // afterwards.
    std::unique_ptr<EnvGuard> env;
    if (name == "missing_file") {
        path = dir.filePath("nothing_here.3dm");
    } else if (name == "empty_path") {
        path = "";
    } else if (name == "folder") {
        path = dir.path();
    } else if (name == "not_a_3dm") {
        path = dir.filePath("text.3dm");
        writeFile(path, "this is no model\n");
    } else if (name == "empty_file") {
        path = dir.filePath("empty.3dm");
        writeFile(path, "");
    } else if (name == "truncated") {
        path = dir.filePath("truncated.3dm");
        QByteArray bytes = readFile(good);
        writeFile(path, bytes.left(bytes.size() / 2));
    } else if (name == "empty_bridge_folder") {
        QDir().mkpath(dir.filePath("empty"));
        // An existing bridge folder with neither a script nor modules.
        env = std::make_unique<EnvGuard>("ORLAQUIN_MODEL3DM", dir.filePath("empty").toLocal8Bit());
    } else if (name == "no_node_modules") {
        // The real bridge script, but with no rhino3dm installed beside it.
        env = std::make_unique<EnvGuard>("ORLAQUIN_MODEL3DM",
                                         fakeBridge(readFile(kBridgeScript), false).toLocal8Bit());
    } else if (name == "no_node") {
        QDir().mkpath(dir.filePath("bin"));
        // PATH names only an empty folder, so no node executable can be found.
        env = std::make_unique<EnvGuard>("PATH", dir.filePath("bin").toLocal8Bit());
    } else if (name == "garbage_output") {
        // Well-framed data of about 26000 bytes that is no model stream, followed by a 'K' frame.
        env = std::make_unique<EnvGuard>(
            "ORLAQUIN_MODEL3DM",
            fakeBridge(kFakeServe + "answer(() => { frame('D', Buffer.from('Lorem ipsum dolor sit amet'.repeat(1000)));\n"
                                    "  frame('K', Buffer.from([0])); });\n")
                .toLocal8Bit());
    } else if (name == "unframed_output") {
        // Raw text without the hello frame or any framing.
        env = std::make_unique<EnvGuard>(
            "ORLAQUIN_MODEL3DM",
            fakeBridge("process.stdout.write('Lorem ipsum dolor sit amet'.repeat(1000));\n").toLocal8Bit());
    } else if (name == "absurd_counts") {
        // A good header, then a layer count no stream could hold.
        env = std::make_unique<EnvGuard>(
            "ORLAQUIN_MODEL3DM",
            fakeBridge(kFakeServe + "answer(() => { const b = Buffer.alloc(16, 0xff); b.write('O3DM');\n"
                                    "  b.writeUInt32LE(2, 4); b.writeInt32LE(70, 8); frame('D', b);\n"
                                    "  frame('K', Buffer.from([0])); });\n")
                .toLocal8Bit());
    } else if (name == "script_dies") {
        // In the middle of its answer.
        env = std::make_unique<EnvGuard>(
            "ORLAQUIN_MODEL3DM",
            fakeBridge(kFakeServe + "answer(() => { frame('D', Buffer.from('O3DM'));\n"
                                    "  process.kill(process.pid, 'SIGKILL'); });\n")
                .toLocal8Bit());
    } else if (name == "script_throws") {
        // The script throws before its hello; the thrown message must reach the log.
        env = std::make_unique<EnvGuard>("ORLAQUIN_MODEL3DM",
                                         fakeBridge("throw new Error('boom');\n").toLocal8Bit());
    } else if (name == "script_hangs") {
        // A short limit so the hanging script fails in 1.5 s; the default is set back right after
        // the read.
        EXONX_Model::setReadTimeoutMs(1500);
        env = std::make_unique<EnvGuard>("ORLAQUIN_MODEL3DM",
                                         fakeBridge("setInterval(() => {}, 1000);\n").toLocal8Bit());
    }

    model.read(path);
    // Restored whatever the case, so no later test runs with a short or long limit.
    EXONX_Model::setReadTimeoutMs(120000);

    // The log ends with a newline, so a two-line log splits into at least two parts.
    const QStringList lines = model._log.split('\n');
    ASSERT_GE(lines.size(), 2) << model._log.toStdString();
    EXPECT_EQ(lines[0], GetParam().firstLine);
    // For empty_path and folder the cause is empty, so only the first line is checked.
    EXPECT_TRUE(lines[1].contains(GetParam().cause)) << lines[1].toStdString();
    EXPECT_FALSE(model._log.contains("Successfully read"));
    EXPECT_TRUE(model._layers.empty());
    EXPECT_TRUE(model._materials.empty());
    EXPECT_TRUE(model._objects.empty());
    EXPECT_TRUE(model._curves.empty());
    EXPECT_TRUE(model._meshes.empty());
    EXPECT_TRUE(model._breps.empty());
    // The good read in SetUp set these; a failed read leaves them alone.
    EXPECT_EQ(model._file_path, good);  // the path and folder of the last successful read stay
    EXPECT_EQ(model._folder, QFileInfo(good).absoluteDir());
}

// Opening failures give "  Unable to open file."; anything that fails after the file opened gives
// "SErrors during reading".
const FailureCase kFailures[] = {
    {"missing_file", "  Unable to open file.", "nothing_here.3dm"},
    {"empty_path", "  Unable to open file.", ""},
    {"folder", "  Unable to open file.", ""},
    {"not_a_3dm", "SErrors during reading", "could not read the file"},
    {"empty_file", "SErrors during reading", "could not read the file"},
    {"truncated", "SErrors during reading", "could not read the file"},
    {"empty_bridge_folder", "SErrors during reading", "bridge is missing"},
    {"no_node_modules", "SErrors during reading", "rhino3dm is not installed"},
    {"no_node", "SErrors during reading", "Node.js"},
    {"garbage_output", "SErrors during reading", "not a model stream"},
    {"unframed_output", "SErrors during reading", "out of protocol"},
    {"absurd_counts", "SErrors during reading", "absurd layer count"},
    {"script_dies", "SErrors during reading", "died"},
    {"script_throws", "SErrors during reading", "boom"},
    {"script_hangs", "SErrors during reading", "longer than"},
};

// The lambda names each instance after its case, such as Cases/script_dies.
INSTANTIATE_TEST_SUITE_P(Cases, ModelReaderFailureTest, ::testing::ValuesIn(kFailures),
                         [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

// A model path that names a FIFO, a link to /dev/zero, a folder or a link to /dev/null: refused at
// once, the log naming what it is. The bridge checks the file it opens itself: handed such a path
// directly, it refuses it too without waiting, and it reads no more than the cap it is given.
TEST(ModelReader, WhatIsNoRegularFileIsRefusedByTheReaderAndTheBridge) {
    ASSERT_TRUE(Fixtures::get().ok());
    QTemporaryDir dir;
    // Each file is made in the temporary folder and named after the model file town.3dm.
    for (const NonRegularFile& f : makeNonRegularFiles(dir, QStringLiteral("town.3dm"))) {
        // Opens the FIFO from the other end if a reader blocks on it; released() reports whether
        // that happened.
        FifoUnblocker unblock(f.path);
        EXONX_Model model;
        model.read(f.path);
        // Three lines: the open failure, the path itself, and the reason why the path is no
        // regular file.
        EXPECT_EQ(model._log, "  Unable to open file.\n" + f.path + "\n  " + f.why + "\n") << f.what;
        EXPECT_TRUE(model._objects.empty());
        // The model is fresh, so with no earlier good read its path stays empty.
        EXPECT_TRUE(model._file_path.isEmpty());

        QProcess p;
        // The bridge itself, given the reader's own byte cap, so its checks match what the reader
        // would hand it.
        p.start(QStandardPaths::findExecutable("node"),
                {kBridgeScript, "read", f.path, QString::number(kMaxModelFileBytes)});
        ASSERT_TRUE(p.waitForFinished(60000)) << f.what;
        // Exit code 2 with the same reason text on stderr that the reader puts in its log, and
        // nothing on stdout.
        EXPECT_EQ(p.exitCode(), 2) << f.what;
        EXPECT_EQ(p.readAllStandardError().trimmed(), f.why.toUtf8()) << f.what;
        EXPECT_TRUE(p.readAllStandardOutput().isEmpty()) << f.what;
        // Released would mean something opened the FIFO and waited on it.
        EXPECT_FALSE(unblock.released()) << f.what << ": a reader waited on the FIFO";
    }
    // A model one byte over the cap the bridge is given.
    const QString model = Fixtures::get().path(7);
    const qint64 size = QFileInfo(model).size();
    QProcess p;
    p.start(QStandardPaths::findExecutable("node"),
            {kBridgeScript, "read", model, QString::number(size - 1)});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 2);
    EXPECT_EQ(p.readAllStandardError().trimmed(),
              QString("it holds more than the %1 bytes a .3dm model may hold").arg(size - 1).toUtf8());
}

TEST(ModelReader, ReadsAFileWhosePathIsNotAscii) {
    ASSERT_TRUE(Fixtures::get().ok());
    QTemporaryDir dir;
    // Accented and CJK characters in the path, which the reader must hand to the bridge intact.
    const QString path = dir.filePath(QString::fromUtf8("mod\u00e8le \u00fc \u6a21\u578b.3dm"));
    ASSERT_TRUE(QFile::copy(Fixtures::get().path(7), path));
    EXONX_Model model;
    model.read(path);
    EXPECT_EQ(model._log, "Successfully read\n");
    // Same 19 objects as the fixture read under its own name.
    EXPECT_EQ(model._objects.size(), 19u);
    EXPECT_EQ(model._file_path, path);
}

// A stop request ends a read that would otherwise wait for the reader's time limit (a reader busy
// with a huge or hostile file): the model is left empty and the log says it was stopped.
TEST(ModelReader, StopRequestEndsTheRead) {
    QTemporaryDir dir;
    const QString bridge = dir.filePath("bridge");
    QDir().mkpath(bridge + "/node_modules/rhino3dm");
    ASSERT_TRUE(writeFile(bridge + "/node_modules/rhino3dm/package.json", "{}"));
    // A bridge that never answers, not even with a hello.
    ASSERT_TRUE(writeFile(bridge + "/model3dm.js", "setInterval(() => {}, 1000);\n"));
    const QString path = dir.filePath("town.3dm");
    // Any bytes do: the bridge never reads the file, and the path only has to name a regular file.
    ASSERT_TRUE(writeFile(path, "any bytes"));
    EnvGuard env("ORLAQUIN_MODEL3DM", bridge.toLocal8Bit());
    // 30 s: the test must end far sooner, through the stop alone, and the log must not name the
    // time limit.
    EXONX_Model::setReadTimeoutMs(30000);
    Progress progress;
    // The stop is asked for before the read begins, so the read must notice a stop already
    // pending.
    progress.requestStop();
    EXONX_Model model;
    model.read(path, &progress);
    EXONX_Model::setReadTimeoutMs(120000);
    EXPECT_TRUE(model._log.startsWith("SErrors during reading\n")) << qPrintable(model._log);
    EXPECT_TRUE(model._log.contains("stopped")) << qPrintable(model._log);
    EXPECT_FALSE(model._log.contains("longer than")) << qPrintable(model._log);
    // The model is fresh, so no earlier good read left a path to keep.
    EXPECT_TRUE(model._file_path.isEmpty());
    EXPECT_TRUE(model._objects.empty());
}

// The real street model with buildings of the data folder.
TEST(ModelReader, ReadsPiedmont) {
    // Skipped, not failed, when the data folder does not hold this model.
    const QString path = QStringLiteral(ORLAQUIN_DATA_DIR "/piedmont.3dm");
    if (!QFile::exists(path)) GTEST_SKIP() << "no data folder";
    EXONX_Model model;
    model.read(path);
    ASSERT_EQ(model._log, "Successfully read\n");
    EXPECT_EQ(model._archive_version, 70);
    EXPECT_EQ(model._curves.size(), 2305u);
    EXPECT_EQ(model._meshes.size(), 4700u);
    size_t faces = 0;
    for (const ModelMesh& m : model._meshes) {
        faces += m.faces.size();
        for (const ModelMeshFace& f : m.faces)
            for (int i = 0; i < f.count; ++i) ASSERT_LT(size_t(f.v[i]), m.vertices.size());
    }
    // A lower bound, not an exact count.
    EXPECT_GT(faces, 40000u);
    QStringList names;
    for (const ModelLayer& l : model._layers) names << l.name;
    for (const char* name : {"street", "oneway", "edge_2", "edge_3", "buildings", "stations", "parking"})
        EXPECT_TRUE(names.contains(name)) << name;
}

// ---- the stream decoder on its own ----

TEST(Model3dmStream, EveryTruncationAndEveryCorruptionFailsCleanly) {
    ASSERT_TRUE(Fixtures::get().ok());
    // The real bridge's output for the v7 fixture, decoded below without any process.
    const QByteArray stream =
        runNode({kBridgeScript, "read", Fixtures::get().path(7), QString::number(kMaxModelFileBytes)});
    ASSERT_GT(stream.size(), 100);

    EXONX_Model model;
    QString error;
    // The whole stream decodes; the model filled here shows below that a failed decode clears what
    // was there.
    ASSERT_TRUE(decodeModel3dmStream(stream.constData(), size_t(stream.size()), model, error))
        << error.toStdString();
    EXPECT_EQ(model._objects.size(), 19u);

    // Every proper prefix is refused and leaves nothing behind.
    for (int n = 0; n < stream.size(); ++n) {
        error.clear();
        // Every length from 0 up to one short of the whole stream; each must fail with a message.
        ASSERT_FALSE(decodeModel3dmStream(stream.constData(), size_t(n), model, error)) << n;
        ASSERT_FALSE(error.isEmpty());
        // The same model is reused, so after the full decode above this shows a failing decode
        // empties it.
        ASSERT_TRUE(model._objects.empty() && model._layers.empty() && model._meshes.empty()) << n;
    }
    // Trailing bytes are refused too.
    QByteArray longer = stream + "x";
    // A single extra byte at the end makes the stream fail even though every part before it is
    // valid.
    EXPECT_FALSE(decodeModel3dmStream(longer.constData(), size_t(longer.size()), model, error));

    // Random byte flips either decode or fail; none may crash or allocate wildly (checked under
    // the sanitizers).
    std::mt19937 rng(7);
    // Seed 7 makes the flips the same on every run; each trial overwrites four bytes of a fresh
    // copy.
    for (int trial = 0; trial < 3000; ++trial) {
        QByteArray bad = stream;
        // A position may be drawn twice, and a new byte may equal the old one, so a trial can
        // change fewer than four bytes.
        for (int k = 0; k < 4; ++k) bad[int(rng() % bad.size())] = char(rng() & 0xff);
        // The result is ignored: a flipped stream may decode or fail, and only a crash or a wild
        // allocation would fail the test.
        decodeModel3dmStream(bad.constData(), size_t(bad.size()), model, error);
    }
}

}  // namespace
