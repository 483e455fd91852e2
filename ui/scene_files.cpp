/*
 * Reads and writes plain text files. One is a comma-separated attribute table keyed by the first
 * field of each row; another holds one edge weight factor per line; the third is an edge list.
 * readAttributeTable builds an AttributeTable that applyAttributeTable copies onto the elements of
 * the layers, and elementNames supplies the name set the reader can be limited to.
 * writeEdgeListFile opens the file and hands the stream to writeEdgeList.
 */
#include "scene_files.h"

#include <QFile>
#include <QTextStream>
#include <algorithm>
#include <cmath>

#include "edge.h"
#include "node.h"

namespace {

// The first `maxFields` fields of a line split at ",", empty fields kept.
QStringList leadingFields(const QString& line, int maxFields) {
    // Example: "a,b,,c" with maxFields 3 gives "a", "b", "", and the rest is dropped. "a," gives
    // "a", "".
    QStringList fields;
    int start = 0;
    while (fields.size() < maxFields) {
        const int comma = line.indexOf(QLatin1Char(','), start);
        if (comma < 0) {
            fields << line.mid(start);
            break;
        }
        fields << line.mid(start, comma - start);
        start = comma + 1;
    }
    return fields;
}

}  // namespace

AttributeTable readAttributeTable(QTextStream& in, const QSet<QString>* wanted) {
    AttributeTable table;
    // Only the name and at most the capped number of values are split out of each line.
    const int keep = kMaxAttributeColumns + 1;  // the name and at most the capped number of values
    QStringList header;
    QHash<QString, QStringList> records;
    int widest = 1;
    bool first = true;
    for (;;) {
        const QString line = in.readLine();
        // The null string that ends the text is a record of one field too.
        const int count = line.isNull() ? 1 : line.count(QLatin1Char(',')) + 1;
        widest = std::max(widest, count);
        if (!line.isNull() && count > 1) {
            const QStringList fields = leadingFields(line, keep);
            if (first) header = fields;
            const QString& name = fields.front();
            // The first row for a name wins and later duplicates are dropped. The header row is
            // also stored as a record under its first field when that name passes the filter.
            if ((!wanted || wanted->contains(name)) && !records.contains(name)) records.insert(name, fields);
        }
        if (line.isNull()) break;
        first = false;
    }
    // A header of one field: it names no column, but may still be a record of nothing.
    table.width = widest - 1;
    if (table.width > kMaxAttributeColumns) {
        table.width = kMaxAttributeColumns;
        table.capped = true;
    }
    for (int j = 1; j < header.size() && table.columns.size() < table.width; ++j) table.columns << header[j];
    while (table.columns.size() < table.width) table.columns << QStringLiteral("*");

    for (auto it = records.cbegin(); it != records.cend(); ++it) {
        const QStringList& fields = it.value();
        QVector<double> values(table.width, 0.0);
        // Missing fields and fields that do not parse as numbers leave 0.
        for (int j = 1; j <= table.width && j < fields.size(); ++j) {
            bool ok = false;
            const double v = fields[j].toDouble(&ok);
            values[j - 1] = ok ? v : 0.0;
        }
        table.values.insert(it.key(), values);
    }
    return table;
}

QSet<QString> elementNames(const QVector<ElementLayer>& layers) {
    QSet<QString> names;
    for (const ElementLayer& layer : layers)
        for (const Element& element : layer.elements) names.insert(element._name);
    return names;
}

void applyAttributeTable(QVector<ElementLayer>& layers, const AttributeTable& table) {
    const QVector<double> zeros(table.width, 0.0);
    for (ElementLayer& layer : layers) {
        for (Element& element : layer.elements) {
            const auto it = table.values.constFind(element._name);
            // An element whose name is not in the table gets a row of zeros of the table's width.
            element._values = it == table.values.cend() ? zeros : it.value();
        }
    }
}

EdgeWeightFactors readEdgeWeightFactors(QTextStream& in) {
    EdgeWeightFactors result;
    // Line numbers count from 1.
    for (int number = 1;; ++number) {
        const QString line = in.readLine();
        if (line.isNull()) break;
        bool ok = false;
        const double factor = line.toDouble(&ok);
        // The row's weight is 1 / factor: a factor so small that its weight overflows is refused too.
        if (ok && std::isfinite(factor) && factor > 0.0 && std::isfinite(1.0 / factor)) {
            result.factors.push_back(factor);
        } else {
            // A refused line still adds NaN, so the factors stay aligned with the line numbers.
            // Examples: "0" fails factor > 0, and 1e-320 fails because 1 / factor is infinite.
            result.factors.push_back(std::nan(""));
            result.skippedLines << number;
        }
    }
    return result;
}

void writeEdgeList(QTextStream& out, const std::vector<Edge*>& edges) {
    out << "id0,id1,actual length, tangent\n";
    for (const Edge* edge : edges) {
        const int a = edge->_node_a->_id;
        const int b = edge->_node_b->_id;
        // The tangent is the larger of the two direction costs over the length. Each row puts the
        // smaller node id first and ends with a trailing comma.
        const double tangent = std::max(edge->_cost_ab, edge->_cost_ba) / edge->_length;
        out << std::min(a, b) << ',' << std::max(a, b) << ',' << QString::number(edge->_length, 'g', 6) << ','
            << QString::number(tangent, 'g', 6) << ",\n";
    }
}

bool writeEdgeListFile(const QString& path, const std::vector<Edge*>& edges) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) return false;
    QTextStream out(&file);
    writeEdgeList(out, edges);
    out.flush();
    // Both the stream and the file are checked after the flush, so a failed write returns false.
    return out.status() == QTextStream::Ok && file.error() == QFileDevice::NoError;
}
