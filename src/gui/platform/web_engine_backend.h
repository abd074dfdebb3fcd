#pragma once

#include "core/search/page_element.h"

#include <QList>
#include <QString>

#include <functional>

class QWidget;

// The seam between the program and the web engine. The engine (Qt WebEngine and the
// browser processes it starts) is loaded only when the first browser is made, from a
// module of its own: linked into the program it would cost every start the loading of
// its libraries and an OpenGL context, though the window's first view shows no page.
// Only Qt's own types and these declarations cross the seam.

namespace sorvane {

// What the engine reports, in the order the browser control's events have.
struct WebEngineEvents
{
    std::function<void(const QString &address, bool *cancel)> beforeNavigate;
    std::function<void(const QString &address)> documentComplete;
    std::function<void(int progress, int maximum)> progressChange;
    std::function<void()> downloadBegin;
    std::function<void()> downloadComplete;
};

class WebEngineBackend
{
public:
    virtual ~WebEngineBackend() = default;

    // The engine's view; its parent owns it.
    virtual QWidget *widget() = 0;
    virtual void navigate(const QString &address) = 0;
    virtual QString locationUrl() const = 0;
    virtual QList<DomElement> elements() = 0;
};

// The module's one entry point: a new engine view under parent.
using CreateWebEngineBackend = WebEngineBackend *(*)(QWidget *parent, const WebEngineEvents &events);
inline constexpr char kCreateWebEngineBackend[] = "sorvane_create_web_engine_backend";

} // namespace sorvane
