/*
 * Tests that a City writes its network to a network file and reads it back. The file must carry
 * nodes, edges, evaluations, evaluation flags, generatrix layers and the value grid with its
 * picture. Each test loads a fixture model with loadAndWait and changes or evaluates it, possibly
 * through runJob. It saves with saveNetwork or autoSave into a temporary working directory, then
 * loads the file into a second City or reads it as a Packet_City to compare. Failure cases check
 * that a bad or missing file leaves the loaded network in place and reports why, and that a failed
 * save reports and writes nothing.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "city.h"
#include "edge.h"
#include "evaluation_slot.h"
#include "grid.h"
#include "message_sink.h"
#include "model_conventions.h"
#include "model_fixtures.h"
#include "network_file.h"
#include "node.h"
#include "settings_test_util.h"

namespace {

// Real model used only by the last test, which skips itself when the file is absent.
const QString kSf = QStringLiteral(ORLAQUIN_DATA_DIR "/sf.3dm");

// Runs the test in a fresh working directory (automatic saves go there).
class WorkingDir {
public:
    WorkingDir() : _old(QDir::currentPath()) { QDir::setCurrent(_dir.path()); }
    // Restoring in the destructor body happens before _dir is destroyed, so the process has left
    // the temporary directory by the time it is removed.
    ~WorkingDir() { QDir::setCurrent(_old); }
    QString path(const QString& name) const { return _dir.filePath(name); }
    // Only regular files, sorted by name, so files.front() is the alphabetically first save and
    // subdirectories are never counted.
    QStringList files() const { return QDir(_dir.path()).entryList(QDir::Files, QDir::Name); }

private:
    QTemporaryDir _dir;
    QString _old;
};

class CityNetworkFile : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(LoadingFixtures::get().ok());
        // Every test starts from these settings; a test that sends more settings later repeats
        // finesegments with them.
        ASSERT_TRUE(fx.evaluate("finesegments = 0.01; max_pagerank_steps = 30;"));
    }
    SettingsFixture fx;
};

TEST_F(CityNetworkFile, SavedModelLoadsBackAsTheSameNetwork) {
    WorkingDir wd;
    City city;
    ASSERT_TRUE(loadAndWait(city, LoadingFixtures::get().path("conventions.3dm")));
    ASSERT_FALSE(city._cnetwork._nodes.empty());
    ASSERT_FALSE(city._generatrixpoints.isEmpty());
    // Both the graph flag and the betweenness value are set by hand, so they can only reappear in
    // the other City if the file carries them.
    city._directedgraph = false;
    city._cnetwork._nodes[1]->_evaluations[eval_betweenness] = 42.0;
    const QString path = wd.path("saved.ntwk2");
    city.saveNetwork(path);
    // The status names the file alone, not its full path.
    EXPECT_EQ(city._status_text.get(), "saved saved.ntwk2");
    // The saved packet carries the grid's picture, box and unit.
    Packet_City packet;
    QString error;
    ASSERT_TRUE(packet.read(path, &error)) << qPrintable(error);
    ASSERT_EQ(packet._pictures.size(), 1);
    EXPECT_GT(packet._unit, 0.0);

    City other;
    // Spies are attached before loading; a network file emits the generated signal once and never
    // signal_fileLoaded.
    QSignalSpy generated(&other, &City::singal_network_generated);
    QSignalSpy fileLoaded(&other, &City::signal_fileLoaded);
    ASSERT_TRUE(loadAndWait(other, path));
    ASSERT_TRUE(other._isLoaded);
    EXPECT_EQ(generated.count(), 1);
    EXPECT_EQ(fileLoaded.count(), 0);
    // Loading runs the degree job, which is why the mode is degree and the status starts with
    // "Degree Centrality".
    EXPECT_EQ(other._eval_mode, mode_degree);
    EXPECT_FALSE(other._directedgraph);
    EXPECT_EQ(other._isEvaluated, city._isEvaluated);
    ASSERT_EQ(other._cnetwork._nodes.size(), city._cnetwork._nodes.size());
    ASSERT_EQ(other._cnetwork._edges.size(), city._cnetwork._edges.size());
    // Nodes are compared by index, so the save must keep node order.
    for (std::size_t i = 0; i < city._cnetwork._nodes.size(); ++i) {
        const Node* a = city._cnetwork._nodes[i];
        const Node* b = other._cnetwork._nodes[i];
        EXPECT_EQ(b->_id, a->_id);
        EXPECT_EQ(b->_pos, a->_pos);
        EXPECT_EQ(b->_texts, a->_texts);
        EXPECT_EQ(b->_evaluations, a->_evaluations);
        EXPECT_EQ(b->_connections.size(), a->_connections.size());
    }
    EXPECT_EQ(other._cnetwork._nodes[1]->_evaluations[eval_betweenness], 42.0);
    ASSERT_EQ(other._generatrixpoints.size(), city._generatrixpoints.size());
    for (int l = 0; l < city._generatrixpoints.size(); ++l) {
        EXPECT_EQ(other._generatrixpoints[l].name, city._generatrixpoints[l].name);
        for (int i = 0; i < city._generatrixpoints[l].elements.size(); ++i) {
            const Element& a = city._generatrixpoints[l].elements[i];
            const Element& b = other._generatrixpoints[l].elements[i];
            EXPECT_EQ(b._name, a._name);
            EXPECT_EQ(b._percentage, a._percentage);
            ASSERT_NE(b._nearest, nullptr);
            // Loaded pointers point into the other City's network, so the nearest node is matched
            // by id rather than by address.
            EXPECT_EQ(b._nearest->_id, a._nearest ? a._nearest->_id : -1);
        }
    }
    EXPECT_TRUE(other._status_text.get().startsWith("Degree Centrality")) << qPrintable(other._status_text.get());

    // The value grid with its ground picture, over the same box with the same unit, on the new nodes.
    ASSERT_NE(city._grid, nullptr) << "the model has a picture frame with its picture";
    ASSERT_FALSE(city._grid->_image.isNull());
    ASSERT_NE(other._grid, nullptr);
    EXPECT_EQ(other._grid->_unit, city._grid->_unit);
    EXPECT_EQ(other._grid->_bbox.getMin(), city._grid->_bbox.getMin());
    EXPECT_EQ(other._grid->_bbox.getMax(), city._grid->_bbox.getMax());
    // Both images are converted to ARGB32 first, so a pixel format change through saving does not
    // count as a difference.
    EXPECT_EQ(other._grid->_image.convertToFormat(QImage::Format_ARGB32),
              city._grid->_image.convertToFormat(QImage::Format_ARGB32));
    ASSERT_EQ(other._grid->_cells.size(), city._grid->_cells.size());
    // Each grid cell must be re-linked to the loaded node with the same id as in the source.
    for (std::size_t i = 0; i < city._grid->_cells.size(); ++i) {
        const GridCell* a = city._grid->_cells[i];
        const GridCell* b = other._grid->_cells[i];
        ASSERT_NE(b->_nearest, nullptr);
        EXPECT_EQ(b->_nearest->_id, a->_nearest->_id);
        EXPECT_EQ(b->_pos, a->_pos);
    }
}

TEST_F(CityNetworkFile, ABadFileChangesNothingAndSaysSo) {
    WorkingDir wd;
    City city;
    ASSERT_TRUE(loadAndWait(city, LoadingFixtures::get().path("conventions.3dm")));
    const QString good = wd.path("good.ntwk2");
    // The good file's bytes are the base from which the broken cases are made.
    city.saveNetwork(good);
    QFile f(good);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    f.close();

    // The first node's address and the counts prove afterwards that a failed reload replaced
    // nothing.
    Node* first = city._cnetwork._nodes.front();
    const std::size_t nodes = city._cnetwork._nodes.size();
    const int layers = city._generatrixpoints.size();
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // Half a file, plain text, an empty file with the .ntwk extension, and a good file whose first
    // four bytes are swapped for other ones while the rest stays intact.
    const Case cases[] = {
        {"cut.ntwk2", bytes.left(bytes.size() / 2)},
        {"garbage.ntwk2", QByteArray("this is no network")},
        {"empty.ntwk", QByteArray()},
        {"huge_count.ntwk2", QByteArray::fromHex("7fffffff") + bytes.mid(4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile out(wd.path(c.name));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(c.bytes);
        out.close();
        // A new spy per case makes the count per case: the generated signal still fires exactly
        // once when loading fails.
        QSignalSpy generated(&city, &City::singal_network_generated);
        // Reset so a true left from the earlier load cannot pass the check below.
        city._isLoaded = false;
        // Cleared so that exactly one warning is expected per case.
        clearRecordedMessages();
        city.reload(wd.path(c.name));
        EXPECT_FALSE(city._isLoaded);
        // The window shows why, naming the file.
        const QList<Message> messages = recordedMessages();
        ASSERT_EQ(messages.size(), 1);
        EXPECT_EQ(messages[0].level, MessageLevel::Warning);
        // The text begins with the bare file name followed by "was not loaded: ", then the reason.
        EXPECT_TRUE(messages[0].text.startsWith(QString("%1 was not loaded: ").arg(c.name)))
            << qPrintable(messages[0].text);
        EXPECT_EQ(generated.count(), 1);
        EXPECT_EQ(city._cnetwork._nodes.size(), nodes);
        EXPECT_EQ(city._cnetwork._nodes.front(), first);
        EXPECT_EQ(city._generatrixpoints.size(), layers);
        EXPECT_TRUE(city._status_text.get().contains("was not loaded")) << qPrintable(city._status_text.get());
    }
    city._isLoaded = false;
    // A missing file gets its own status text and likewise leaves the network as it was.
    city.reload(wd.path("missing.ntwk2"));
    EXPECT_TRUE(city._status_text.get().contains("there is no such file")) << qPrintable(city._status_text.get());
    EXPECT_EQ(city._cnetwork._nodes.front(), first);
}

TEST_F(CityNetworkFile, AutomaticSavesAreNamedByTimeNoteAndSplitAndNeverOverwrite) {
    const QDateTime t(QDate(2026, 3, 4), QTime(17, 5, 9));
    // The name is the date and time joined by underscores, then an underscore and the note; a
    // split of 0 adds nothing, 2.5 adds "_spl2.5m", 20 is written with one decimal as "_spl20.0m",
    // and an empty note still leaves the trailing underscore.
    EXPECT_EQ(City::autoSaveName(t, "closeness", 0.0), "20260304_17_05_09_closeness");
    EXPECT_EQ(City::autoSaveName(t, "closeness", 2.5), "20260304_17_05_09_closeness_spl2.5m");
    EXPECT_EQ(City::autoSaveName(t, "closeness", 20), "20260304_17_05_09_closeness_spl20.0m");
    EXPECT_EQ(City::autoSaveName(t, "", 0.0), "20260304_17_05_09_");

    WorkingDir wd;
    City city;
    ASSERT_TRUE(loadAndWait(city, LoadingFixtures::get().path("conventions.3dm")));
    // The three saves may share a second and so a name; asking for at least three files checks
    // that none overwrote another.
    for (int i = 0; i < 3; ++i) city.autoSave("closeness");
    const QStringList files = wd.files();
    ASSERT_GE(files.size(), 3) << qPrintable(files.join(", "));
    for (const QString& name : files) {
        EXPECT_TRUE(name.contains("_closeness")) << qPrintable(name);
        // Automatic saves use the .ntwk extension, not .ntwk2.
        EXPECT_TRUE(name.endsWith(".ntwk")) << qPrintable(name);
    }
    // An automatic save loads like a .ntwk2 file.
    City other;
    ASSERT_TRUE(loadAndWait(other, wd.path(files.front())));
    EXPECT_TRUE(other._isLoaded);
    EXPECT_EQ(other._cnetwork._nodes.size(), city._cnetwork._nodes.size());
}

TEST_F(CityNetworkFile, ATimedEvaluationSavesItselfWhenAutoSaveIsSet) {
    WorkingDir wd;
    City city;
    ASSERT_TRUE(loadAndWait(city, LoadingFixtures::get().path("conventions.3dm")));
    ASSERT_TRUE(runJob(city, mode_minisum_to_come));
    // Without auto_save a timed evaluation writes no file.
    EXPECT_TRUE(wd.files().isEmpty()) << "auto_save is not set";

    // With split_segment at 2.5 the name must end in "_spl2.5m", as autoSaveName builds it.
    ASSERT_TRUE(fx.evaluate("finesegments = 0.01; auto_save = true; split_segment = 2.5;"));
    ASSERT_TRUE(runJob(city, mode_minisum_to_go));
    const QStringList files = wd.files();
    ASSERT_EQ(files.size(), 1) << qPrintable(files.join(", "));
    // The minisum-to-go job saves under the note "closeness".
    EXPECT_TRUE(files[0].endsWith("_closeness_spl2.5m.ntwk")) << qPrintable(files[0]);
    City other;
    ASSERT_TRUE(loadAndWait(other, wd.path(files[0])));
    EXPECT_TRUE(other._isEvaluated[evaluated_minisum_to_go]);
}

TEST_F(CityNetworkFile, AFailedSaveIsReported) {
    WorkingDir wd;
    City city;
    ASSERT_TRUE(loadAndWait(city, LoadingFixtures::get().path("conventions.3dm")));
    clearRecordedMessages();
    // The folder does not exist, so the save must fail.
    city.saveNetwork(wd.path("no/such/folder/x.ntwk2"));
    EXPECT_TRUE(city._status_text.get().contains("was not saved")) << qPrintable(city._status_text.get());
    ASSERT_FALSE(recordedMessages().isEmpty());
    // The failure is also sent as a message titled "Save Street", not only shown in the status.
    EXPECT_EQ(recordedMessages().back().title, "Save Street");
    // Nothing is left behind in the working directory.
    EXPECT_TRUE(wd.files().isEmpty());
}

// A save during the radial animation keeps the geometry: the working positions are written.
TEST_F(CityNetworkFile, TheWorkingPositionIsSavedNotTheDrawnOne) {
    WorkingDir wd;
    City city;
    ASSERT_TRUE(loadAndWait(city, LoadingFixtures::get().path("conventions.3dm")));
    Node* n = city._cnetwork._nodes.front();
    const Point3d pos = n->_pos;
    // Offsetting every axis by 100 makes the drawn position clearly differ from the working one.
    n->_draw_pos = {pos.x + 100, pos.y + 100, pos.z + 100};
    city.saveNetwork(wd.path("animated.ntwk2"));
    City other;
    ASSERT_TRUE(loadAndWait(other, wd.path("animated.ntwk2")));
    EXPECT_EQ(other._cnetwork._nodes.front()->_pos, pos);
    // After loading, the drawn position starts at the saved working position.
    EXPECT_EQ(other._cnetwork._nodes.front()->_draw_pos, pos);
}

// A file whose evaluation flags and node evaluation lists are not twelve long, as another version
// of the program may write them:
//
//   1 ---- 2 ---- 3        node 1 keeps 13 evaluations, node 2 five, node 3 none
//          |
//          4               4 keeps 12
//
// The City takes them as saved; a measure the short lists lack reads 0, and its job lengthens the
// lists it writes to; what was not touched is saved back as it came.
TEST_F(CityNetworkFile, FlagsAndEvaluationListsOfAnyLengthLoadAsSaved) {
    WorkingDir wd;
    struct Case {
        std::vector<bool> flags;
    };
    // Five flags and thirteen flags both set degree (index 0); the empty case sets none, so
    // loading must evaluate degree.
    const Case cases[] = {
        {{true, false, false, false, true}},
        {{true, false, false, false, false, false, false, false, false, false, false, false, true}},
        {{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags.size());
        cNetwork net;
        // Positions lay out the diagram above: 2 is the hub joined to 1, 3 and 4.
        Node* n1 = new Node(1, {0, 0, 0}, 0);
        Node* n2 = new Node(2, {10, 0, 0}, 0);
        Node* n3 = new Node(3, {20, 0, 0}, 0);
        Node* n4 = new Node(4, {10, 0, 10}, 0);
        net._nodes = {n1, n2, n3, n4};
        net.addEdge(n1, n2, false, 0, 0, 0);
        net.addEdge(n2, n3, false, 0, 0, 0);
        net.addEdge(n2, n4, false, 0, 0, 0);
        net._edge_types = {{0, 1.0}};
        // List lengths 13, 5, 0 and 12 match the diagram, so lists longer than, shorter than and
        // equal to twelve are all saved.
        n1->_evaluations.assign(13, 1.0);
        n2->_evaluations.assign(5, 3.0);
        n3->_evaluations.clear();
        n4->_evaluations.assign(12, 2.0);
        const QString path = wd.path(QString("uneven_%1.ntwk2").arg(c.flags.size()));
        QString error;
        // The packet is built and saved directly, bypassing City, with no grid, an empty box and
        // unit 0.
        ASSERT_TRUE(Packet_City(net, true, {}, c.flags, nullptr, gmtl::AABoxd(), 0.0).save(path, &error))
            << qPrintable(error);

        City city;
        ASSERT_TRUE(loadAndWait(city, path));
        ASSERT_EQ(city._cnetwork._nodes.size(), 4u);
        // Degree counts as saved only when the first flag exists and is true.
        const bool degreeSaved = !c.flags.empty() && c.flags[0];
        if (degreeSaved) {
            // The saved degree values are current: the load's degree job shows them as they are.
            EXPECT_EQ(static_cast<const std::vector<bool>&>(city._isEvaluated), c.flags);
            EXPECT_EQ(city._cnetwork._nodes[0]->_evaluations.size(), 13u);
            EXPECT_EQ(city._cnetwork._nodes[1]->_evaluations.size(), 5u);
            EXPECT_TRUE(city._cnetwork._nodes[2]->_evaluations.empty());
            // Saved values are shown as they stand, so the lower end of the first range is the 0
            // that node 3's empty list reads.
            EXPECT_EQ(city._status_text.get(), "Degree Centrality 0 ~ 3 (1 ~ 3)");
        } else {
            // Degree is evaluated on the load: its flag and slot are written, the rest kept.
            EXPECT_TRUE(city._isEvaluated[evaluated_degree]);
            // Writing the degree flag pads the flags to twelve when fewer were saved.
            EXPECT_EQ(city._isEvaluated.size(), 12u);
            EXPECT_EQ(city._cnetwork._nodes[0]->_evaluations.size(), 13u);
            // Node 2's list of five is lengthened to twelve by the degree job, while node 1's
            // thirteen are kept, not cut.
            EXPECT_EQ(city._cnetwork._nodes[1]->_evaluations.size(), 12u);
        }
        // Flags past the saved ones read false, and betweenness, which no short list holds, runs.
        EXPECT_FALSE(city._isEvaluated[evaluated_betweenness]);
        // Index 11 lies past both the five saved flags and the empty list, so it reads false.
        EXPECT_FALSE(city._isEvaluated[11]);
        ASSERT_TRUE(runJob(city, mode_betweenness));
        EXPECT_TRUE(city._isEvaluated[evaluated_betweenness]);
        EXPECT_GE(city._isEvaluated.size(), 12u);
        for (const Node* n : city._cnetwork._nodes)
            EXPECT_GT(n->_evaluations.size(), std::size_t(eval_betweenness));
        EXPECT_GT(city._cnetwork._nodes[1]->_evaluations[eval_betweenness], 0.0);  // the hub carries paths
        EXPECT_TRUE(city._status_text.get().startsWith("Betweenness Centrality"))
            << qPrintable(city._status_text.get());

        // What the City holds now is saved as it is.
        const QString again = wd.path(QString("again_%1.ntwk2").arg(c.flags.size()));
        city.saveNetwork(again);
        Packet_City saved;
        ASSERT_TRUE(saved.read(again, &error)) << qPrintable(error);
        // The saved flags equal the City's current flags, whatever their length.
        EXPECT_EQ(saved._flags, static_cast<const std::vector<bool>&>(city._isEvaluated));
        ASSERT_EQ(saved._network.nodes.size(), 4u);
        // Node 1's thirteenth value, which no job wrote, survives the second save.
        EXPECT_EQ(saved._network.nodes[0].evaluations.size(), 13u);
    }
}

// Closeness on the real model, saved and loaded: the values come back, and asking for the same
// measure shows them again (the same display values, so the same picture) without evaluating anew.
TEST_F(CityNetworkFile, SfClosenessSurvivesASaveAndALoad) {
    if (!QFile::exists(kSf)) GTEST_SKIP() << "no real models here";
    WorkingDir wd;
    City city;
    ASSERT_TRUE(loadAndWait(city, kSf));
    // Closeness (minisum to come) must be evaluated before saving so its flag and values are in
    // the file.
    ASSERT_TRUE(runJob(city, mode_minisum_to_come));
    ASSERT_TRUE(city._isEvaluated[evaluated_minisum_to_come]);
    const QString status = city._status_text.get();
    city.saveNetwork(wd.path("sf.ntwk2"));

    City other;
    ASSERT_TRUE(loadAndWait(other, wd.path("sf.ntwk2")));
    ASSERT_TRUE(other._isEvaluated[evaluated_minisum_to_come]);
    // The flag read from the file marks the measure as evaluated, so this job shows the saved
    // values instead of evaluating anew.
    ASSERT_TRUE(runJob(other, mode_minisum_to_come));
    // The display range is the same; the raw sums of distances are scratch values, not saved.
    EXPECT_EQ(other._status_text.get().section(" (", 0, 0), status.section(" (", 0, 0));
    ASSERT_EQ(other._cnetwork._nodes.size(), city._cnetwork._nodes.size());
    for (std::size_t i = 0; i < city._cnetwork._nodes.size(); ++i) {
        const Node* a = city._cnetwork._nodes[i];
        const Node* b = other._cnetwork._nodes[i];
        ASSERT_EQ(b->_evaluations[eval_minisum_to_come], a->_evaluations[eval_minisum_to_come]) << i;
        // Equal stored values and equal display values mean the same colours are drawn.
        ASSERT_EQ(b->_value, a->_value) << i;
    }
}

}  // namespace
