#include "csv_fields.h"

#include <QTextStream>
#include <algorithm>

namespace {

constexpr int kBlockChars = 1 << 16;

}  // namespace

CsvReader::CsvReader(QTextStream& in, int maxFields, int maxFieldChars)
    : _in(in), _maxFields(maxFields), _maxFieldChars(maxFieldChars) {}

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

bool CsvReader::next(QStringList& fields, int& fieldCount, QList<int>& cutFields) {
    fields.clear();
    cutFields.clear();
    fieldCount = 0;
    if (!fill()) return false;

    QString field;
    bool cut = false;
    // Appends characters to the current field, up to the cap; fields beyond maxFields are only counted.
    auto add = [&](const QChar* text, int n) {
        if (fieldCount >= _maxFields || n <= 0) return;
        const int room = _maxFieldChars - field.size();
        if (n > room) {
            cut = true;
            n = std::max(room, 0);
        }
        field.append(text, n);
    };
    auto endField = [&]() {
        if (fieldCount < _maxFields) {
            if (cut) cutFields << fields.size();
            fields << field;
        }
        ++fieldCount;
        field = QString();
        cut = false;
    };

    const QChar quote(QLatin1Char('"'));
    const QChar cr(QLatin1Char('\r'));
    bool fieldStart = true;
    bool quoted = false;     // inside a quoted part
    bool pendingCr = false;  // a '\r' read outside quotes: dropped when a '\n' follows
    while (fill()) {
        const QChar* data = _block.constData();
        const int size = _block.size();
        if (quoted) {
            // Everything up to the next quote belongs to the field.
            int i = _pos;
            while (i < size && data[i] != quote) ++i;
            add(data + _pos, i - _pos);
            _pos = i;
            if (i == size) continue;
            ++_pos;
            // A doubled quote is a quote; a lone one ends the quoted part.
            if (!fill()) {
                quoted = false;
                break;
            }
            if (_block.at(_pos) == quote) {
                add(&quote, 1);
                ++_pos;
            } else {
                quoted = false;
            }
            continue;
        }
        if (pendingCr) {
            pendingCr = false;
            if (data[_pos] == QLatin1Char('\n')) {
                ++_pos;
                endField();
                return true;
            }
            add(&cr, 1);
            fieldStart = false;
        }
        if (fieldStart && data[_pos] == quote) {
            quoted = true;
            fieldStart = false;
            ++_pos;
            continue;
        }
        // A run of ordinary characters, then the separator, line end or carriage return after it.
        int i = _pos;
        while (i < size) {
            const ushort u = data[i].unicode();
            if (u == ',' || u == '\n' || u == '\r') break;
            ++i;
        }
        if (i > _pos) {
            add(data + _pos, i - _pos);
            fieldStart = false;
        }
        _pos = i;
        if (i == size) continue;
        const ushort u = data[i].unicode();
        ++_pos;
        if (u == '\r') {
            pendingCr = true;
        } else if (u == '\n') {
            endField();
            return true;
        } else {
            endField();
            fieldStart = true;
        }
    }
    // The text ends inside the last record: a "\r" at its very end is a line end.
    endField();
    return true;
}

QString csvField(const QString& text) {
    bool special = false;
    for (const QChar c : text) {
        if (c == QLatin1Char(',') || c == QLatin1Char('"') || c == QLatin1Char('\n') ||
            c == QLatin1Char('\r')) {
            special = true;
            break;
        }
    }
    if (!special) return text;
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}
