/*
 * Grabs the GL view's picture and handles the file names for saving and opening images.
 * grabRenderedFrame turns automatic buffer swapping off, repaints and reads the back buffer, then
 * swaps by hand and restores the setting. The dialog helpers return an empty string on cancel, and
 * saveScreenShot reports an empty picture or a failed write as a warning.
 */
#include "screen_shot.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QGLWidget>

#include "message_sink.h"

namespace {

// Reaches the protected buffer-swap switch through member pointers, which name QGLWidget's own members.
struct SwapAccess : QGLWidget {
    using QGLWidget::autoBufferSwap;
    using QGLWidget::setAutoBufferSwap;
};

}  // namespace

QImage grabRenderedFrame(QGLWidget* widget) {
    if (!widget) return QImage();
    // The buffer-swap members are protected in QGLWidget, so their addresses are taken through the
    // derived SwapAccess. The result is a pointer to QGLWidget's own member, which can be called
    // on any widget.
    bool (QGLWidget::*getSwap)() const = &SwapAccess::autoBufferSwap;
    void (QGLWidget::*setSwap)(bool) = &SwapAccess::setAutoBufferSwap;
    const bool autoSwap = (widget->*getSwap)();
    (widget->*setSwap)(false);
    widget->repaint();
    widget->makeCurrent();
    QImage image = widget->grabFrameBuffer(false);
    // The swap the repaint held back is done now, after the read, so the window still shows the
    // new frame.
    if (autoSwap) widget->swapBuffers();
    (widget->*setSwap)(autoSwap);
    return image;
}

QString withDefaultSuffix(const QString& name, const QString& suffix) {
    // A name with any suffix, such as "shot.jpg", is kept. With the suffix png, "shot" becomes
    // "shot.png", and an empty name stays empty.
    if (name.isEmpty() || !QFileInfo(name).suffix().isEmpty()) return name;
    return name + "." + suffix;
}

QString askSaveFileName(const QString& caption, const QString& filter, const QString& defaultSuffix) {
    QFileDialog dialog(nullptr, caption, QString(), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(defaultSuffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
    return withDefaultSuffix(dialog.selectedFiles().first(), defaultSuffix);
}

QString askOpenFileName(const QString& caption, const QString& filter) {
    QFileDialog dialog(nullptr, caption, QString(), filter);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
    return dialog.selectedFiles().first();
}

bool saveScreenShot(const QImage& image, const QString& fileName) {
    if (fileName.isEmpty()) return false;
    if (image.isNull()) {
        postMessage(MessageLevel::Warning, "Save Scene", QString("no picture to save to %1").arg(fileName));
        return false;
    }
    if (!image.save(fileName)) {
        postMessage(MessageLevel::Warning, "Save Scene", QString("could not save %1").arg(fileName));
        return false;
    }
    return true;
}
