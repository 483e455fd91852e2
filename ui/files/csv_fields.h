#pragma once

#include <QString>
#include <QStringList>

class QTextStream;

// Comma-separated text as RFC 4180 writes it: fields separated by ",", records by a line end ("\n" or
// "\r\n"); a field that begins with a double quote runs to the next lone double quote and may hold
// commas and line ends, and a doubled quote inside it stands for one quote. A quote anywhere else is an
// ordinary character, so a file without quoted fields reads exactly as split at every comma.
//
// The reader streams the text in blocks and keeps at most `maxFields` fields of a record and
// `maxFieldChars` characters of a field: a line of a million commas or a hundred megabytes without one
// costs no more memory than the kept part.
class CsvReader {
public:
    CsvReader(QTextStream& in, int maxFields, int maxFieldChars);

    // The next record: its first fields (at most maxFields), the number of fields it has in all, and
    // which kept fields were cut at maxFieldChars. False at the end of the text, when no record is left.
    // A record is read for every line, an empty line included (one empty field).
    bool next(QStringList& fields, int& fieldCount, QList<int>& cutFields);

private:
    bool fill();

    QTextStream& _in;
    int _maxFields;
    int _maxFieldChars;
    QString _block;
    int _pos = 0;
    bool _atEnd = false;
};

// A field as a CSV table holds it: in double quotes, with every quote doubled, when it holds a comma, a
// quote or a line end; unchanged otherwise.
QString csvField(const QString& text);
