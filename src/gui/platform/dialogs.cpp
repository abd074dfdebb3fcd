/*
 * Qt versions of the program's modal boxes and file dialogs. Each box gets explicit buttons, so
 * its labels and roles are fixed, and its text first passes through BoxText. The open-file dialog
 * turns the pipe-separated filter into Qt's format and returns native paths. The folder picker
 * returns a cleaned native path, or nothing on cancel.
 */
#include "gui/platform/dialogs.h"

#include "core/util/app_title.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace sorvane {

namespace {

// The program's texts break their lines the way its files do; a box wants bare LF.
QString BoxText(const QString &text)
{
    // Works on a copy because replace() changes the string in place. Only CR LF pairs become LF,
    // and a lone CR stays.
    return QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n"));
}

} // namespace

void QtDialogs::showMessage(QWidget *parent, const QString &text)
{
    // NoButton followed by addButton fixes the single button's text to "OK" and its role to
    // accept.
    QMessageBox box(QMessageBox::NoIcon, kAppTitle, BoxText(text), QMessageBox::NoButton, parent);
    box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.exec();
}

void QtDialogs::showError(QWidget *parent, const QString &text)
{
    QMessageBox box(QMessageBox::Critical, kAppTitle, BoxText(text), QMessageBox::NoButton, parent);
    box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.exec();
}

bool QtDialogs::askYesNo(QWidget *parent, const QString &text)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Warning"), BoxText(text), QMessageBox::NoButton,
                    parent);
    QPushButton *yes = box.addButton(QStringLiteral("&Yes"), QMessageBox::YesRole);
    QPushButton *no = box.addButton(QStringLiteral("&No"), QMessageBox::NoRole);
    // Enter answers Yes and Esc answers No. Any button other than yes, including none, returns
    // false.
    box.setDefaultButton(yes);
    box.setEscapeButton(no);
    box.exec();
    return box.clickedButton() == yes;
}

QString QtFilterFromPipeFilter(const QString &filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList entries;
    // Reads label and pattern pairs. A trailing label without patterns is dropped, so
    // "a|*.x;*.y|b" yields just "a (*.x *.y)", and an empty filter yields an empty string.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        // Qt reads the patterns from the last brackets; the dialog hides them, so the user
        // sees the label exactly as written, its own brackets included.
        entries.append(parts[i] + QStringLiteral(" (") + patterns + QLatin1Char(')'));
    }
    return entries.join(QStringLiteral(";;"));
}

QStringList QtDialogs::getOpenFileNames(QWidget *parent, const OpenFileOptions &options)
{
    QFileDialog dialog(parent);
    dialog.setFileMode(options.multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setNameFilters(QtFilterFromPipeFilter(options.filter).split(QStringLiteral(";;")));
    // An empty initial folder leaves the dialog at its own default directory.
    if (!options.initialDir.isEmpty())
        dialog.setDirectory(options.initialDir);
    // A cancelled dialog returns an empty list, which callers take as no choice.
    if (dialog.exec() != QDialog::Accepted)
        return {};
    QStringList files;
    for (const QString &f : dialog.selectedFiles())
        files.append(QDir::toNativeSeparators(f));
    return files;
}

std::optional<QString> QtDialogs::selectDirectory(QWidget *parent, const QString &title,
                                                  const QString &initialDir)
{
    // Qt returns an empty string when the user cancels.
    const QString dir = QFileDialog::getExistingDirectory(parent, title, initialDir);
    if (dir.isEmpty())
        return std::nullopt;
    // cleanPath drops a trailing separator (except at the root), so "C:/Music/" becomes "C:\Music"
    // on Windows.
    QString path = QDir::toNativeSeparators(QDir::cleanPath(dir));
    return path;
}

} // namespace sorvane
