#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace sorvane {

// The download managers a song address can be handed to. The numbers are the ones the
// hand-off commands have always used.
enum class ManagerKind : int { FlashGet = 0, Thunder = 1, NetAnts = 2 };

struct ManagerInfo
{
    QString progId;      // the automation object the page creates
    QString displayName; // how the page names the manager to the user
};

ManagerInfo ManagerOf(ManagerKind kind);

// One address, or a list of addresses paired by position with their names, in list row
// order. The values are taken as they stand in the rows, untrimmed.
struct HandOffRequest
{
    ManagerKind kind = ManagerKind::FlashGet;
    bool list = false;
    // single
    QString url;
    QString name;
    QString referrer;
    // list
    QStringList urls;
    QStringList names;
    QString listReferrer;
};

inline const QString kHandOffPageName = QStringLiteral("down_link.htm");

// The script page that hands the request to the manager: every line ending in CR LF and
// one empty line at the end.
QString HandOffPageText(const HandOffRequest &request);
// The page as it is stored: GB18030 bytes.
QByteArray HandOffPageBytes(const HandOffRequest &request);
// Writes the page to path atomically, replacing an earlier one; false with the reason on
// failure, leaving the earlier page as it was.
bool SaveHandOffPage(const QString &path, const HandOffRequest &request, QString *error = nullptr);

// The page's own message for a manager that is not there: two lines.
QString ManagerMissingMessage(ManagerKind kind);

// A value inside a double-quoted string literal of the page. A double quote is doubled;
// a line break is joined in as a named constant, since a raw one would end the literal
// and the rest of the value would be read as script.
QString PageLiteral(const QString &value);

} // namespace sorvane
