#include "csv_export.h"

#include <QFile>
#include <QSaveFile>
#include <QTextStream>
#include <cstdio>
#include <limits>
#include <map>

#include "evaluation_slot.h"
#include "file_save.h"
#include "network.h"

namespace NetworkTool {

namespace {

double slot(const Node* n, int s) {
    return s < static_cast<int>(n->_evaluations.size()) ? n->_evaluations[s] : 0.0;
}

const char* headerOf(int mode) {
    switch (mode) {
        case 1:
        case 2:
        case 22:
        case 23:
        case 24:
            return "id,passcount,betweenness,\n";
        case 3:
            return "id,connections,degree,\n";
        case 4:
            return "id,PR,pagerank,\n";
        case 5:
            return "id,sum distance,minisum(to come),\n";
        case 6:
        case 26:
            return "id,sum distance,minisum(to go),\n";
        case 7:
            return "id,furthest distance,minimax(to come),\n";
        case 8:
        case 29:
            return "id,furthest,minimax(to go),\n";
        case 13:
        case 14:
            return "id,cost,\n";
        case 56:
            return "id,degeree,minisum(to come),minisum(to come(m)),minisum(to go),minimax(to come),"
                   "minimax(to go),minimax(to go(m)),betweenness,pagerank,\n";
        default:
            return nullptr;
    }
}

void writeRow(QTextStream& out, const Node* n, int mode) {
    out << n->_id << ",";
    switch (mode) {
        case 1:
        case 2:
        case 22:
        case 23:
        case 24:
            out << n->_pass_count << "," << slot(n, eval_betweenness) << ",";
            break;
        case 3:
            out << n->degree() << "," << slot(n, eval_degree) << ",";
            break;
        case 4:
            out << n->_pr << "," << slot(n, eval_pagerank) << ",";
            break;
        case 5:
            out << n->_sum_distance << "," << slot(n, eval_minisum_to_come) << ",";
            break;
        case 6:
        case 26:
            // Closeness from picked nodes (26) keeps its result in the "to go" slot.
            out << n->_sum_distance << "," << slot(n, eval_minisum_to_go) << ",";
            break;
        case 7:
            out << n->_max_distance << "," << slot(n, eval_minimax_to_come) << ",";
            break;
        case 8:
        case 29:
            out << n->_max_distance << "," << slot(n, eval_minimax_to_go) << ",";
            break;
        case 13:
        case 14:
            out << n->_distance << ",";
            break;
        case 56:
            out << n->degree() << "," << slot(n, eval_minisum_to_come) << "," << n->_sum_distance << ","
                << slot(n, eval_minisum_to_go) << "," << slot(n, eval_minimax_to_come) << ","
                << slot(n, eval_minimax_to_go) << "," << n->_max_distance << "," << slot(n, eval_betweenness)
                << "," << slot(n, eval_pagerank) << ",";
            break;
        default:
            break;
    }
    out << "\n";
}

}  // namespace

bool csvModeSupported(int mode) {
    return headerOf(mode) != nullptr;
}

bool csvExport(QString filename, cNetwork& network, int mode, QString* why) {
    std::printf("void NetworkTool::csvExport(QString filename, cNetwork& network)\n");
    bool written = false;
    QString cause;
    const char* header = headerOf(mode);
    if (!header) {
        cause = QString("evaluation mode %1 has no table").arg(mode);
        std::printf("csv export: evaluation mode %d has no table; %s left as it was\n", mode,
                    filename.toLocal8Bit().constData());
    } else {
        // Written to a temporary file and renamed, so a failed write never leaves a half file.
        QSaveFile file(filename);
        if (file.open(QIODevice::WriteOnly | QIODevice::Text)) {
            QTextStream out(&file);
            out << header;
            for (const Node* n : network._nodes) writeRow(out, n, mode);
            out.flush();
            written = finishSave(file, out.status() == QTextStream::Ok, &cause);
        } else {
            cause = fileErrorText(file);
        }
        if (!written)
            std::printf("csv export: could not write %s: %s\n", filename.toLocal8Bit().constData(),
                        cause.toLocal8Bit().constData());
    }
    if (!written && why) *why = cause;
    std::printf("void NetworkTool::csvExport(QString filename, cNetwork& network) done\n");
    std::fflush(stdout);
    return written;
}

void dumpEdgeList(cNetwork& network) {
    std::map<int, std::pair<double, int>> perType;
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
        if (e->_type > largest) largest = e->_type;
        if (!e->_active) continue;
        auto& p = perType[e->_type];
        p.first += e->_length;
        p.second += 1;
    }
    perType.emplace(0, std::make_pair(0.0, 0));
    for (const auto& kv : perType) {
        if (kv.first < 0 || kv.first > largest) continue;
        double mean = kv.second.second > 0 ? kv.second.first / kv.second.second
                                           : std::numeric_limits<double>::quiet_NaN();
        QString line = QString("%1: %2\n").arg(kv.first).arg(mean);
        std::fputs(line.toLocal8Bit().constData(), stdout);
    }
    std::fflush(stdout);
    const auto& zero = perType[0];
    return zero.second > 0 ? zero.first / zero.second : std::numeric_limits<double>::quiet_NaN();
}

}  // namespace NetworkTool
