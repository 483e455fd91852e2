/*
 * Checks for OpenGL by making a throwaway context current on an offscreen surface. It also formats
 * the message printed when that check fails.
 */
#include "opengl_check.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>

bool openGlAvailable() {
    QOpenGLContext context;
    if (!context.create()) return false;
    QOffscreenSurface surface;
    // The surface takes the context's format, so the two can be made current together.
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid()) return false;
    const bool current = context.makeCurrent(&surface);
    if (current) context.doneCurrent();
    return current;
}

QString noOpenGlMessage(const QString& platform) {
    return QStringLiteral(
               "Orlaquin draws its view with OpenGL, and the platform \"%1\" gives no OpenGL context: "
               "start it on a desktop with OpenGL (or under xvfb-run).")
        .arg(platform);
}
