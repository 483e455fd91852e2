#include "scene_files.h"

#include <QFile>
#include <QFileInfo>
#include <QTextCodec>
#include <QTextStream>
#include <algorithm>
#include <cmath>

#include "csv_fields.h"
#include "edge.h"
#include "node.h"

namespace {

// A name as a message shows it: quoted, and cut when it is long.
QString shownName(const QString& name) {
    constexpr int kShownChars = 40;
    if (name.size() <= kShownChars) return QLatin1Char('"') + name + QLatin1Char('"');
    return QLatin1Char('"') + name.left(kShownChars) + QStringLiteral("\u2026\"");
}

// Counts a row left out under `name`, listing the first few different names.
void leaveOut(AttributeTable::LeftOut& out, QSet<QString>& names, const QString& name) {
    ++out.rows;
    if (names.contains(name)) return;
    names.insert(name);
    ++out.names;
    if (out.first.size() < kMaxListedNames) out.first << name;
}

}  // namespace

AttributeTable readAttributeTable(QTextStream& in, const QSet<QString>* wanted) {
    AttributeTable table;
    // The name and at most the capped number of values.
    CsvReader reader(in, kMaxAttributeColumns + 1, kMaxAttributeFieldChars);
    QStringList header;
    QHash<QString, QStringList> records;
    QSet<QString> repeatedNames, unmatchedNames;
    int widest = 1;  // the end of the text counts as a record of one field
    bool first = true;
    QStringList fields;
    QList<int> cut;
    int count = 0;
    while (reader.next(fields, count, cut)) {
        widest = std::max(widest, count);
        if (count > 1) {
            // A field cut at the cap is no name and no number; the message shows what was read of it.
            const QString readName = fields.front();
            for (int i : cut) fields[i] = QString();
            if (first) header = fields;
            ++table.rows;
            const QString& name = fields.front();
            if (cut.contains(0) || (wanted && !wanted->contains(name))) {
                // The header line names the columns: its name is expected to match nothing.
                if (!first) leaveOut(table.unmatched, unmatchedNames, readName);
            } else if (records.contains(name)) {
                leaveOut(table.repeated, repeatedNames, name);
            } else {
                records.insert(name, fields);
            }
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

QString leftOutRowsMessage(const QString& name, const AttributeTable& table) {
    auto listed = [](const AttributeTable::LeftOut& out) {
        QStringList shown;
        for (const QString& n : out.first) shown << shownName(n);
        QString text = shown.join(QStringLiteral(", "));
        if (out.names > out.first.size())
            text += QStringLiteral(" and %1 more").arg(out.names - out.first.size());
        return text;
    };
    QStringList parts;
    if (table.unmatched.rows > 0)
        parts << QStringLiteral(
                     "%1 row(s) name no element and were left out (names are matched exactly): %2.")
                     .arg(table.unmatched.rows)
                     .arg(listed(table.unmatched));
    if (table.repeated.rows > 0)
        parts << QStringLiteral(
                     "%1 row(s) repeat the name of an earlier row and were left out (the first row "
                     "of a name counts): %2.")
                     .arg(table.repeated.rows)
                     .arg(listed(table.repeated));
    if (parts.isEmpty()) return QString();
    return QStringLiteral("%1: %2").arg(name, parts.join(QLatin1Char(' ')));
}

namespace {

// The text begins with the byte-order mark of UTF-16 or UTF-32 (either byte order), whose text holds
// zero bytes.
bool hasWideUnicodeMark(const QByteArray& head) {
    return head.startsWith(QByteArray("\x00\x00\xFE\xFF", 4)) || head.startsWith("\xFF\xFE") ||
           head.startsWith("\xFE\xFF");
}

}  // namespace

AttributeTableFile readAttributeTableFile(const QString& path, const QSet<QString>& names) {
    AttributeTableFile result;
    const QString name = QFileInfo(path).fileName();
    // A FIFO or a device is refused without waiting; the cap holds for the bytes actually read. The
    // table is parsed as it is read.
    RegularFileDevice file;
    FileRead refused;
    if (!file.openFile(path, kMaxAttributeTableBytes, QStringLiteral("an element-attribute table"),
                       refused)) {
        result.problem = QStringLiteral("%1 was not read: %2.").arg(name, refused.why);
        return result;
    }
    const QByteArray head = file.peek(1 << 16);
    if (!hasWideUnicodeMark(head) && head.contains('\0')) {
        result.problem = QStringLiteral("%1 was not read: it is not a text file.").arg(name);
        return result;
    }
    if (names.isEmpty()) {
        result.problem = QStringLiteral("%1 changed nothing: the loaded network has no elements.").arg(name);
        return result;
    }
    // In the encoding of its byte-order mark, else in the locale's.
    QTextStream in(&file);
    AttributeTable table = readAttributeTable(in, &names);
    QString tooLarge;
    if (file.exceeded(&tooLarge)) {
        result.problem = QStringLiteral("%1 was not read: %2.").arg(name, tooLarge);
        return result;
    }
    result.table = std::move(table);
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

namespace {

// The factors of the lines of `size` characters at `data` ("\n" ends a line); `number(start, end)` reads
// one non-empty line as QString::toDouble does. One pass, nothing allocated per line.
template <typename Char, typename Number>
EdgeWeightFactors scanFactors(const Char* data, int size, std::size_t maxFactors, Number number) {
    EdgeWeightFactors result;
    int line = 0;
    for (int start = 0; start < size;) {
        int end = start;
        while (end < size && data[end] != Char('\n')) ++end;
        ++line;
        bool ok = false;
        // An empty line is no number: it is only counted.
        const double factor = end > start ? number(start, end, &ok) : 0.0;
        // The row's weight is 1 / factor: a factor so small that its weight overflows is refused too.
        const bool usable = ok && std::isfinite(factor) && factor > 0.0 && std::isfinite(1.0 / factor);
        if (result.factors.size() < maxFactors) result.factors.push_back(usable ? factor : std::nan(""));
        if (!usable) {
            ++result.skippedCount;
            if (result.skippedLines.size() < kMaxListedLines) result.skippedLines << line;
        }
        start = end + 1;
    }
    return result;
}

// The factors of a file's bytes: in the encoding of its byte-order mark (UTF-8, UTF-16 or UTF-32,
// either byte order), else in the locale's, as a text stream reads them. Without a mark the bytes are
// read in place, without a copy of the whole text: a line of ASCII, as every number is, reads the same
// in any encoding that extends ASCII; another line is converted on its own.
EdgeWeightFactors factorsOfBytes(const QByteArray& bytes, std::size_t maxFactors) {
    if (QTextCodec* codec = QTextCodec::codecForUtfText(bytes, nullptr))
        return readEdgeWeightFactors(codec->toUnicode(bytes), maxFactors);
    QTextCodec* locale = QTextCodec::codecForLocale();
    QString text;  // one line at a time, in a buffer that only grows
    const char* data = bytes.constData();
    return scanFactors(data, bytes.size(), maxFactors, [&](int start, int end, bool* ok) {
        text.resize(end - start);
        QChar* out = text.data();
        for (int i = start; i < end; ++i) {
            if (uchar(data[i]) >= 0x80) return locale->toUnicode(data + start, end - start).toDouble(ok);
            *out++ = QLatin1Char(data[i]);
        }
        return text.toDouble(ok);
    });
}

}  // namespace

EdgeWeightFactors readEdgeWeightFactors(const QString& text, std::size_t maxFactors) {
    const QChar* data = text.constData();
    return scanFactors(
        reinterpret_cast<const ushort*>(data), text.size(), maxFactors,
        [&](int start, int end, bool* ok) { return QStringRef(&text, start, end - start).toDouble(ok); });
}

QString skippedLinesMessage(const QString& name, int skippedCount, const QList<int>& skippedLines) {
    QStringList listed;
    for (int i = 0; i < skippedLines.size() && i < kMaxListedLines; ++i)
        listed << QString::number(skippedLines[i]);
    QString lines = listed.join(QStringLiteral(", "));
    if (skippedCount > listed.size())
        lines += QStringLiteral(" and %1 more").arg(skippedCount - listed.size());
    return QStringLiteral(
               "%1: %2 line(s) hold no positive number and were skipped (line(s) %3); their edge types "
               "keep their weights.")
        .arg(name)
        .arg(skippedCount)
        .arg(lines);
}

EdgeWeightFile readEdgeWeightFile(const QString& path, std::size_t rows) {
    EdgeWeightFile result;
    // A FIFO or a device is refused without waiting; the cap holds for the bytes actually read.
    const FileRead file = readRegularFile(path, kMaxEdgeWeightFileBytes, QStringLiteral("a weight file"));
    if (file.status == FileReadStatus::Missing) return result;
    if (!file.ok()) {
        result.state = EdgeWeightFileState::NotRead;
        result.problem = QStringLiteral("%1 was not read: %2.").arg(path, file.why);
        return result;
    }
    result.state = EdgeWeightFileState::Read;
    result.read = factorsOfBytes(file.bytes, rows);
    if (result.read.skippedCount > 0)
        result.problem = skippedLinesMessage(path, result.read.skippedCount, result.read.skippedLines);
    return result;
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
