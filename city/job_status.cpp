#include "job_status.h"

#include <QStringList>

namespace {

struct Tense {
    const char* working;  // how a working text begins
    const char* done;     // what takes its place when the job has ended
};

// The verbs the jobs begin their working texts with.
const Tense kTenses[] = {
    {"generating ", "generated "},
    {"generate ", "generated "},
    {"finding ", "found "},
    {"find ", "found "},
    {"evaluating ", "evaluated "},
    {"measuring ", "measured "},
    {"clustering by ", "clustered by "},
    {"adding ", "added "},
    {"reading ", "read "},
    {"snapping ", "snapped "},
    {"building ", "built "},
    {"preparing ", "prepared "},
};

// The text without the dots of a running job ("evaluating mini max...." -> "evaluating mini max").
QString withoutDots(QString text) {
    while (text.endsWith(QLatin1Char('.'))) text.chop(1);
    return text.trimmed();
}

}  // namespace

QString settledJobStatus(const QString& status, bool stopped) {
    const QString text = withoutDots(status);
    const Tense* tense = nullptr;
    for (const Tense& t : kTenses) {
        if (text.startsWith(QLatin1String(t.working))) {
            tense = &t;
            break;
        }
    }
    const bool working =
        tense || text == QLatin1String("openness check") || text.endsWith(QLatin1String(" processing"));
    if (!working) return status;
    if (stopped) return QStringLiteral("stopped: ") + text;
    if (text == QLatin1String("openness check")) return QStringLiteral("openness checked");
    if (!tense) return text.left(text.size() - int(qstrlen(" processing"))) + QStringLiteral(" done");
    return QLatin1String(tense->done) + text.mid(int(qstrlen(tense->working)));
}
