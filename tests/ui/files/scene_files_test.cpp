// The scene's own text files: the element attribute table, the edge-weight file and "edges.csv".
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QTextStream>
#include <algorithm>
#include <cmath>

#include "common/non_regular_files.h"
#include "edge_list_order.h"
#include "network.h"
#include "scene_files.h"

namespace {

AttributeTable tableOf(QString text, const QSet<QString>* wanted = nullptr) {
    QTextStream in(&text);
    return readAttributeTable(in, wanted);
}

struct TableCase {
    const char* what;
    const char* text;
    QStringList columns;
    QString name;
    QVector<double> values;
};

class AttributeTableTest : public ::testing::TestWithParam<TableCase> {};

TEST_P(AttributeTableTest, ReadsColumnsAndTheFirstRecordOfEachName) {
    const TableCase& c = GetParam();
    const AttributeTable t = tableOf(QString::fromUtf8(c.text));
    EXPECT_EQ(t.width, c.columns.size()) << c.what;
    EXPECT_EQ(t.columns, c.columns) << c.what;
    EXPECT_FALSE(t.capped);
    ASSERT_TRUE(t.values.contains(c.name)) << c.what;
    EXPECT_EQ(t.values.value(c.name), c.values) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Tables, AttributeTableTest,
    ::testing::Values(
        // This program's own tables end every line with a separator: the empty last field names a
        // column of zeros.
        TableCase{
            "final commas", "name,height,floors,\nA,12.5,3,\n", {"height", "floors", ""}, "A", {12.5, 3, 0}},
        // A line without a final separator keeps its last value.
        TableCase{"no final comma", "name,x\nA,7\n", {"x"}, "A", {7}},
        TableCase{"no line end at all", "name,x\nA,7", {"x"}, "A", {7}},
        TableCase{"windows line ends", "name,x,\r\nA,7,\r\n", {"x", ""}, "A", {7, 0}},
        // The widest line sets the width; missing names read "*", missing fields 0.
        TableCase{"wider record", "name,a,b\nA,1,2,3,4\nB,5\n", {"a", "b", "*", "*"}, "B", {5, 0, 0, 0}},
        TableCase{"no numbers", "name,a,b\nA,x,,2e1\n", {"a", "b", "*"}, "A", {0, 0, 20}},
        TableCase{"first record counts", "name,a\nA,1\nA,2\n", {"a"}, "A", {1}},
        // The header is a record too.
        TableCase{"header record", "7,8,9\n", {"8", "9"}, "7", {8, 9}},
        TableCase{"names are case-sensitive", "name,a\na,1\nA,2\n", {"a"}, "A", {2}},
        // Quoted fields (RFC 4180): the sample town's shops are named "shop 3,W".
        TableCase{"quoted name", "name,h,\n\"shop 3,W\",12,\n", {"h", ""}, "shop 3,W", {12, 0}},
        TableCase{"quoted header and values", "\"name\",\"h, in m\"\n\"A\",\"7\"\n", {"h, in m"}, "A", {7}},
        TableCase{
            "doubled quote in a name", "n,a\n\"the \"\"big\"\" one\",3\n", {"a"}, "the \"big\" one", {3}}));

TEST(AttributeTable, EmptyTextsHaveNoColumns) {
    for (const char* text : {"", "\n", "name\n", "name\nA\n\n"}) {
        const AttributeTable t = tableOf(QString::fromUtf8(text));
        EXPECT_EQ(t.width, 0) << text;
        EXPECT_TRUE(t.columns.isEmpty()) << text;
        EXPECT_TRUE(t.values.isEmpty()) << text;
    }
}

TEST(AttributeTable, ALineOfAMillionSeparatorsIsCapped) {
    QString text = QStringLiteral("name,a\nA,1") + QString(1000000, QLatin1Char(',')) + QStringLiteral("\nB,2\n");
    const AttributeTable t = tableOf(text);
    EXPECT_TRUE(t.capped);
    EXPECT_EQ(t.width, kMaxAttributeColumns);
    ASSERT_EQ(t.columns.size(), kMaxAttributeColumns);
    EXPECT_EQ(t.columns[0], QStringLiteral("a"));
    EXPECT_EQ(t.columns[1], QStringLiteral("*"));
    ASSERT_EQ(t.values.value("A").size(), kMaxAttributeColumns);
    EXPECT_EQ(t.values.value("A")[0], 1.0);
    EXPECT_EQ(t.values.value("B")[0], 2.0);
    EXPECT_EQ(t.values.value("B")[1], 0.0);
}

TEST(AttributeTable, KeepsOnlyWantedNamesAndAppliesToEveryLayer) {
    const QSet<QString> wanted{"A", "C"};
    const AttributeTable t = tableOf("name,h,\nA,1,\nB,2,\nA,3,\n", &wanted);
    EXPECT_EQ(t.values.keys().size(), 1);

    QVector<ElementLayer> layers(2);
    layers[0].elements << Element(Point3d(), "A") << Element(Point3d(), "C");
    layers[1].elements << Element(Point3d(), "A");
    layers[0].elements[1]._values = {9, 9, 9};  // replaced, not appended to
    applyAttributeTable(layers, t);
    EXPECT_EQ(layers[0].elements[0]._values, (QVector<double>{1, 0}));
    EXPECT_EQ(layers[0].elements[1]._values, (QVector<double>{0, 0}));
    EXPECT_EQ(layers[1].elements[0]._values, (QVector<double>{1, 0}));
    EXPECT_EQ(elementNames(layers), (QSet<QString>{"A", "C"}));
}

// A dropped table file: why it changes nothing, or the table for the wanted names.
class AttributeTableFileTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    const QSet<QString> names{"shop 3,W", "shop 4,W"};
    QString write(const char* name, const QByteArray& bytes) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
};

