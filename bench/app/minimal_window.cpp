// The baseline for the whole-program figures: the least a Qt 6 Widgets program with a window
// does. One frameless window holding one label, and the event loop. With --ticking the label
// shows the time of day, changed once a second: the baseline of the idle figures.
#include <QApplication>
#include <QLabel>
#include <QTime>
#include <QTimer>
#include <QWidget>
#include <cstring>

int main(int argc, char** argv) {
    const bool ticking = argc > 1 && std::strcmp(argv[1], "--ticking") == 0;
    QApplication app(argc, argv);
    QWidget window(nullptr, Qt::FramelessWindowHint);
    window.setWindowTitle(QStringLiteral("velunor-bench-minimal"));
    window.resize(300, 112);
    QLabel label(QStringLiteral("12:34:56"), &window);
    label.setGeometry(0, 0, 300, 112);
    label.setAlignment(Qt::AlignCenter);
    QTimer timer;
    if (ticking) {
        QObject::connect(&timer, &QTimer::timeout, &label, [&label] {
            label.setText(QTime::currentTime().toString(QStringLiteral("hh:mm:ss")));
        });
        timer.start(1000);
    }
    window.show();
    return QApplication::exec();
}
