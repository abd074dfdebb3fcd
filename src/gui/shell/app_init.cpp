#include "gui/shell/app_init.h"

#include "core/util/app_title.h"
#include "gui/widgets/artwork.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

#include <unistd.h>

namespace sorvane {

void PrepareProcess()
{
    // The browser shares its drawing context with the window; this must be said first.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // The pages the program shows never need the engine's background services.
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!flags.contains("--disable-background-networking"))
        flags += " --disable-background-networking";
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.trimmed());
}

void InitApplication(QApplication &app)
{
    QApplication::setApplicationName(QStringLiteral("sorvane"));
    QApplication::setApplicationDisplayName(QString());
    QApplication::setWindowIcon(ProgramIcon());
    app.setProperty("sorvaneTitle", kAppTitle);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QPalette pal = QApplication::style()->standardPalette();
    pal.setColor(QPalette::Window, QColor(0xec, 0xf0, 0xf4));
    pal.setColor(QPalette::Button, QColor(0xe4, 0xea, 0xf0));
    pal.setColor(QPalette::Highlight, QColor(0x2f, 0x6f, 0xa8));
    pal.setColor(QPalette::Link, QColor(0x1f, 0x4e, 0x79));
    QApplication::setPalette(pal);
}

} // namespace sorvane
