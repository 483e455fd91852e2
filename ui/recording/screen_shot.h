#pragma once

#include <QImage>
#include <QString>

class QGLWidget;

// Screen shots of the view.

// Renders a fresh frame of the GL widget (its paint event, with the buffer swap held back) and reads
// it back before the swap, so the image is the picture just drawn and never an undefined back buffer.
QImage grabRenderedFrame(QGLWidget* widget);

// The name with ".png" appended when it has no suffix.
QString withDefaultSuffix(const QString& name, const QString& suffix);

// Asks for a file name to save to (the suffix is added when the user types none). Empty when cancelled.
QString askSaveFileName(const QString& caption, const QString& filter, const QString& defaultSuffix);

// Asks for an existing file to open. Empty when cancelled.
QString askOpenFileName(const QString& caption, const QString& filter);

// Saves the image in the format of the name's suffix; a failure is reported as a warning and returns
// false.
bool saveScreenShot(const QImage& image, const QString& fileName);
