#pragma once

#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

namespace sorvane::test {

// A loopback port free at the moment of asking.
inline int FreePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

// A real aria2 with its RPC on a loopback port of its own and a token, saving into dir
// unless a call names another folder.
class Aria2Process
{
public:
    static constexpr const char *kSecret = "s3cret-token";

    ~Aria2Process() { stop(); }

    static bool installed() { return !QStandardPaths::findExecutable(QStringLiteral("aria2c")).isEmpty(); }

    bool start(const QString &dir)
    {
        m_port = FreePort();
        if (m_port <= 0)
            return false;
        m_process.setProgram(QStandardPaths::findExecutable(QStringLiteral("aria2c")));
        m_process.setArguments({QStringLiteral("--enable-rpc"), QStringLiteral("--rpc-listen-all=false"),
                                QStringLiteral("--rpc-listen-port=%1").arg(m_port),
                                QStringLiteral("--rpc-secret=%1").arg(QLatin1String(kSecret)),
                                QStringLiteral("--no-conf"), QStringLiteral("--quiet"),
                                QStringLiteral("--dir=%1").arg(dir), QStringLiteral("--max-tries=1"),
                                QStringLiteral("--disable-ipv6")});
        m_process.start();
        if (!m_process.waitForStarted(5000))
            return false;
        // Bounded wait until the RPC port takes connections.
        for (int i = 0; i < 100; ++i) {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, quint16(m_port));
            if (socket.waitForConnected(100))
                return true;
            QThread::msleep(50);
        }
        return false;
    }

    void stop()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(5000))
                m_process.kill();
            m_process.waitForFinished(2000);
        }
    }

    QString rpcUrl() const { return QStringLiteral("http://127.0.0.1:%1/jsonrpc").arg(m_port); }

    // Bounded wait until the file is whole and aria2 has let go of it; waitMs runs the
    // caller's events (a window) in between when given.
    template <typename Wait> static bool arrived(const QString &path, qint64 size, Wait wait)
    {
        for (int i = 0; i < 200; ++i) {
            if (QFileInfo(path).size() == size && !QFile::exists(path + QStringLiteral(".aria2")))
                return true;
            wait(50);
        }
        return false;
    }

private:
    QProcess m_process;
    int m_port = 0;
};

} // namespace sorvane::test
