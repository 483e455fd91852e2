#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>
#include <cstdint>
#include <vector>

#include "element.h"
#include "file_read.h"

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

// Names listed in a message about rows that were left out; the rest are counted.
constexpr int kMaxListedNames = 5;

struct AttributeTable {
    QStringList columns;    // the column names, exactly `width` of them ("*" for a missing name)
    int width = 0;          // number of values per element
    bool capped = false;    // a line had more columns than kMaxAttributeColumns
    int rows = 0;           // records of more than one field, the header included
    QHash<QString, QVector<double>> values;  // per wanted name, its first record's `width` values

    // Rows left out: rows that repeat the wanted name of an earlier row, and rows (the header line
    // apart) whose name is not wanted, that is, names no element. Per kind the number of rows, the
    // number of different names and the first kMaxListedNames of them.
    struct LeftOut {
        int rows = 0;
        int names = 0;
        QStringList first;
    };
    LeftOut repeated;
    LeftOut unmatched;
};

// Reads a table from the text. Only records whose name is in `wanted` are kept (null: every one).
AttributeTable readAttributeTable(QTextStream& in, const QSet<QString>* wanted = nullptr);
// The one message about the rows of the table `name` that were left out, repeated or naming no
// element, with the first few names; empty when there are none.
QString leftOutRowsMessage(const QString& name, const AttributeTable& table);
// The names of every element of the layers.
QSet<QString> elementNames(const QVector<ElementLayer>& layers);
// Every element's _values := its record's values, or `width` zeros without a record.
void applyAttributeTable(QVector<ElementLayer>& layers, const AttributeTable& table);

// A dropped table file read for the elements named `names`. Only a regular file of at most
// kMaxAttributeTableBytes is read (file_read.h): a FIFO, a device or a folder is refused without
// waiting, and a larger file unread. A text with a byte-order mark is read in its encoding (UTF-8,
// UTF-16 or UTF-32, either byte order); without one, in the locale's encoding.
struct AttributeTableFile {
    AttributeTable table;
    // Why the file changes nothing (naming the file): it cannot be opened, is no regular file, is too
    // large, is no text, holds no rows, or none of its rows names an element. Empty when at least one
    // element gets values.
    QString problem;
};
AttributeTableFile readAttributeTableFile(const QString& path, const QSet<QString>& names);

// ---- edge-weight file ("var/edge_weight.ini") ----
//
// One speed factor per line; line i belongs to the i-th edge-type row. A line that is no number, a
// blank line, a factor that is not positive and finite, and one so small that its weight 1 / factor is
// not finite are skipped: their row keeps its weight.

// Skipped lines whose numbers a message lists; the rest are counted.
constexpr int kMaxListedLines = 5;

struct EdgeWeightFactors {
    std::vector<double> factors;  // one per line, up to the number asked for; NaN for a skipped line
    int skippedCount = 0;         // skipped lines, of the whole text
    QList<int> skippedLines;      // 1-based numbers of the first kMaxListedLines skipped lines
};

// The factors of the text's lines (lines end at "\n"; a "\r" before it is a blank). Only the first
// `maxFactors` lines are kept, every line is checked: the text is scanned once, without a string per
// line.
EdgeWeightFactors readEdgeWeightFactors(const QString& text, std::size_t maxFactors = SIZE_MAX);
// The one short message about skipped lines of the file `name`: how many, and the numbers of the first
// kMaxListedLines of them.
QString skippedLinesMessage(const QString& name, int skippedCount, const QList<int>& skippedLines);

// Whether a weight file was read: missing, refused or unreadable, or read.
enum class EdgeWeightFileState { Read, Missing, NotRead };

// A weight file read for `rows` edge-type rows. Only a regular file of at most kMaxEdgeWeightFileBytes
// is read (file_read.h); a missing file reads as no lines.
struct EdgeWeightFile {
    EdgeWeightFactors read;
    EdgeWeightFileState state = EdgeWeightFileState::Missing;
    // Why the file was not read (naming it), or which of its lines were skipped; empty when every
    // line was read and when there is no file.
    QString problem;
};
EdgeWeightFile readEdgeWeightFile(const QString& path, std::size_t rows);

// What reading the weight file `name` set, for the user: the number of edge types that got a weight
// (none when the file is missing or was not read) and the load factors (slider values, x 10), which
// are set in every case.
QString edgeWeightsSetText(const QString& name, EdgeWeightFileState state, int weightsSet, int upLoad,
                           int downLoad);

// ---- edge list ("edges.csv") ----

// The header "id0,id1,actual length, tangent" and one line per edge: the smaller and the larger id
// of its nodes, its length and max(cost a→b, cost b→a) / length, each followed by ",".
void writeEdgeList(QTextStream& out, const std::vector<Edge*>& edges);
// Writes the list into a new (truncated) file; false when the file cannot be created.
bool writeEdgeListFile(const QString& path, const std::vector<Edge*>& edges);
