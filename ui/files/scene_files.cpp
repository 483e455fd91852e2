#include "scene_files.h"

#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <algorithm>
#include <cmath>

#include "csv_fields.h"
#include "edge.h"
#include "node.h"

AttributeTable readAttributeTable(QTextStream& in, const QSet<QString>* wanted) {
    AttributeTable table;
    // The name and at most the capped number of values.
    CsvReader reader(in, kMaxAttributeColumns + 1, kMaxAttributeFieldChars);
    QStringList header;
    QHash<QString, QStringList> records;
    int widest = 1;  // the end of the text counts as a record of one field
    bool first = true;
    QStringList fields;
    QList<int> cut;
    int count = 0;
    while (reader.next(fields, count, cut)) {
        widest = std::max(widest, count);
        if (count > 1) {
            // A field cut at the cap is no name and no number.
            for (int i : cut) fields[i] = QString();
            if (first) header = fields;
            ++table.rows;
            const QString& name = fields.front();
            if (!cut.contains(0) && (!wanted || wanted->contains(name)) && !records.contains(name))
                records.insert(name, fields);
        }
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
        const QStringList& record = it.value();
        QVector<double> values(table.width, 0.0);
        for (int j = 1; j <= table.width && j < record.size(); ++j) {
            bool ok = false;
            const double v = record[j].toDouble(&ok);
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
            element._values = it == table.values.cend() ? zeros : it.value();
        }
    }
}

AttributeTableFile readAttributeTableFile(const QString& path, const QSet<QString>& names) {
    AttributeTableFile result;
    const QString name = QFileInfo(path).fileName();
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        const QString why = QFileInfo(path).isDir() ? QStringLiteral("it is a folder") : file.errorString();
        result.problem = QStringLiteral("%1 was not read: %2.").arg(name, why);
        return result;
    }
    if (file.size() > kMaxAttributeTableBytes) {
        result.problem = QStringLiteral(
                             "%1 was not read: it holds %2 MB, more than the %3 MB an element-attribute "
                             "table may hold.")
                             .arg(name)
                             .arg(double(file.size()) / (1 << 20), 0, 'f', 1)
                             .arg(kMaxAttributeTableBytes >> 20);
        return result;
    }
    const QByteArray head = file.peek(1 << 16);
    // A text in UTF-16 or UTF-32 holds zero bytes, and begins with a byte-order mark that the reader
    // follows.
    const bool unicodeMark = head.startsWith("\xFF\xFE") || head.startsWith("\xFE\xFF");
    if (!unicodeMark && head.contains('\0')) {
        result.problem = QStringLiteral("%1 was not read: it is not a text file.").arg(name);
        return result;
    }
    if (names.isEmpty()) {
        result.problem = QStringLiteral("%1 changed nothing: the loaded network has no elements.").arg(name);
        return result;
    }
    QTextStream in(&file);
    result.table = readAttributeTable(in, &names);
    if (result.table.rows == 0)
        result.problem =
            QStringLiteral("%1 changed nothing: it holds no rows of comma-separated values.").arg(name);
    else if (result.table.values.isEmpty())
        result.problem = QStringLiteral(
                             "%1 changed nothing: none of its %2 row(s) names an element (names are matched "
                             "exactly).")
                             .arg(name)
                             .arg(result.table.rows);
    return result;
}

EdgeWeightFactors readEdgeWeightFactors(QTextStream& in) {
    EdgeWeightFactors result;
    for (int number = 1;; ++number) {
        const QString line = in.readLine();
        if (line.isNull()) break;
        bool ok = false;
        const double factor = line.toDouble(&ok);
        // The row's weight is 1 / factor: a factor so small that its weight overflows is refused too.
        if (ok && std::isfinite(factor) && factor > 0.0 && std::isfinite(1.0 / factor)) {
            result.factors.push_back(factor);
        } else {
            result.factors.push_back(std::nan(""));
            result.skippedLines << number;
        }
    }
    return result;
}

QString skippedLinesMessage(const QString& name, const QList<int>& skippedLines) {
    QStringList listed;
    for (int i = 0; i < skippedLines.size() && i < kMaxListedLines; ++i)
        listed << QString::number(skippedLines[i]);
    QString lines = listed.join(QStringLiteral(", "));
    if (skippedLines.size() > kMaxListedLines)
        lines += QStringLiteral(" and %1 more").arg(skippedLines.size() - kMaxListedLines);
    return QStringLiteral(
               "%1: %2 line(s) hold no positive number and were skipped (line(s) %3); their edge types "
               "keep their weights.")
        .arg(name)
        .arg(skippedLines.size())
        .arg(lines);
}

QString edgeWeightsSetText(const QString& name, EdgeWeightFileState state, int weightsSet, int upLoad,
                           int downLoad) {
    const QString loads = QStringLiteral("up load %1, down load %2").arg(upLoad / 10.0).arg(downLoad / 10.0);
    switch (state) {
        case EdgeWeightFileState::Missing:
            return QStringLiteral("no %1: edge-type weights unchanged; set %2").arg(name, loads);
        case EdgeWeightFileState::NotRead:
            return QStringLiteral("%1 was not read: edge-type weights unchanged; set %2").arg(name, loads);
        case EdgeWeightFileState::Read:
            break;
    }
    return QStringLiteral("%1: set %2 edge-type weight(s), %3").arg(name).arg(weightsSet).arg(loads);
}

void writeEdgeList(QTextStream& out, const std::vector<Edge*>& edges) {
    out << "id0,id1,actual length, tangent\n";
    for (const Edge* edge : edges) {
        const int a = edge->_node_a->_id;
        const int b = edge->_node_b->_id;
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
    return out.status() == QTextStream::Ok && file.error() == QFileDevice::NoError;
}
