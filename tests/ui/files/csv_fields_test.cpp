// Comma-separated fields as RFC 4180 writes them: the streaming reader and the quoting of one field.
#include <gtest/gtest.h>

#include <QTextStream>

#include "csv_fields.h"
#include "data_board.h"
#include "network.h"

namespace {

struct Record {
    QStringList fields;
    int count = 0;
    QList<int> cut;
};

std::vector<Record> readAll(QString text, int maxFields = 100, int maxChars = 100) {
    QTextStream in(&text);
    CsvReader reader(in, maxFields, maxChars);
    std::vector<Record> records;
    Record r;
    while (reader.next(r.fields, r.count, r.cut)) records.push_back(r);
    return records;
}

std::vector<QStringList> fieldsOf(const QString& text) {
    std::vector<QStringList> out;
    for (const Record& r : readAll(text)) out.push_back(r.fields);
    return out;
}

struct ReadCase {
    const char* what;
    const char* text;
    std::vector<QStringList> records;
};

class CsvReadTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(CsvReadTest, SplitsRecordsAndFields) {
    const ReadCase& c = GetParam();
    EXPECT_EQ(fieldsOf(QString::fromUtf8(c.text)), c.records) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, CsvReadTest,
    ::testing::Values(
        // Without quotes every comma separates, as a plain split does; a quote inside a field is a
        // character.
        ReadCase{"plain", "name,a,\nA,1,\n", {{"name", "a", ""}, {"A", "1", ""}}},
        ReadCase{"quote inside a field", "say \"hi\",x\n", {{"say \"hi\"", "x"}}},
        ReadCase{"empty line", "a\n\nb", {{"a"}, {""}, {"b"}}},
        ReadCase{"windows line ends", "a,b\r\nc\r\n", {{"a", "b"}, {"c"}}},
        ReadCase{"lone carriage return", "a\rb,c\n", {{"a\rb", "c"}}}, ReadCase{"nothing", "", {}},
        // Quoted fields hold commas, doubled quotes and line ends.
        ReadCase{"comma in quotes", "\"shop 3,W\",12,\n", {{"shop 3,W", "12", ""}}},
        ReadCase{"doubled quote", "\"the \"\"big\"\" one\",1\n", {{"the \"big\" one", "1"}}},
        ReadCase{"line end in quotes", "\"two\nlines\",1\r\nnext,2\n", {{"two\nlines", "1"}, {"next", "2"}}},
        ReadCase{"empty quoted field", "\"\",\"\"\"\"\n", {{"", "\""}}},
        ReadCase{"quoted last field without line end", "a,\"b,c\"", {{"a", "b,c"}}},
        // Lenient ends: text after the closing quote is kept, an open quote ends with the text.
        ReadCase{"text after the closing quote", "\"a\"b,c\n", {{"ab", "c"}}},
        ReadCase{"open quote at the end", "a,\"b,c\n", {{"a", "b,c\n"}}}));

TEST(CsvRead, KeepsTheFirstFieldsAndCountsTheRest) {
    const QString line = QStringLiteral("a") + QString(100000, QLatin1Char(',')) + QStringLiteral("\nb,c\n");
    const std::vector<Record> r = readAll(line, 3, 10);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].fields, (QStringList{"a", "", ""}));
    EXPECT_EQ(r[0].count, 100001);
    EXPECT_EQ(r[1].fields, (QStringList{"b", "c"}));
    EXPECT_EQ(r[1].count, 2);
}

TEST(CsvRead, CutsLongFieldsAndSaysWhich) {
    // A field of a million characters, quoted or not, keeps only the cap; the reader reads on.
    const QString big(1000000, QLatin1Char('x'));
    const std::vector<Record> r = readAll(
        QStringLiteral("ok,") + big + QStringLiteral(",\"") + big + QStringLiteral("\",end\nnext\n"), 10, 8);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].fields, (QStringList{"ok", "xxxxxxxx", "xxxxxxxx", "end"}));
    EXPECT_EQ(r[0].cut, (QList<int>{1, 2}));
    EXPECT_EQ(r[1].fields, QStringList{"next"});
    EXPECT_TRUE(r[1].cut.isEmpty());
}

TEST(CsvField, QuotesOnlyFieldsThatNeedIt) {
    EXPECT_EQ(csvField("shop 1"), "shop 1");
    EXPECT_EQ(csvField(""), "");
    EXPECT_EQ(csvField("shop 3,W"), "\"shop 3,W\"");
    EXPECT_EQ(csvField("the \"big\" one"), "\"the \"\"big\"\" one\"");
    EXPECT_EQ(csvField("two\nlines"), "\"two\nlines\"");
    EXPECT_EQ(csvField("a\rb"), "\"a\rb\"");
}

TEST(CsvField, WhatIsWrittenReadsBackTheSame) {
    const QStringList names{"shop 3,W", "shop 10,W", "P2,45", "say \"hi\"", "plain", "", "a,\"b\"\nc"};
    QString line;
    for (const QString& n : names) line += csvField(n) + QLatin1Char(',');
    line += QLatin1Char('\n');
    const std::vector<QStringList> back = fieldsOf(line);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0], names + QStringList{""});
}

// The data board quotes element names with a comma (the sample town's shops are named "shop 3,W"), so
// its table reads back with the right names in the right columns.
TEST(CsvField, TheDataBoardQuotesElementNames) {
    cNetwork net;
    for (int i = 0; i < 2; ++i) net._nodes.push_back(new Node(i, Point3d(i, 0, 0), 0));
    net.addEdge(net._nodes[0], net._nodes[1], false, 0, 0.0, 0.0);
    QVector<ElementLayer> layers(1);
    layers[0].name = "shops";
    layers[0].elements << Element(Point3d(), "shop 3,W") << Element(Point3d(), "say \"hi\"");
    layers[0].elements[0]._nearest = net._nodes[1];
    layers[0].elements[1]._nearest = net._nodes[0];
    net._nodes[1]->_pass_count = 2;
    Route r;
    r._from = "shop 3,W";
    r._to = "shop 4,W";
    r._nodes = {net._nodes[0], net._nodes[1]};
    r._first = net._nodes[0];
    r._last = net._nodes[1];
    r._cost = 5;
    r._length = 4;
    std::vector<Route> routes{r};

    DataBoardSource s;
    s.mode = 48;
    s.nodes = &net._nodes;
    s.layers = &layers;
    s.originLayer = 0;
    const QString board = dataBoardText(s);
    EXPECT_TRUE(board.endsWith("\"shop 3,W\",1,2\n\"say \"\"hi\"\"\",0,0\n")) << qPrintable(board);
    const std::vector<QStringList> rows = fieldsOf(board);
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows[rows.size() - 2], (QStringList{"shop 3,W", "1", "2"}));
    EXPECT_EQ(rows.back(), (QStringList{"say \"hi\"", "0", "0"}));

    s.mode = 47;
    s.routes = &routes;
    const std::vector<QStringList> table = fieldsOf(dataBoardText(s));
    ASSERT_GE(table.size(), 2u);
    EXPECT_EQ(table[1], (QStringList{"shop 3,W", "shop 4,W", "0", "1", "5", "4", "1", "", "", "", ""}));
}

}  // namespace
