// The yardstick of the start benchmark: a bare Qt window of the main window's size,
// reporting when it first reaches the screen exactly as the program does with
// SORVANE_REPORT_EXPOSED set.

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <ctime>

namespace {

class ExposeReporter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *window = qobject_cast<QWindow *>(watched);
        if (event->type() == QEvent::Expose && window && window->isExposed()) {
            timespec now{};
            clock_gettime(CLOCK_REALTIME, &now);
            std::fprintf(stderr, "sorvane: window exposed at %lld.%06ld\n",
                         static_cast<long long>(now.tv_sec), now.tv_nsec / 1000);
            std::fflush(stderr);
            window->removeEventFilter(this);
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("bare window"));
    window.resize(500, 330);
    ExposeReporter reporter;
    window.winId(); // the platform window, so that its first expose can be watched
    window.windowHandle()->installEventFilter(&reporter);
    window.show();
    return QApplication::exec();
}
