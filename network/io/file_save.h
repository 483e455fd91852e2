#pragma once

#include <QString>

class QFileDevice;
class QSaveFile;

// Saving through QSaveFile so that a failure says its cause. QSaveFile reports any write that failed
// before the commit as "Writing canceled by application" once the writing is cancelled, its commit
// flushes the last buffered bytes without looking at the result, and a write that goes out only in
// part (the disk filled up during it) fails without a cause. finishSave keeps the first failure,
// writes on until a failure tells its cause, and flushes before committing.

// The cause of the last failure of a file device in words: a full disk is "no space left on the
// device"; other causes as the system words them.
QString fileErrorText(const QFileDevice& file);

// Ends a save: when every write succeeded (and `written`, the caller's own verdict, e.g. a stream's
// status, is true), flushes and commits, so that the target is replaced by the whole new file.
// Otherwise cancels, so that the target stays as it was. On failure returns false with the cause of
// the first failure in `why`.
bool finishSave(QSaveFile& file, bool written, QString* why);
