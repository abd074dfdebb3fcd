/*
 * Builds the VBScript page that hands one address, or a list of addresses with their names, to the
 * chosen download manager's automation object, and stores that page as GB18030 bytes. ManagerOf
 * supplies the object to create and the name shown to the user. PageLiteral fits each value inside
 * a double-quoted script literal. HandOffPageText puts the lines together, and HandOffPageBytes
 * and SaveHandOffPage encode and write them.
 */
#include "core/handoff/handoff_page.h"

#include "core/util/atomic_file.h"
#include "core/util/encoding.h"

namespace sorvane {

ManagerInfo ManagerOf(ManagerKind kind)
{
    // FlashGet breaks out to the final return. Any value outside the three named kinds also ends
    // there.
    switch (kind) {
    case ManagerKind::Thunder:
        return {QStringLiteral("Xunleibho.CatchRightClick.1"), QStringLiteral("迅雷(Thunder)")};
    case ManagerKind::NetAnts:
        return {QStringLiteral("NetAnts.API"), QStringLiteral("网络蚂蚁(NetAnts)")};
    case ManagerKind::FlashGet:
        break;
    }
    return {QStringLiteral("JetCar.Netscape"), QStringLiteral("网际快车(FlashGet)")};
}

QString PageLiteral(const QString &value)
{
    QString out;
    // Eight extra characters leave room for a few doubled quotes; a longer result simply grows.
    // For example, a"b becomes a""b, and x, a line feed, y becomes x" & vbLf & "y.
    out.reserve(value.size() + 8);
    for (const QChar c : value) {
        if (c == QLatin1Char('"'))
            out += QLatin1String("\"\"");
        else if (c == QLatin1Char('\r'))
            out += QLatin1String("\" & vbCr & \"");
        else if (c == QLatin1Char('\n'))
            out += QLatin1String("\" & vbLf & \"");
        else
            out += c;
    }
    return out;
}

QString HandOffPageText(const HandOffRequest &request)
{
    const ManagerInfo manager = ManagerOf(request.kind);
    const bool thunder = request.kind == ManagerKind::Thunder;
    QStringList lines;
    lines << QStringLiteral("<script language=\"VBScript\">") << QStringLiteral("On Error Resume Next")
          << QStringLiteral("set JetCarCatch=CreateObject(\"%1\")").arg(manager.progId)
          << QStringLiteral("if err<>0 then")
          << QStringLiteral("\tMsgBox(\"%1 not properly installed!\"+ vbCrLf+\"Please install %1 again\")")
                 .arg(manager.displayName)
          << QStringLiteral("else");
    if (!request.list) {
        const QString url = PageLiteral(request.url);
        const QString name = PageLiteral(request.name);
        const QString referrer = PageLiteral(request.referrer);
        lines << QStringLiteral("\tcall JetCarCatch.AddUrl(\"") + url + QStringLiteral("\", \"") + name +
                     QStringLiteral("\", \"") + referrer + QStringLiteral("\")");
        // Every manager gets the AddUrl call. Thunder also gets SendUrl, with url, referrer and
        // name placed between the marker strings.
        if (thunder) {
            lines << QStringLiteral("    DownloadInfo = \"#*01#*\" + \"") + url +
                         QStringLiteral("\" + \"#*02#*\" + \"") + referrer +
                         QStringLiteral("\" + \"#*03#*\" + \"") + name +
                         QStringLiteral("\" + \"#*04#*thunder_backwnd#*05#*\"")
                  << QStringLiteral("\tretValue = JetCarCatch.SendUrl(DownloadInfo)");
        }
    } else {
        // Addresses and names are paired by position, so entries past the shorter list are
        // dropped. The array holds the referrer at 0 and pair i at 2i+1 and 2i+2. With n = 2,
        // ReDim params(2*2) gives indices 0 to 4. The index arithmetic is left for the script to
        // do.
        const qsizetype n = std::min(request.urls.size(), request.names.size());
        lines << QStringLiteral("ReDim params(%1*2)").arg(n)
              << QStringLiteral("params(0)=\"") + PageLiteral(request.listReferrer) + QLatin1Char('"');
        for (qsizetype i = 0; i < n; ++i) {
            lines << QStringLiteral("params(%1*2+1)=\"").arg(i) + PageLiteral(request.urls[i]) +
                         QLatin1Char('"')
                  << QStringLiteral("params(%1*2+2)=\"").arg(i) + PageLiteral(request.names[i]) +
                         QLatin1Char('"');
        }
        lines << (thunder ? QStringLiteral("retValue = JetCarCatch.AddAllUrl(params)")
                          : QStringLiteral("    JetCarCatch.AddUrlList params"));
    }
    lines << QStringLiteral("end if") << QStringLiteral("</script>");
    // The page is stored as one line of a text file, which ends it with one more CR LF.
    return lines.join(QLatin1String("\r\n")) + QLatin1String("\r\n\r\n");
}

QByteArray HandOffPageBytes(const HandOffRequest &request)
{
    return EncodeGb18030(HandOffPageText(request));
}

bool SaveHandOffPage(const QString &path, const HandOffRequest &request, QString *error)
{
    return WriteFileAtomically(path, HandOffPageBytes(request), error);
}

QString ManagerMissingMessage(ManagerKind kind)
{
    const QString name = ManagerOf(kind).displayName;
    // This is the same text as the page's MsgBox, with a plain line feed where the page joins
    // vbCrLf.
    return QStringLiteral("%1 not properly installed!\nPlease install %1 again").arg(name);
}

} // namespace sorvane
