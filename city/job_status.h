#pragma once

#include <QString>

// The status text a job leaves behind. While a job runs its status says what it is doing ("finding
// shortest paths", "generating contour", "evaluating betweenness centrality...."); once the job has
// ended such a text would read as if it still ran. It becomes its past form ("found shortest paths",
// "generated contour", "evaluated betweenness centrality"), or, for a stopped job, "stopped: " and what
// it was doing. A text that already tells a result or a reason is kept as it is.
QString settledJobStatus(const QString& status, bool stopped);
