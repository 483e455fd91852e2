// Files dropped on the real window that cannot be read, and element-attribute tables: every failure
// names the file and the reason in the window (a message box), and the loaded network stays. Needs an
// X display with OpenGL (xvfb-run); skipped without one.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QGuiApplication>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTextStream>
#include <QUrl>

#include "app/app_test_util.h"
#include "app/gl_window_util.h"
#include "app_window.h"
#include "app_windows.h"
#include "city.h"
#include "common/non_regular_files.h"
#include "control_panel.h"
#include "csv_fields.h"
#include "element_layer_panel.h"
#include "evaluation_panel2.h"
#include "graphics_view.h"
#include "message_sink.h"
#include "node.h"
#include "panel_layout.h"
#include "scene.h"

namespace {

SuiteWindows& sharedWindow() {
    static SuiteWindows w;
    return w;
}

SuiteWindows& window() {
    SuiteWindows& w = sharedWindow();
    EXPECT_TRUE(w.show());
    return w;
}

QList<Message> warnings() {
    QList<Message> out;
    for (const Message& m : recordedMessages())
        if (m.level == MessageLevel::Warning) out << m;
    return out;
}

QString writeFile(const QTemporaryDir& dir, const char* name, const QByteArray& bytes) {
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
}

class DroppedFileAppTest : public ::testing::Test {
protected:
    static void TearDownTestSuite() {
        sharedWindow().drop();
    }
    void SetUp() override {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "no X display (run under xvfb-run)";
        SuiteWindows& w = window();
        City* city = app()._city;
        if (city->_filename != sampleModel() || city->_cnetwork._nodes.empty() ||
            w.scene->handledJobGeneration() == 0) {
            ASSERT_TRUE(w.scene->dropUrls({QUrl::fromLocalFile(sampleModel())}));
            ASSERT_TRUE(waitForJob(w.scene, sampleModel(), 120000));
        }
        clearRecordedMessages();
    }
};

// A damaged model, a text file and a file of unknown kind: each gets a message naming it and the
// reason, and the sample town stays loaded and drawn.
TEST_F(DroppedFileAppTest, UnreadableDropsSayWhyAndKeepTheNetwork) {
    SuiteWindows& w = window();
    City* city = app()._city;
    const std::size_t nodes = city->_cnetwork._nodes.size();
    const Node* first = city->_cnetwork._nodes.front();
    QTemporaryDir dir;

    const QString notes = writeFile(dir, "notes.txt", "a text\n");
    const QString unknown = writeFile(dir, "town.skp", "something\n");
    for (const QString& path : {notes, unknown}) {
        clearRecordedMessages();
        EXPECT_FALSE(w.scene->dropUrls({QUrl::fromLocalFile(path)}));
        EXPECT_FALSE(city->isRunning());
        const QList<Message> m = warnings();
        ASSERT_EQ(m.size(), 1) << qPrintable(path);
        EXPECT_EQ(m[0].text, QFileInfo(path).fileName() +
                                 " was not opened: Orlaquin reads .3dm models, .ntwk2 network files and .csv "
                                 "element-attribute tables.");
    }

    // The first 20,000 bytes of the sample model: the reader fails, the worker says so.
    QFile model(sampleModel());
    ASSERT_TRUE(model.open(QIODevice::ReadOnly));
    const QString damaged = writeFile(dir, "damaged.3dm", model.read(20000));
    clearRecordedMessages();
    ASSERT_TRUE(w.scene->dropUrls({QUrl::fromLocalFile(damaged)}));
    // The worker gives the network of the last load back to the City once it has failed.
    ASSERT_TRUE(waitForJob(w.scene, sampleModel(), 120000));
    const QList<Message> m = warnings();
    ASSERT_EQ(m.size(), 1);
    EXPECT_TRUE(m[0].text.startsWith("damaged.3dm was not loaded: the model could not be read ("))
        << qPrintable(m[0].text);
    EXPECT_EQ(city->_cnetwork._nodes.size(), nodes);
    EXPECT_EQ(city->_cnetwork._nodes.front(), first);
    EXPECT_TRUE(city->_isLoaded);
    EXPECT_EQ(w.scene->_sorted_edges.size(), city->_cnetwork._edges.size());
}

// The sample town's shops are named "shop 3,W": a table that quotes the name gives that shop its
// values; a table that names no element, an empty one and one of 100 MB change nothing and say so.
TEST_F(DroppedFileAppTest, AttributeTablesWithQuotedShopNames) {
    SuiteWindows& w = window();
    City* city = app()._city;
    auto shop = [&](const QString& name) -> const Element* {
        for (const ElementLayer& layer : city->_generatrixpoints)
            for (const Element& e : layer.elements)
                if (e._name == name) return &e;
        return nullptr;
    };
    ASSERT_NE(shop("shop 3,W"), nullptr) << "the sample town names its shops \"shop N,W\"";
    QTemporaryDir dir;
    const QString table =
        writeFile(dir, "shops.csv",
                  "name,floor area,staff,\n\"shop 3,W\",120.5,4,\n\"shop 4,W\",80,2,\nshop 5,W,1,1,\n");
    ASSERT_TRUE(w.scene->dropUrls({QUrl::fromLocalFile(table)}));
    // The unquoted last line is split at its comma: "shop 5" is no element, so shop 5 gets zeros, and
    // the user is told.
    ASSERT_EQ(warnings().size(), 1);
    EXPECT_EQ(
        warnings()[0].text,
        "shops.csv: 1 row(s) name no element and were left out (names are matched exactly): \"shop 5\".");
    EXPECT_EQ(shop("shop 3,W")->_values, (QVector<double>{120.5, 4, 0, 0}));
    EXPECT_EQ(shop("shop 4,W")->_values, (QVector<double>{80, 2, 0, 0}));
    EXPECT_EQ(shop("shop 5,W")->_values, (QVector<double>{0, 0, 0, 0}));
    QComboBox* columns = w.windows->_controlpanel->_elementlayerpanel->_cbbox_2;
    QStringList items;
    for (int i = 0; i < columns->count(); ++i) items << columns->itemText(i);
    EXPECT_EQ(items, (QStringList{"", "floor area", "staff", "", "*"}));

    QFile big(writeFile(dir, "big.csv", "\"shop 3,W\",1"));
    ASSERT_TRUE(big.resize(qint64(100) << 20));
    const struct {
        QString path;
        QString problem;
    } refused[] = {
        {writeFile(dir, "others.csv", "name,a,\nshop 3,1,\n\"shop 99,W\",2,\n"),
         "others.csv changed nothing: none of its 3 row(s) names an element (names are matched exactly)."},
        {writeFile(dir, "empty.csv", ""),
         "empty.csv changed nothing: it holds no rows of comma-separated values."},
        {big.fileName(),
         "big.csv was not read: it holds 100.0 MB, more than the 16 MB an element-attribute table may hold."},
    };
    for (const auto& r : refused) {
        clearRecordedMessages();
        // The drop takes the table; reading it changes nothing.
        EXPECT_TRUE(w.scene->dropUrls({QUrl::fromLocalFile(r.path)}));
        const QList<Message> m = warnings();
        ASSERT_EQ(m.size(), 1) << qPrintable(r.path);
        EXPECT_EQ(m[0].text, r.problem);
        EXPECT_EQ(shop("shop 3,W")->_values, (QVector<double>{120.5, 4, 0, 0})) << qPrintable(r.path);
        EXPECT_EQ(columns->count(), 5) << qPrintable(r.path);
    }
}

// A table that gives a shop twice and names shops that do not exist: the first row of a name counts,
// and one message counts the rows left out and names the first few.
TEST_F(DroppedFileAppTest, RepeatedAndUnknownNamesAreCountedAndNamed) {
    SuiteWindows& w = window();
    City* city = app()._city;
    QTemporaryDir dir;
    const QString table =
        writeFile(dir, "twice.csv",
                  "name,floor area,\n\"shop 3,W\",100,\n\"shop 4,W\",50,\n\"shop 3,W\",200,\n"
                  "\"shop 99,W\",1,\n\"shop 3,W\",300,\n");
    ASSERT_TRUE(w.scene->dropUrls({QUrl::fromLocalFile(table)}));
    const QList<Message> m = warnings();
    ASSERT_EQ(m.size(), 1);
    EXPECT_EQ(
        m[0].text,
        "twice.csv: 1 row(s) name no element and were left out (names are matched exactly): \"shop 99,W\". 2 "
        "row(s) repeat the name of an earlier row and were left out (the first row of a name counts): "
        "\"shop 3,W\".");
    for (const ElementLayer& layer : city->_generatrixpoints)
        for (const Element& e : layer.elements)
            if (e._name == "shop 3,W") { EXPECT_EQ(e._values, (QVector<double>{100, 0})); }
}

// What is no regular file, dropped under the name of a model, a network file or a table: refused at
// once as what it is (a FIFO named x.ntwk2 is no network file), and the network stays.
TEST_F(DroppedFileAppTest, WhatIsNoRegularFileIsRefusedAsWhatItIs) {
    SuiteWindows& w = window();
    City* city = app()._city;
    const std::size_t nodes = city->_cnetwork._nodes.size();
    const Node* first = city->_cnetwork._nodes.front();
    QTemporaryDir dir;
    for (const char* name : {"x.ntwk2", "town.3dm", "shops.csv"}) {
        for (const NonRegularFile& f : makeNonRegularFiles(dir, QString::fromLatin1(name))) {
            FifoUnblocker unblock(f.path);
            clearRecordedMessages();
            EXPECT_FALSE(w.scene->dropUrls({QUrl::fromLocalFile(f.path)})) << name << ", " << f.what;
            EXPECT_FALSE(city->isRunning());
            const QList<Message> m = warnings();
            ASSERT_EQ(m.size(), 1) << name << ", " << f.what;
            EXPECT_EQ(m[0].text, QString::fromLatin1(name) + " was not opened: " + f.why + ".");
            EXPECT_EQ(city->_cnetwork._nodes.size(), nodes);
            EXPECT_EQ(city->_cnetwork._nodes.front(), first);
            EXPECT_FALSE(unblock.released()) << name << ", " << f.what;
        }
    }
}

// Pass counts from the shops to the schools, started from the "evaluation(specify)" tab: the data
// board quotes the shops' names ("shop 3,W"), so its table reads back with every name whole and the
// node id and pass count in their own columns.
TEST_F(DroppedFileAppTest, TheDataBoardQuotesTheShopNames) {
    SuiteWindows& w = window();
    City* city = app()._city;
    ElementLayerPanel* layers = w.windows->_controlpanel->_elementlayerpanel;
    const int shops = layers->_cbbox_0->findText("shops");
    const int schools = layers->_cbbox_1->findText("schools");
    ASSERT_GT(shops, 0);
    ASSERT_GT(schools, 0);
    layers->_cbbox_0->setCurrentIndex(shops);
    layers->_cbbox_1->setCurrentIndex(schools);
    auto* button = panelWidget<QPushButton>(w.windows->_controlpanel->_evaluationpanel2, "_button_11");
    const int generation = city->jobGeneration();
    emit button->pressed();
    ASSERT_TRUE(waitForIdle(w.scene, 120000));
    ASSERT_EQ(city->jobGeneration(), generation + 1);

    // The block of the origin layer, read as CSV.
    QString board = w.scene->_databoard->toPlainText();
    const int from = board.indexOf("\nElement name(from),node id,pass count,\n");
    ASSERT_GE(from, 0) << qPrintable(board);
    QString block = board.mid(from + 1, board.indexOf("\nElement name(to)", from + 1) - from - 1);
    EXPECT_TRUE(block.contains("\n\"shop 3,W\",")) << qPrintable(block);
    QTextStream in(&block);
    CsvReader reader(in, 10, 100);
    QStringList fields;
    QList<int> cut;
    int count = 0;
    ASSERT_TRUE(reader.next(fields, count, cut));
    EXPECT_EQ(fields, (QStringList{"Element name(from)", "node id", "pass count", ""}));
    QStringList names;
    const ElementLayer& layer = city->_generatrixpoints[shops - 1];
    while (reader.next(fields, count, cut)) {
        if (count == 1 && fields.front().isEmpty()) continue;  // the empty line after the block
        ASSERT_EQ(fields.size(), 3) << qPrintable(fields.join('|'));
        const int i = names.size();
        ASSERT_LT(i, layer.elements.size());
        EXPECT_EQ(fields[0], layer.elements[i]._name);
        EXPECT_EQ(fields[1].toInt(), layer.elements[i]._nearest->_id);
        EXPECT_EQ(fields[2], QString("%1").arg(layer.elements[i]._nearest->_pass_count));
        names << fields[0];
    }
    EXPECT_EQ(names.size(), layer.elements.size());
    EXPECT_TRUE(names.contains("shop 3,W")) << qPrintable(names.join('|'));
    layers->_cbbox_0->setCurrentIndex(0);
    layers->_cbbox_1->setCurrentIndex(0);
}

}  // namespace
