/*
 * Reads CSV records one at a time from a text stream, and quotes single fields for writing.
 * CsvReader pulls the text in blocks through fill, and keeps its block, position and end flag
 * between calls. Because of this, a record, a quoted part or a doubled quote may span two blocks.
 * next splits one record, with quoted parts, doubled quotes and CRLF line ends. It caps how many
 * fields are kept and how long each one may grow, and reports which fields were cut.
 */
#include "csv_fields.h"

#include <QTextStream>

namespace {

// Characters asked of the stream per read.
constexpr int kBlockChars = 1 << 16;

}  // namespace

CsvReader::CsvReader(QTextStream& in, int maxFields, int maxFieldChars)
    : _in(in), _maxFields(maxFields), _maxFieldChars(maxFieldChars) {}

// True while any unread character is left. A new block is read only when the current one is used
// up, and an empty read sets _atEnd for good.
bool CsvReader::fill() {
    if (_pos < _block.size()) return true;
    if (_atEnd) return false;
    _block = _in.read(kBlockChars);
    _pos = 0;
    if (_block.isEmpty()) {
        _atEnd = true;
        return false;
    }
    return true;
}

// False only when no character is left before a record begins. fieldCount counts every field of
// the record, while fields keeps at most _maxFields of them and cutFields holds the indexes of the
// kept fields that lost characters.
bool CsvReader::next(QStringList& fields, int& fieldCount, QList<int>& cutFields) {
    fields.clear();
    cutFields.clear();
    fieldCount = 0;
    if (!fill()) return false;

    QString field;
    bool cut = false;
    // Appends one character of the current field, up to the cap.
    auto add = [&](QChar c) {
        if (field.size() < _maxFieldChars)
            field.append(c);
        else
            cut = true;
    };
    // A field past _maxFields is counted but dropped. The index recorded for a cut field is
    // fields.size() before the append, which is that field's own index.
    auto endField = [&]() {
        if (fieldCount < _maxFields) {
            if (cut) cutFields << fields.size();
            fields << field;
        }
        ++fieldCount;
        field.clear();
        cut = false;
    };

    bool fieldStart = true;
    bool quoted = false;     // inside a quoted part
    bool pendingCr = false;  // a '\r' read outside quotes: dropped when a '\n' follows
    while (fill()) {
        const QChar c = _block.at(_pos++);
        if (quoted) {
            if (c != QLatin1Char('"')) {
                add(c);
                continue;
            }
            // A doubled quote is a quote; a lone one ends the quoted part.
            if (!fill()) {
                quoted = false;
                break;
            }
            if (_block.at(_pos) == QLatin1Char('"')) {
                ++_pos;
                add(c);
            } else {
                quoted = false;
            }
            continue;
        }
        // A '\r' not followed by '\n' is kept as an ordinary character of the field; the current
        // character is then handled as usual.
        if (pendingCr) {
            pendingCr = false;
            if (c == QLatin1Char('\n')) {
                endField();
                return true;
            }
            add(QLatin1Char('\r'));
        }
        if (c == QLatin1Char('\r')) {
            pendingCr = true;
            continue;
        }
        if (c == QLatin1Char('\n')) {
            endField();
            return true;
        }
        if (c == QLatin1Char(',')) {
            endField();
            fieldStart = true;
            continue;
        }
        // A quote opens a quoted part only as the first character of a field. Anywhere else it is
        // literal, and text after a closing quote joins the same field: "a"b reads as ab.
        if (fieldStart && c == QLatin1Char('"')) {
            quoted = true;
            fieldStart = false;
            continue;
        }
        fieldStart = false;
        add(c);
    }
    // The text ends inside the last record: a "\r" at its very end is a line end.
    endField();
    return true;
}

// Quotes only text holding a comma, quote, CR or LF, doubling its inner quotes: say "hi" becomes
// "say ""hi""", and plain text is returned as it is.
QString csvField(const QString& text) {
    bool special = false;
    for (const QChar c : text) {
        if (c == QLatin1Char(',') || c == QLatin1Char('"') || c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            special = true;
            break;
        }
    }
    if (!special) return text;
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}
