#pragma once

#include <QList>
#include <QString>

namespace sorvane {

class HttpClient;

// Where aria2 takes requests: its JSON-RPC address and the token it was started with
// (--rpc-secret), empty for none. The token is never logged or shown.
struct Aria2Endpoint
{
    QString rpcUrl;
    QString secret;
};

struct HandOffItem
{
    QString address;
    QString name;
};

struct Aria2Outcome
{
    // aria2 answered and accepted the token; when false nothing was handed over.
    bool reached = false;
    int handed = 0;  // addresses aria2 took
    int skipped = 0; // not http or https: never sent
    int refused = 0; // sent, and aria2 answered with an error
    QString error;   // why, for the log
};

// Hands each http or https address to aria2 with aria2.addUri, one call each, in order:
// saved under its name in dir (both left to aria2 when empty), fetched with the referrer.
// Blocks for the calls; the client is the caller's (one per thread).
Aria2Outcome HandToAria2(HttpClient &client, const Aria2Endpoint &endpoint, const QList<HandOffItem> &items,
                         const QString &referrer, const QString &dir);

// The file name aria2 is asked to save under: the name made safe to be a single file
// name in the download folder, with the address's file type added when the name has
// none (a song name from the result list has no type). Empty: let aria2 choose.
QString Aria2OutName(const QString &name, const QString &address);

} // namespace sorvane
