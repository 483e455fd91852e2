#include <QApplication>
#include <QGuiApplication>
#include <QIcon>

#include "app.h"
#include "app_windows.h"
#include "beep.h"
#include "city.h"
#include "message_box.h"
#include "message_sink.h"
#include "model3dm_bridge.h"
#include "opengl_check.h"
#include "quit_question.h"

#include <cstdio>

int main(int argc, char** argv) {
    Q_INIT_RESOURCE(resources);
    App app(argc, argv);
    app.setWindowIcon(QIcon(QStringLiteral(":/icon")));
    // Without a screen a user could click on, messages are only recorded and logged, so a headless
    // start never waits on a box. With one, the boxes never block the start either (see
    // message_box.h); what the settings file said before there was a handler is shown now.
    const QString platform = QGuiApplication::platformName();
    // The view is an OpenGL widget: without a context (the offscreen platform without a display, for
    // one) its first paint would fail, so the program says why and ends instead.
    if (!openGlAvailable()) {
        std::fprintf(stderr, "%s\n", qPrintable(noOpenGlMessage(platform)));
        return 1;
    }
    if (platform != QLatin1String("offscreen") && platform != QLatin1String("minimal")) {
        const QList<Message> early = recordedMessages();
        installMessageBoxHandler();
        for (const Message& m : early) showMessageBox(m);
        installQuitQuestionBox();
    }
    setBeepHandler([]() { QApplication::beep(); });
    // The .3dm bridge starts in the background, so that the first dropped model does not wait for
    // Node.js and openNURBS.
    Model3dmBridge::instance().warmUp();
    app.createCity();
    int result = 0;
    {
        AppWindows windows(app);
        windows.show();
        result = app.exec();
        // The job reads the network and the settings: it ends before the windows and the App go.
        app._city->stopJob();
    }
    return result;
}
