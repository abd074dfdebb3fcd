#include "gui/platform/web_browser.h"

#include "core/util/log_categories.h"
#include "gui/platform/web_engine_backend.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>
#include <QOpenGLContext>
#include <QVBoxLayout>

// Qt's own modules set the context that every OpenGL context of the program shares
// through these; the web engine does the same when it is loaded before the application.
QT_BEGIN_NAMESPACE
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);
Q_GUI_EXPORT QOpenGLContext *qt_gl_global_share_context();
QT_END_NAMESPACE

namespace sorvane {

namespace {

QtMessageHandler g_previousHandler = nullptr;

void quietLateAttribute(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Said of every attribute set after the start, though this one is honoured from the
    // moment it is set (QOpenGLWidget and QQuickWidget read it when they are made).
    if (message.startsWith(QLatin1String("Attribute ")) &&
        message.contains(QLatin1String("must be set before")))
        return;
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

// What Qt::AA_ShareOpenGLContexts would have made when the application started: the
// context the engine's views share with the window. Made here, when the engine is
// loaded, so that a start that shows no page does not wait for the graphics driver. A
// context that cannot be made is kept all the same, as Qt keeps it; the engine then
// draws in software.
QOpenGLContext *g_shareContext = nullptr;

void dropShareContext()
{
    if (qt_gl_global_share_context() == g_shareContext)
        qt_gl_set_global_share_context(nullptr);
    delete g_shareContext;
    g_shareContext = nullptr;
}

void shareOpenGLContexts()
{
    if (qt_gl_global_share_context())
        return;
    g_shareContext = new QOpenGLContext;
    g_shareContext->setFormat(QSurfaceFormat::defaultFormat());
    g_shareContext->create();
    qt_gl_set_global_share_context(g_shareContext);
    // After the engine's own clean-up, which is registered later and runs first.
    qAddPostRoutine(dropShareContext);
    g_previousHandler = qInstallMessageHandler(quietLateAttribute);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    qInstallMessageHandler(g_previousHandler);
}

// The module in lib/ beside the program's bin/ (as the build lays them out) or beside the
// program, else where it was built, for a program copied elsewhere.
CreateWebEngineBackend loadEngine()
{
    static const CreateWebEngineBackend create = []() -> CreateWebEngineBackend {
        shareOpenGLContexts();
        const QString dir = QCoreApplication::applicationDirPath();
        const QString name = QStringLiteral(SORVANE_WEB_MODULE_NAME);
        for (const QString &path : {dir + QStringLiteral("/../lib/") + name, dir + QLatin1Char('/') + name,
                                    QStringLiteral(SORVANE_WEB_MODULE_BUILT)}) {
            if (!QFileInfo::exists(path))
                continue;
            // Never unloaded: the engine lives until the program ends.
            auto *module = new QLibrary(path);
            if (auto entry =
                    reinterpret_cast<CreateWebEngineBackend>(module->resolve(kCreateWebEngineBackend)))
                return entry;
            qCCritical(lcBrowser) << "the web engine module" << path
                                  << "cannot be used:" << module->errorString();
        }
        qCCritical(lcBrowser) << "the web engine module" << name << "was not found beside" << dir;
        return nullptr;
    }();
    return create;
}

} // namespace

TWebBrowser::TWebBrowser(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    const CreateWebEngineBackend create = loadEngine();
    if (!create)
        return;
    WebEngineEvents events;
    events.beforeNavigate = [this](const QString &address, bool *cancel) {
        Q_EMIT BeforeNavigate2(address, cancel);
    };
    events.documentComplete = [this](const QString &address) { Q_EMIT DocumentComplete(address); };
    events.progressChange = [this](int progress, int maximum) { Q_EMIT ProgressChange(progress, maximum); };
    events.downloadBegin = [this] { Q_EMIT DownloadBegin(); };
    events.downloadComplete = [this] { Q_EMIT DownloadComplete(); };
    m_engine = create(this, events);
    layout->addWidget(m_engine->widget());
    setFocusProxy(m_engine->widget());
}

TWebBrowser::~TWebBrowser()
{
    // The engine's last reports reach a browser that is still whole.
    if (m_engine)
        delete m_engine->widget();
}

void TWebBrowser::Navigate(const QString &address)
{
    if (m_engine)
        m_engine->navigate(address);
}

QList<DomElement> TWebBrowser::Elements()
{
    return m_engine ? m_engine->elements() : QList<DomElement>();
}

QString TWebBrowser::LocationURL() const
{
    return m_engine ? m_engine->locationUrl() : QString();
}

QWidget *TWebBrowser::engineView() const
{
    return m_engine ? m_engine->widget() : nullptr;
}

} // namespace sorvane
