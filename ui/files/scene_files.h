#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>
#include <vector>

#include "element.h"

class Edge;
class QTextStream;

// ---- element attribute table (a .csv file dropped on the view) ----
//
// Comma-separated text (RFC 4180: a field in double quotes may hold commas, a doubled quote in it is a
// quote; see CsvReader). The first record names the columns with its fields 1, 2, … (field 0 is
// ignored); every record of more than one field, the header included, is a row whose field 0 is an
// element name (matched exactly) and whose fields 1 … are numbers. The width of the table is the
// largest field count of any record minus 1, at most kMaxAttributeColumns. Value j of a record is its
// field j read as a number; a field that is missing, empty or no number reads 0, so the final
// separator that this program's own tables write gives a last column of zeros, and a line without
// one ("A,7") keeps its last value. When two records share a name, the first one counts.

// Columns beyond this many are ignored, so that one line of a million separators cannot claim
// memory for a million values per element.
constexpr int kMaxAttributeColumns = 1000;
// A field longer than this is cut: it names no element and reads as no number.
constexpr int kMaxAttributeFieldChars = 4096;

struct AttributeTable {
    QStringList columns;    // the column names, exactly `width` of them ("*" for a missing name)
    int width = 0;          // number of values per element
    bool capped = false;    // a line had more columns than kMaxAttributeColumns
    int rows = 0;           // records of more than one field, the header included
    QHash<QString, QVector<double>> values;  // per wanted name, its first record's `width` values
};

// Reads a table from the text. Only records whose name is in `wanted` are kept (null: every one).
AttributeTable readAttributeTable(QTextStream& in, const QSet<QString>* wanted = nullptr);
// The names of every element of the layers.
QSet<QString> elementNames(const QVector<ElementLayer>& layers);
// Every element's _values := its record's values, or `width` zeros without a record.
void applyAttributeTable(QVector<ElementLayer>& layers, const AttributeTable& table);

// A dropped table larger than this is refused unread, so that no file holds up the window.
constexpr qint64 kMaxAttributeTableBytes = qint64(16) << 20;

// A dropped table file read for the elements named `names`.
struct AttributeTableFile {
    AttributeTable table;
    // Why the file changes nothing (naming the file): it cannot be opened, is too large, is no text,
    // holds no rows, or none of its rows names an element. Empty when at least one element gets values.
    QString problem;
};
AttributeTableFile readAttributeTableFile(const QString& path, const QSet<QString>& names);

// ---- edge-weight file ("var/edge_weight.ini") ----
//
// One speed factor per line; line i belongs to the i-th edge-type row. A line that is no number, a
// blank line, a factor that is not positive and finite, and one so small that its weight 1 / factor is
// not finite are skipped: their row keeps its weight.

struct EdgeWeightFactors {
    std::vector<double> factors;  // one per line; NaN for a skipped line
    QList<int> skippedLines;      // 1-based numbers of the skipped lines
};

EdgeWeightFactors readEdgeWeightFactors(QTextStream& in);
// A weight file larger than this is refused unread (a million lines take a small fraction of it).
constexpr qint64 kMaxEdgeWeightFileBytes = qint64(16) << 20;
// The one short message about skipped lines of the file `name`: how many, and the numbers of the first
// kMaxListedLines of them.
constexpr int kMaxListedLines = 5;
QString skippedLinesMessage(const QString& name, const QList<int>& skippedLines);
// What reading the weight file `name` set, for the user: the number of edge types that got a weight
// (`read` false: the file is missing or was not read, so none) and the load factors (slider values,
// x 10), which are set in every case.
enum class EdgeWeightFileState { Read, Missing, NotRead };
QString edgeWeightsSetText(const QString& name, EdgeWeightFileState state, int weightsSet, int upLoad,
                           int downLoad);

// ---- edge list ("edges.csv") ----

// The header "id0,id1,actual length, tangent" and one line per edge: the smaller and the larger id
// of its nodes, its length and max(cost a→b, cost b→a) / length, each followed by ",".
void writeEdgeList(QTextStream& out, const std::vector<Edge*>& edges);
// Writes the list into a new (truncated) file; false when the file cannot be created.
bool writeEdgeListFile(const QString& path, const std::vector<Edge*>& edges);
