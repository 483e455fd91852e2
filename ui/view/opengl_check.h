#pragma once

#include <QString>

// True when the running Qt platform can make an OpenGL context current (the view draws with one).
// Needs the QGuiApplication.
bool openGlAvailable();

// What the program says when it cannot draw on the platform `platform`.
QString noOpenGlMessage(const QString& platform);