TEST_F(AttributeTableFileTest, FilesThatChangeNothingSayWhy) {
    const struct {
        const char* file;
        QByteArray bytes;
        const char* problem;
    } cases[] = {
        {"empty.csv", "", "empty.csv changed nothing: it holds no rows of comma-separated values."},
        {"header.csv", "name,height,\n", "header.csv changed nothing: none of its 1 row(s) names an element"},
        {"names.csv", "name,h\nshop 3,W,1\nshop 5,2\n",
         "names.csv changed nothing: none of its 3 row(s) names"},
        {"one column.csv", "shop 3,W\n", "one column.csv changed nothing: none of its 1 row(s)"},
        {"binary.csv", QByteArray("PK\x03\x04\0\0,\x01\x02\n", 10),
         "binary.csv was not read: it is not a text file."},
    };
    for (const auto& c : cases) {
        const AttributeTableFile read = readAttributeTableFile(write(c.file, c.bytes), names);
        EXPECT_TRUE(read.problem.startsWith(QString::fromUtf8(c.problem)))
            << c.file << ": " << qPrintable(read.problem);
        EXPECT_TRUE(read.table.values.isEmpty()) << c.file;
    }
    // Without elements nothing is read at all.
    EXPECT_EQ(readAttributeTableFile(write("any.csv", "name,h\nA,1\n"), {}).problem,
              "any.csv changed nothing: the loaded network has no elements.");
}

TEST_F(AttributeTableFileTest, MissingFoldersAndHugeFilesAreNotRead) {
    EXPECT_TRUE(readAttributeTableFile(dir.filePath("missing.csv"), names)
                    .problem.startsWith("missing.csv was not read: "));
    QDir(dir.path()).mkdir("folder.csv");
    EXPECT_EQ(readAttributeTableFile(dir.filePath("folder.csv"), names).problem,
              "folder.csv was not read: it is a folder.");
    // 100 MB in one line: refused by its size, unread.
    const QString big = write("big.csv", "shop 3,W,1,");
    {
        QFile f(big);
        ASSERT_TRUE(f.resize(qint64(100) << 20));
    }
    const AttributeTableFile read = readAttributeTableFile(big, names);
    EXPECT_EQ(
        read.problem,
        "big.csv was not read: it holds 100.0 MB, more than the 16 MB an element-attribute table may hold.");
    EXPECT_EQ(read.table.rows, 0);
}

