#include <QApplication>
#include <QIcon>
#include <QMainWindow>

int main(int argc, char** argv) {
    Q_INIT_RESOURCE(resources);
    QApplication app(argc, argv);
    app.setWindowIcon(QIcon(":/icon"));
    QMainWindow window;
    window.setWindowTitle("Orlaquin");
    window.resize(1024, 768);
    window.show();
    return app.exec();
}
