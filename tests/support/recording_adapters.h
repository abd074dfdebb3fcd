#pragma once

#include "gui/platform/dialogs.h"
#include "gui/platform/shell.h"

#include <QStringList>

#include <deque>

namespace sorvane::test {

// Stands in for the desktop: records what the program asked to open, opens nothing.
class RecordingShell : public Shell
{
public:
    void open(const QString &target) override { opened.append(target); }
    QStringList opened;
};

// Answers the program's dialogs from a script and records what they showed.
class ScriptedDialogs : public Dialogs
{
public:
    void showMessage(QWidget *, const QString &text) override { messages.append(text); }
    void showError(QWidget *, const QString &text) override { errors.append(text); }
    bool askYesNo(QWidget *, const QString &text) override
    {
        questions.append(text);
        if (answers.empty())
            return false;
        const bool a = answers.front();
        answers.pop_front();
        return a;
    }
    QStringList getOpenFileNames(QWidget *, const OpenFileOptions &options) override
    {
        lastFilter = options.filter;
        return files;
    }
    std::optional<QString> selectDirectory(QWidget *, const QString &title,
                                           const QString &initialDir) override
    {
        lastTitle = title;
        lastInitialDir = initialDir;
        return folder;
    }

    QStringList messages, errors, questions;
    std::deque<bool> answers;
    QStringList files;
    QString lastFilter, lastTitle, lastInitialDir;
    std::optional<QString> folder;
};

} // namespace sorvane::test