// A table saved as UTF-16 (with its byte-order mark) is text, zero bytes and all.
TEST_F(AttributeTableFileTest, AUtf16TableIsRead) {
    QByteArray bytes("\xFF\xFE");
    for (const char c : QByteArray("name,h,\n\"shop 3,W\",5,\n"))
        bytes += QByteArray(1, c) + QByteArray(1, '\0');
    const AttributeTableFile read = readAttributeTableFile(write("utf16.csv", bytes), names);
    EXPECT_TRUE(read.problem.isEmpty()) << qPrintable(read.problem);
    EXPECT_EQ(read.table.values.value("shop 3,W"), (QVector<double>{5, 0}));
}

// Every Unicode form with its byte-order mark reads alike: UTF-8, UTF-16 and UTF-32, both byte orders,
// with Windows line ends too (no byte of a wide character is taken for a line end).
TEST_F(AttributeTableFileTest, EveryUnicodeFormWithItsMarkReadsAlike) {
    const QString text = QStringLiteral("\uFEFFname,h,\r\n\"shop 3,W\",5,\r\n\"shop 4,W\",7.5,\r\n");
    const struct {
        const char* file;
        const char* codec;
    } forms[] = {{"utf8.csv", "UTF-8"},
                 {"utf16le.csv", "UTF-16LE"},
                 {"utf16be.csv", "UTF-16BE"},
                 {"utf32le.csv", "UTF-32LE"},
                 {"utf32be.csv", "UTF-32BE"}};
    for (const auto& f : forms) {
        const QByteArray bytes = QTextCodec::codecForName(f.codec)->fromUnicode(text);
        ASSERT_GT(bytes.size(), text.size()) << f.codec;
        const AttributeTableFile read = readAttributeTableFile(write(f.file, bytes), names);
        EXPECT_TRUE(read.problem.isEmpty()) << f.codec << ": " << qPrintable(read.problem);
        EXPECT_EQ(read.table.columns, (QStringList{"h", ""})) << f.codec;
        EXPECT_EQ(read.table.values.value("shop 3,W"), (QVector<double>{5, 0})) << f.codec;
        EXPECT_EQ(read.table.values.value("shop 4,W"), (QVector<double>{7.5, 0})) << f.codec;
    }
}

// A FIFO, a link to /dev/zero, a folder and a link to /dev/null named like a table: refused at once,
// saying what they are.
TEST_F(AttributeTableFileTest, WhatIsNoRegularFileIsRefusedSayingWhatItIs) {
    for (const NonRegularFile& f : makeNonRegularFiles(dir, QStringLiteral("shops.csv"))) {
        FifoUnblocker unblock(f.path);
        const AttributeTableFile read = readAttributeTableFile(f.path, names);
        EXPECT_EQ(read.problem, "shops.csv was not read: " + f.why + ".") << f.what;
        EXPECT_EQ(read.table.rows, 0) << f.what;
        EXPECT_FALSE(unblock.released()) << f.what << ": the reader waited on the FIFO";
    }
}

// Rows that repeat a name or name no element are counted, with the first few names, and the header
// line's name is no such row.
TEST_F(AttributeTableFileTest, RepeatedAndUnmatchedRowsAreCountedAndNamed) {
    const QSet<QString> elements{"A", "B", "C"};
    QByteArray text = "name,h\nA,1\nA,2\nB,3\nx,4\nA,5\nB,6\nx,7\n\"shop 9,W\",8\n";
    for (int i = 0; i < 6; ++i) text += "y" + QByteArray::number(i) + ",0\n";
    const AttributeTableFile read = readAttributeTableFile(write("rows.csv", text), elements);
    EXPECT_TRUE(read.problem.isEmpty()) << qPrintable(read.problem);
    const AttributeTable& t = read.table;
    EXPECT_EQ(t.values.value("A"), QVector<double>{1}) << "the first row of a name counts";
    EXPECT_EQ(t.values.value("B"), QVector<double>{3});
    EXPECT_EQ(t.repeated.rows, 3);
    EXPECT_EQ(t.repeated.names, 2);
    EXPECT_EQ(t.repeated.first, (QStringList{"A", "B"}));
    EXPECT_EQ(t.unmatched.rows, 9);
    EXPECT_EQ(t.unmatched.names, 8);
    EXPECT_EQ(t.unmatched.first, (QStringList{"x", "shop 9,W", "y0", "y1", "y2"}));
    EXPECT_EQ(
        leftOutRowsMessage("rows.csv", t),
        "rows.csv: 9 row(s) name no element and were left out (names are matched exactly): \"x\", "
        "\"shop 9,W\", \"y0\", \"y1\", \"y2\" and 3 more. 3 row(s) repeat the name of an earlier row and "
        "were left out (the first row of a name counts): \"A\", \"B\".");

    // A table whose rows each name an element once says nothing.
    const AttributeTableFile clean =
        readAttributeTableFile(write("clean.csv", "name,h\nA,1\nB,2\n"), elements);
    EXPECT_TRUE(leftOutRowsMessage("clean.csv", clean.table).isEmpty());
    // A long name is cut in the message.
    const AttributeTableFile longName =
        readAttributeTableFile(write("long.csv", "name,h\nA,1\n" + QByteArray(100, 'n') + ",2\n"), elements);
    EXPECT_EQ(leftOutRowsMessage("long.csv", longName.table),
              "long.csv: 1 row(s) name no element and were left out (names are matched exactly): \"" +
                  QString(40, 'n') + "\u2026\".");
}

