#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace sorvane {

// The modal boxes and file dialogs the program shows. The logic asks through this so
// that a test can answer a dialog the way a user would, without a person at the screen.
class Dialogs
{
public:
    virtual ~Dialogs() = default;

    // Information box: the application title as caption, no icon, one "OK" button.
    virtual void showMessage(QWidget *parent, const QString &text) = 0;
    // Error box for a failed file write: the application title, an error icon, "OK".
    virtual void showError(QWidget *parent, const QString &text) = 0;
    // Warning box with "&Yes" (the default) and "&No"; Esc and the close box answer No.
    virtual bool askYesNo(QWidget *parent, const QString &text) = 0;

    struct OpenFileOptions
    {
        QString filter; // "caption|patterns|caption|patterns...", as the lyrics view lists its types
        QString initialDir;
        bool multiple = true;
    };
    // The chosen files with their full native paths, in the order the dialog lists
    // them; empty when the user cancelled.
    virtual QStringList getOpenFileNames(QWidget *parent, const OpenFileOptions &options) = 0;
    // The chosen folder's native path without a trailing separator (except the root);
    // nothing when the user cancelled.
    virtual std::optional<QString> selectDirectory(QWidget *parent, const QString &title,
                                                   const QString &initialDir) = 0;
};

class QtDialogs : public Dialogs
{
public:
    void showMessage(QWidget *parent, const QString &text) override;
    void showError(QWidget *parent, const QString &text) override;
    bool askYesNo(QWidget *parent, const QString &text) override;
    QStringList getOpenFileNames(QWidget *parent, const OpenFileOptions &options) override;
    std::optional<QString> selectDirectory(QWidget *parent, const QString &title,
                                           const QString &initialDir) override;
};

// "a|*.x;*.y|b|*.z" becomes Qt's "a (*.x *.y);;b (*.z)".
QString QtFilterFromPipeFilter(const QString &filter);

} // namespace sorvane
