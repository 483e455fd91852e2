/*
 * Decides by suffix which dropped files the program can open: 3dm and network files as models, csv
 * as element attributes. The suffix match is case-sensitive, so MODEL.3DM is rejected.
 * firstDroppedFile returns only the first local file that is accepted, and ignores later ones.
 */
#include "dropped_file.h"

#include <QFileInfo>

DroppedFileKind classifyDroppedFile(const QString& path) {
    if (path.isEmpty()) return DroppedFileKind::None;
    const QFileInfo info(path);
    if (!info.isFile()) return DroppedFileKind::None;
    const QString suffix = info.suffix();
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
