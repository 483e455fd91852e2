/*
 * Decides what a drop on the view opens and, when it opens nothing, words the reason.
 * classifyDroppedFile judges one local path by its file type and lower-cased suffix.
 * firstDroppedFile returns the first URL that classifyDroppedFile accepts. droppedFilesProblem
 * explains only the first URL and counts the others.
 */
#include "dropped_file.h"

#include <QFileInfo>

#include "file_read.h"

DroppedFileKind classifyDroppedFile(const QString& path) {
    if (path.isEmpty()) return DroppedFileKind::None;
    const QFileInfo info(path);
    // isFile() is false for a missing path or a folder, so such a path never counts, whatever its
    // suffix.
    if (!info.isFile()) return DroppedFileKind::None;
    const QString suffix = info.suffix().toLower();  // "TOWN.3DM" is a model too
    if (suffix == QLatin1String("3dm") || suffix == QLatin1String("ntwk2") || suffix == QLatin1String("ntwk"))
        return DroppedFileKind::Model;
    if (suffix == QLatin1String("csv")) return DroppedFileKind::ElementAttributes;
    // ".dwg" drawings and everything else: nothing the program can read.
    return DroppedFileKind::None;
}

DroppedFile firstDroppedFile(const QList<QUrl>& urls) {
    for (const QUrl& url : urls) {
        if (!url.isLocalFile()) continue;
        const QString path = url.toLocalFile();
        const DroppedFileKind kind = classifyDroppedFile(path);
        if (kind != DroppedFileKind::None) return {kind, path};
    }
    return {};
}

QString droppedFilesProblem(const QList<QUrl>& urls) {
    if (urls.isEmpty()) return QString();
    const QUrl& url = urls.front();
    QString name = url.toString();
    QString why;
    if (!url.isLocalFile()) {
        why = QStringLiteral("it is not a local file");
    } else {
        const QFileInfo info(url.toLocalFile());
        // When the path has no file name, for example because it ends in a slash, the whole local
        // path is shown instead.
        name = info.fileName().isEmpty() ? url.toLocalFile() : info.fileName();
        const QString suffix = info.suffix();
        const QString lower = suffix.toLower();
        // What it is comes before its name: a FIFO named x.ntwk2 is no network file.
        const QString kind = nonRegularFileKind(url.toLocalFile());
        // The checks run in order: a missing file, then a non-regular kind, then the suffix. A
        // known suffix that gets past them names an existing path that isFile() refused.
        if (!info.exists())
            why = QStringLiteral("there is no such file");
        else if (!kind.isEmpty())
            why = QStringLiteral("it is %1").arg(kind);
        else if (lower == QLatin1String("dwg"))
            why = QStringLiteral(".dwg drawings cannot be read; save the model as a .3dm file");
        else if (lower == QLatin1String("3dm") || lower == QLatin1String("ntwk2") ||
                 lower == QLatin1String("ntwk") || lower == QLatin1String("csv"))
            why = QStringLiteral("it is not a regular file");
        else
            why = QStringLiteral(
                "Orlaquin reads .3dm models, .ntwk2 network files and .csv element-attribute tables");
    }
    QString text = QStringLiteral("%1 was not opened: %2.").arg(name, why);
    // Example: three dropped items add " None of the 2 other dropped item(s) can be read either."
    if (urls.size() > 1)
        text +=
            QStringLiteral(" None of the %1 other dropped item(s) can be read either.").arg(urls.size() - 1);
    return text;
}
