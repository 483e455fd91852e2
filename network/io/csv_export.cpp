/*
 * Writes per-node measure tables to CSV and prints the mean edge length per type to standard
 * output. csvExport builds each row with writeRow from the table's column descriptions, reading
 * slot columns through slot; the two printers group edges by _type in an ordered map and print one
 * line per type in ascending order.
 */
#include "csv_export.h"

#include <QFile>
#include <QSaveFile>
#include <QTextStream>
#include <cstdio>
#include <limits>
#include <map>

#include "file_save.h"
#include "network.h"

namespace NetworkTool {

namespace {

// An index at or beyond the size of the node's list reads 0.
double slot(const Node* n, int s) {
    return s < static_cast<int>(n->_evaluations.size()) ? n->_evaluations[s] : 0.0;
}

void writeRow(QTextStream& out, const Node* n, const CsvTable& table) {
    // Every value, the last included, is followed by a comma: id 7 with values 3 and 0.5 gives the
    // row 7,3,0.5, and then a newline.
    out << n->_id << ",";
    for (int i = 0; i < table.count; ++i) {
        const CsvColumn& c = table.columns[i];
        switch (c.value) {
            case CsvColumn::pass_count:
                out << n->_pass_count;
                break;
            case CsvColumn::degree:
                out << n->degree();
                break;
            case CsvColumn::pagerank:
                out << n->_pr;
                break;
            case CsvColumn::sum_distance:
                out << n->_sum_distance;
                break;
            case CsvColumn::max_distance:
                out << n->_max_distance;
                break;
            case CsvColumn::distance:
                out << n->_distance;
                break;
            case CsvColumn::slot:
                out << slot(n, c.slotIndex);
                break;
        }
        out << ",";
    }
    out << "\n";
}

}  // namespace

bool csvExport(QString filename, cNetwork& network, int mode, const CsvTable* table, QString* why) {
    std::printf("void NetworkTool::csvExport(QString filename, cNetwork& network)\n");
    bool written = false;
    QString cause;
    if (!table) {
        cause = QString("evaluation mode %1 has no table").arg(mode);
        std::printf("csv export: evaluation mode %d has no table; %s left as it was\n", mode,
                    filename.toLocal8Bit().constData());
    } else {
        // Written to a temporary file and renamed, so a failed write never leaves a half file.
        QSaveFile file(filename);
        if (file.open(QIODevice::WriteOnly | QIODevice::Text)) {
            QTextStream out(&file);
            out << table->header;
            for (const Node* n : network._nodes) writeRow(out, n, *table);
            out.flush();
            // The stream's status, checked after the flush, is handed to finishSave together with
            // the file, and its result becomes the return value.
            written = finishSave(file, out.status() == QTextStream::Ok, &cause);
        } else {
            cause = fileErrorText(file);
        }
        if (!written)
            std::printf("csv export: could not write %s: %s\n", filename.toLocal8Bit().constData(),
                        cause.toLocal8Bit().constData());
    }
    // why is written only on failure; a successful export leaves it untouched.
    if (!written && why) *why = cause;
    std::printf("void NetworkTool::csvExport(QString filename, cNetwork& network) done\n");
    std::fflush(stdout);
    return written;
}

void dumpEdgeList(cNetwork& network) {
    std::map<int, std::pair<double, int>> perType;
    // Types 0 to 479 are seeded with zero totals, so each prints, with mean 0 when it has no
    // edges; any other type is added as it is met, and inactive edges count too.
    for (int t = 0; t < 480; ++t) perType[t] = {0.0, 0};
    for (const auto& kv : network._edges) {
        auto& p = perType[kv.second->_type];
        p.first += kv.second->_length;
        p.second += 1;
    }
    for (const auto& kv : perType) {
        double mean = kv.second.second > 0 ? kv.second.first / kv.second.second : 0.0;
        QString line = QString("edge_%1, %2\n").arg(kv.first).arg(mean);
        std::fputs(line.toLocal8Bit().constData(), stdout);
    }
    std::fflush(stdout);
}

double averageEdgeLength(cNetwork& network, int& nodeCount, int& edgeCount) {
    nodeCount = 0;
    edgeCount = 0;
    // Keyed by type id: ids come from layer names and can be negative or very large.
    std::map<int, std::pair<double, int>> perType;
    int largest = 0;
    for (const auto& kv : network._edges) {
        const Edge* e = kv.second;
        // largest covers every edge, active or not, and starts at 0, so the check in the print
        // loop only drops negative types.
        if (e->_type > largest) largest = e->_type;
        if (!e->_active) continue;
        auto& p = perType[e->_type];
        p.first += e->_length;
        p.second += 1;
    }
    // Type 0 is always present, so a network without active type-0 edges still prints a NaN mean
    // for it and returns NaN.
    perType.emplace(0, std::make_pair(0.0, 0));
    for (const auto& kv : perType) {
        if (kv.first < 0 || kv.first > largest) continue;
        // Unlike dumpEdgeList, a type without edges gets NaN here rather than 0.
        double mean = kv.second.second > 0 ? kv.second.first / kv.second.second
                                           : std::numeric_limits<double>::quiet_NaN();
        QString line = QString("%1: %2\n").arg(kv.first).arg(mean);
        std::fputs(line.toLocal8Bit().constData(), stdout);
    }
    std::fflush(stdout);
    // The entry already exists after the emplace, so this lookup adds nothing to the map.
    const auto& zero = perType[0];
    return zero.second > 0 ? zero.first / zero.second : std::numeric_limits<double>::quiet_NaN();
}

}  // namespace NetworkTool