TEST_F(AttributeTableFileTest, AQuotedShopNameGetsItsValues) {
    const AttributeTableFile read = readAttributeTableFile(
        write("shops.csv", "name,floor area,\n\"shop 3,W\",120.5,\nshop 4,W,80,\n"), names);
    EXPECT_TRUE(read.problem.isEmpty()) << qPrintable(read.problem);
    // The unquoted "shop 4,W" splits at its comma: it names "shop 4", which is no element, and its
    // fourth field widens the table by a column.
    EXPECT_EQ(read.table.columns, (QStringList{"floor area", "", "*"}));
    EXPECT_EQ(read.table.rows, 3);
    EXPECT_EQ(read.table.values.keys(), QList<QString>{"shop 3,W"});
    EXPECT_EQ(read.table.values.value("shop 3,W"), (QVector<double>{120.5, 0, 0}));
}

EdgeWeightFactors factorsOf(const QString& text) {
    return readEdgeWeightFactors(text);
}

TEST(EdgeWeightFile, OneFactorPerLine) {
    const EdgeWeightFactors f = factorsOf("1\n2\n0.5\n");
    EXPECT_EQ(f.factors, (std::vector<double>{1, 2, 0.5}));
    EXPECT_TRUE(f.skippedLines.isEmpty());
}

TEST(EdgeWeightFile, LinesThatAreNoPositiveNumberAreSkippedInPlace) {
    const EdgeWeightFactors f = factorsOf("2\n\nfast\n0\n-1\ninf\nnan\n 3 \n1e400\n4");
    ASSERT_EQ(f.factors.size(), 10u);
    EXPECT_EQ(f.factors[0], 2.0);
    for (int i = 1; i <= 6; ++i) EXPECT_TRUE(std::isnan(f.factors[i])) << i;
    EXPECT_EQ(f.factors[7], 3.0);
    EXPECT_TRUE(std::isnan(f.factors[8]));
    EXPECT_EQ(f.factors[9], 4.0);
    EXPECT_EQ(f.skippedCount, 7);
    EXPECT_EQ(f.skippedLines, (QList<int>{2, 3, 4, 5, 6})) << "the first ones";
}

// Lines end at "\n"; a "\r" before it, and blanks around a number, do not count.
TEST(EdgeWeightFile, LinesAsATextStreamReadsThem) {
    EXPECT_TRUE(factorsOf("").factors.empty());
    EXPECT_EQ(factorsOf("\n").skippedCount, 1);
    EXPECT_EQ(factorsOf("2\r\n3\r\n").factors, (std::vector<double>{2, 3}));
    EXPECT_EQ(factorsOf("2\n\n").factors.size(), 2u);
    EXPECT_EQ(factorsOf(" 2\t\n+3").factors, (std::vector<double>{2, 3}));
}

// Only the factors of the rows are kept, but every line is checked.
TEST(EdgeWeightFile, OnlyTheFactorsAskedForAreKept) {
    const EdgeWeightFactors f = readEdgeWeightFactors("2\nx\n4\ny\n", 2);
    EXPECT_EQ(f.factors.size(), 2u);
    EXPECT_EQ(f.factors[0], 2.0);
    EXPECT_TRUE(std::isnan(f.factors[1]));
    EXPECT_EQ(f.skippedCount, 2);
    EXPECT_EQ(f.skippedLines, (QList<int>{2, 4}));
}

