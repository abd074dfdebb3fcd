#pragma once

#include <QString>

#include <vector>

namespace sorvane::lyricsd {

struct AnswerRow
{
    QString requested; // the audio file name as the program sent it
    QString id;        // empty when no lyrics matched
    QString found;     // the matched lyrics file's name
};

// The answer page: the marker "okhtml", one cell "reitemN" per requested name in
// request order, and a script that leads the browser to the id list "qavot://id|id|...".
QString AnswerPage(const std::vector<AnswerRow> &rows);
QString StartPage();
QString HelpPage();
QString VersionPage();
QString ErrorPage(int status, const QString &message);

QString HtmlEscape(const QString &text);

} // namespace sorvane::lyricsd
