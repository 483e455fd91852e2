/*
 * Rewrites the status text of a running job into its settled form, and builds the status of a
 * contour job that has no grid. settledJobStatus strips the trailing dots, then searches kTenses
 * in order for the first working verb that prefixes the text and swaps it for its past form. Texts
 * recognised as running but without a verb get their own endings. noGridStatus joins a reason
 * chosen by NoGrid with a fixed hint.
 */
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
    // Trimming also drops a space left in front of the dots, as in "x ....".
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
    // A text counts as running only if a verb matched, it is exactly "openness check", or it ends
    // in " processing".
    const bool working =
        tense || text == QLatin1String("openness check") || text.endsWith(QLatin1String(" processing"));
    // The original status is returned, dots included, e.g. "3 shortest path(s) from node 1 to node
    // 2" stays unchanged.
    if (!working) return status;
    if (stopped) return QStringLiteral("stopped: ") + text;
    if (text == QLatin1String("openness check")) return QStringLiteral("openness checked");
    // Only the " processing" case reaches here, e.g. "kriging processing" becomes "kriging done".
    if (!tense) return text.left(text.size() - int(qstrlen(" processing"))) + QStringLiteral(" done");
    // Swaps the matched prefix: "evaluating mini max...." becomes "evaluated mini max".
    return QLatin1String(tense->done) + text.mid(int(qstrlen(tense->working)));
}

QString noGridStatus(NoGrid why, const QString& fileName, const QString& detail) {
    const QString frame = QStringLiteral(
        "a picture frame in the model (a surface on a visible layer named \"pictureframe\" or "
        "\"google\")");
    const QString gives =
        QStringLiteral("kriging and contours need %1 or a network file saved with a grid").arg(frame);
    QString what;
    switch (why) {
        case NoGrid::NothingLoaded:
            what = QStringLiteral("no model is loaded");
            break;
        case NoGrid::NoPictureFrame:
            what = QStringLiteral("%1 has no picture frame").arg(fileName);
            break;
        case NoGrid::Geographic:
            what = QStringLiteral("%1 is a geographic model (EPSG4326), whose picture frame is not used")
                       .arg(fileName);
            break;
        case NoGrid::UnusableFrame:
            what = QStringLiteral("the picture frame of %1 gives no grid (%2)").arg(fileName, detail);
            break;
        case NoGrid::NetworkFile:
            what = QStringLiteral("%1 was saved without a grid").arg(fileName);
            break;
    }
    // E.g. NetworkFile with "a.net" gives "grid is not initialized: a.net was saved without a
    // grid; kriging and contours need ...".
    return QStringLiteral("grid is not initialized: %1; %2").arg(what, gives);
}