// A FIFO, a link to /dev/zero, a folder and a link to /dev/null named like the weight file: refused
// at once, saying what they are; a missing file is no line and no message.
TEST(EdgeWeightFile, WhatIsNoRegularFileIsRefusedSayingWhatItIs) {
    QTemporaryDir dir;
    for (const NonRegularFile& f : makeNonRegularFiles(dir, QStringLiteral("edge_weight.ini"))) {
        FifoUnblocker unblock(f.path);
        const EdgeWeightFile read = readEdgeWeightFile(f.path, 3);
        EXPECT_EQ(read.problem, f.path + " was not read: " + f.why + ".") << f.what;
        EXPECT_TRUE(read.read.factors.empty()) << f.what;
        EXPECT_FALSE(unblock.released()) << f.what << ": the reader waited on the FIFO";
    }
    const EdgeWeightFile missing = readEdgeWeightFile(dir.filePath("none.ini"), 3);
    EXPECT_TRUE(missing.problem.isEmpty());
    EXPECT_TRUE(missing.read.factors.empty());
}

TEST(EdgeWeightFile, FactorWhoseWeightOverflowsIsSkipped) {
    // 1e-320 is a positive, finite double whose reciprocal is infinite.
    const EdgeWeightFactors f = factorsOf("1e-320\n1e-300\n");
    ASSERT_EQ(f.factors.size(), 2u);
    EXPECT_TRUE(std::isnan(f.factors[0]));
    EXPECT_EQ(f.factors[1], 1e-300);
    EXPECT_EQ(f.skippedLines, (QList<int>{1}));
}

// One short message however many lines are bad: the count and the first few line numbers.
TEST(EdgeWeightFile, TheSkippedLinesMessageStaysShort) {
    EXPECT_EQ(
        skippedLinesMessage("w.ini", 2, {2, 3}),
        "w.ini: 2 line(s) hold no positive number and were skipped (line(s) 2, 3); their edge types keep "
        "their weights.");
    QString text;
    for (int i = 0; i < 1000000; ++i) text += QStringLiteral("bad\n");
    const EdgeWeightFactors f = factorsOf(text);
    EXPECT_EQ(f.skippedCount, 1000000);
    const QString message = skippedLinesMessage("w.ini", f.skippedCount, f.skippedLines);
    EXPECT_EQ(
        message,
        "w.ini: 1000000 line(s) hold no positive number and were skipped (line(s) 1, 2, 3, 4, 5 and 999995 "
        "more); their edge types keep their weights.");
}

TEST(EdgeList, HeaderThenEdgesByTypeAndLengthWithSmallerIdFirst) {
    cNetwork net;
    for (int i = 0; i < 4; ++i) net._nodes.push_back(new Node(10 + i, Point3d(i, 0, 0), 0));
    auto link = [&](int a, int b, int type, double length, double ab, double ba) {
        Edge* e = net.addEdge(net._nodes[a], net._nodes[b], false, type, 0.0, 0.0);
        e->_length = length;
        e->_cost_ab = ab;
        e->_cost_ba = ba;
        return e;
    };
    link(3, 1, 2, 5.0, 5.0, 10.0);
    link(0, 1, 0, 2.0, 2.0, 2.0);
    link(2, 0, 0, 4.0, 6.0, 1.0);
    std::vector<Edge*> edges;
    for (const auto& entry : net._edges) edges.push_back(entry.second);
    std::sort(edges.begin(), edges.end(), compareEdgesForList);

    QString text;
    QTextStream out(&text);
    writeEdgeList(out, edges);
    out.flush();
    EXPECT_EQ(text, QStringLiteral("id0,id1,actual length, tangent\n"
                                   "10,12,4,1.5,\n"
                                   "10,11,2,1,\n"
                                   "11,13,5,2,\n"));

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("edges.csv");
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write(QByteArray(10000, 'x'));
    old.close();
    ASSERT_TRUE(writeEdgeListFile(path, edges));
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(written.readAll()), text);
    EXPECT_FALSE(writeEdgeListFile(dir.filePath("missing/edges.csv"), edges));
}

}  // namespace
