#pragma once

#include <QString>

// The status text a job leaves behind. While a job runs its status says what it is doing ("finding
// shortest paths", "generating contour", "evaluating betweenness centrality...."); once the job has
// ended such a text would read as if it still ran. It becomes its past form ("found shortest paths",
// "generated contour", "evaluated betweenness centrality"), or, for a stopped job, "stopped: " and what
// it was doing. A text that already tells a result or a reason is kept as it is.
QString settledJobStatus(const QString& status, bool stopped);

// The status of a contour job (kriging or plain) that finds no value grid: what is missing and what
// gives a grid (a picture frame in the model, or a network file saved with a grid). Begins with
// "grid is not initialized: ". `fileName` names the loaded file; `detail` is why a picture frame gives
// no grid.
enum class NoGrid {
    NothingLoaded,   // no model or network file is loaded
    NoPictureFrame,  // a model without a picture frame
    Geographic,      // a geographic model: its picture frame is not used
    UnusableFrame,   // a picture frame that gives no grid
    NetworkFile,     // a network file saved without a grid
};
QString noGridStatus(NoGrid why, const QString& fileName = QString(), const QString& detail = QString());
