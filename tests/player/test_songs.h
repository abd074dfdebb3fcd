#pragma once

#include <QAudioDevice>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QMediaDevices>
#include <QProcess>
#include <QString>
#include <QtEndian>
#include <QtTest>

#include <cmath>

namespace sorvane::test {

// A mono 16-bit sine tone as a WAV file, so a test knows the song's length exactly.
inline QByteArray SineWav(int seconds, int rate = 22050)
{
    const quint32 samples = quint32(seconds * rate);
    QByteArray pcm(int(samples * 2), Qt::Uninitialized);
    for (quint32 i = 0; i < samples; ++i)
        qToLittleEndian(qint16(8000 * std::sin(2 * M_PI * 440 * i / rate)), pcm.data() + 2 * i);
    QByteArray out;
    const auto u32 = [&out](quint32 v) {
        out.append(reinterpret_cast<const char *>(&(v = qToLittleEndian(v))), 4);
    };
    const auto u16 = [&out](quint16 v) {
        out.append(reinterpret_cast<const char *>(&(v = qToLittleEndian(v))), 2);
    };
    out.append("RIFF");
    u32(36 + quint32(pcm.size()));
    out.append("WAVEfmt ");
    u32(16);
    u16(1); // PCM
    u16(1); // mono
    u32(quint32(rate));
    u32(quint32(rate) * 2);
    u16(2);
    u16(16);
    out.append("data");
    u32(quint32(pcm.size()));
    return out + pcm;
}

inline QString WriteSong(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        return {};
    return path;
}

#ifdef SORVANE_DEMO_SONGS_TOOL
// One of the demo songs (about five seconds of MP3, a Chinese file name), made in dir.
inline QString DemoMp3(const QString &dir)
{
    if (QProcess::execute(QStringLiteral(SORVANE_DEMO_SONGS_TOOL), {dir}) != 0)
        return {};
    const QString path = QDir(dir).filePath(QStringLiteral("城市夜车.mp3"));
    return QFile::exists(path) ? path : QString();
}
#endif

} // namespace sorvane::test

// Playback needs somewhere to play to; test.sh starts a null sink where it can.
#define SORVANE_SKIP_WITHOUT_AUDIO_OUTPUT()                                                                  \
    do {                                                                                                     \
        if (QMediaDevices::audioOutputs().isEmpty())                                                         \
            QSKIP("no audio output: start a sound server with a null sink (test.sh does) to play songs");    \
    } while (false)
