#include "core/lyrics/answer_protocol.h"

#include "core/util/encoding.h"
#include "core/util/text_utils.h"

#include <QDir>

namespace sorvane {

QString cell::Failure(int row)
{
    // The markup holds no double quote, so it can sit inside the double-quoted string that
    // RowCellScript builds. The link carries the row number for RetryRow.
    return QStringLiteral("<font color=#ff0000>×</font><a href=downlrc://%1>手动</a>").arg(row);
}

ChosenFiles SplitChosenFiles(const QStringList &paths)
{
    ChosenFiles chosen;
    if (paths.isEmpty())
        return chosen;
    const int p = qMax(0, LastPos(QString(QDir::separator()), paths.first()));
    for (const QString &path : paths) {
        QString name = path.mid(p);
        if (name.startsWith(QDir::separator()))
            name.remove(0, 1);
        chosen.names.append(name);
    }
    chosen.currentDir = paths.first().left(p);
    return chosen;
}

QString BuildMatchQuery(const QStringList &names)
{
    QString query = QStringLiteral("?lrckey=");
    for (const QString &name : names) {
        query += QString::fromLatin1(PercentEncodeGb18030(name));
        query += QStringLiteral("||");
    }
    return query;
}

QString MatchRequestAddress(const QString &host, const QStringList &names)
{
    return QStringLiteral("http://") + host + QStringLiteral("/LrcPP.asp") + BuildMatchQuery(names);
}

QString LyricsDownloadAddress(const QString &host, const QString &lrcId)
{
    return QStringLiteral("http://") + host + QStringLiteral("/Down.asp?lrcid=") + lrcId;
}

bool StoreLyricsIds(const QString &address, QList<TItem> &items)
{
    if (!address.startsWith(QLatin1String("qavot://"), Qt::CaseInsensitive))
        return false;
    QStringList pieces;
    SplitText(address.mid(8), QStringLiteral("|"), pieces);
    qsizetype stored = 0;
    for (; stored + 1 < pieces.size() && stored < items.size(); ++stored)
        items[stored].LrcId = pieces[stored];
    // A list that names no row leaves the batch without ids: the match could only say "暂无".
    return stored > 0 || items.isEmpty();
}

std::optional<int> RetryRow(const QString &address, int rowCount)
{
    if (address.size() < 11)
        return std::nullopt;
    const QString digits = address.mid(10, address.size() - 11);
    if (digits.isEmpty())
        return std::nullopt;
    // Only ASCII digits pass, since toInt would also take a sign or blanks. A number too large for
    // int fails through ok.
    for (const QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    bool ok = false;
    const int row = digits.toInt(&ok);
    if (!ok || row < 0 || row >= rowCount)
        return std::nullopt;
    return row;
}

QString LyricsPathFor(const QString &currentDir, const QString &fileName)
{
    const int dot = LastPos(QStringLiteral("."), fileName);
    const QString base = dot > 0 ? fileName.left(dot - 1) : fileName;
    return currentDir + base + QStringLiteral(".lrc");
}

QString RowCellScript(int row, const QString &html)
{
    return QStringLiteral("javascript:document.all.reitem") + QString::number(row) +
           QStringLiteral(".innerHTML=") + QLatin1Char('"') + html + QLatin1Char('"') + QStringLiteral(";") +
           QStringLiteral("document.clear();");
}

} // namespace sorvane
