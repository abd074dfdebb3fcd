#pragma once

#include "core/settings/settings.h"

#include <QString>

class QProgressBar;
class QWidget;

namespace sorvane {

class Clipboard;
class Dialogs;
class Shell;

// The views of the main window. Their numbers are the ones SwitchView has always taken.
enum FormView : int { kHomeView = 0, kLyricsView = 1, kSearchView = 2 };

// What the shell of the main window shares with the parts it owns: the window as the
// parent of their boxes, the dialog and desktop adapters, the site hosts in force, the
// status bar and its progress bar, and the change of view. A part reaches nothing else
// of the shell, so it can be read and changed on its own.
class FormContext
{
public:
    virtual ~FormContext() = default;
    virtual QWidget *formWindow() = 0;
    virtual Dialogs &dialogs() = 0;
    virtual Shell &shell() = 0;
    virtual Clipboard &clipboard() = 0;
    virtual const TSiteHosts &hosts() const = 0;
    // The settings in force; only the settings menu changes them.
    virtual const TSetIni &settings() const = 0;
    virtual void setStatusText(const QString &text) = 0;
    virtual QProgressBar *progressBar() = 0;
    virtual void switchView(int view) = 0;
    // Opens a written hand-off page in the hidden browser (TempWebBrowser).
    virtual void openHandOffPage(const QString &path) = 0;
};

// Puts the text on the clipboard; a clipboard that does not take it gets "复制失败.".
void CopyTextToClipboard(FormContext &form, const QString &text);

} // namespace sorvane
