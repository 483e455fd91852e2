#pragma once

#include <QList>
#include <QString>
#include <QUrl>

// What a file dropped on the view is, judged by the suffix of its file name in any letter case
// ("TOWN.3DM" is a model) and only for regular files: a folder named "a.3dm.bak" or "b.csv" is
// nothing.
enum class DroppedFileKind {
    None,               // not a file the view takes
    Model,              // a .3dm model or a network file (.ntwk2, .ntwk): loaded and evaluated
    ElementAttributes,  // a .csv table of element attributes
};

DroppedFileKind classifyDroppedFile(const QString& path);

struct DroppedFile {
    DroppedFileKind kind = DroppedFileKind::None;
    QString path;
};

// The first of the dropped URLs that the view takes (local files only), or kind None.
DroppedFile firstDroppedFile(const QList<QUrl>& urls);

// Why a drop is not taken, naming the first dropped item and the reason: no local file, no such file,
// a folder, a FIFO, a device or a socket (whatever its name), a .dwg drawing, or a name the program
// does not read (extensions in any letter case). Empty when there is no URL.
QString droppedFilesProblem(const QList<QUrl>& urls);
