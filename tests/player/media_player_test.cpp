// The song player on Qt Multimedia: the addresses it takes, its texts, and real songs
// played to the audio output (a null sink in the test run).

#include "gui/platform/media_player.h"

#include "support/qt_test_main.h"

#include "test_songs.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace sorvane;
using namespace sorvane::test;

namespace {

// Texts status() may show when a song cannot be opened. Which one appears depends on the back end,
// so the tests accept any of them.
const QStringList kFailureTexts = {QStringLiteral("无法打开"), QStringLiteral("格式不支持"),
                                   QStringLiteral("无效媒体")};

} // namespace

class MediaPlayerTest : public QObject
{
    Q_OBJECT

private:
    // Holds the generated songs for the whole run; QTemporaryDir removes them when the test object
    // is destroyed.
    QTemporaryDir m_dir;
    QString m_wav, m_mp3;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // The file name mixes Chinese characters and a space, so local paths containing both are
        // exercised. An empty result means the write failed.
        m_wav = WriteSong(m_dir.filePath(QStringLiteral("两秒 tone.wav")), SineWav(2));
        QVERIFY(!m_wav.isEmpty());
        m_mp3 = DemoMp3(m_dir.path());
        QVERIFY(!m_mp3.isEmpty());
    }

    // Local paths, whether they exist or not and including a drive-letter path, must map to
    // QUrl::fromLocalFile. http and https addresses are parsed as URLs, so existing escapes such
    // as %20 stay as they are.
    void mediaUrl_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QUrl>("url");
        const QString wav = m_dir.filePath(QStringLiteral("两秒 tone.wav"));
        QTest::newRow("existing file") << wav << QUrl::fromLocalFile(wav);
        QTest::newRow("missing file")
            << QStringLiteral("/no/such/歌.mp3") << QUrl::fromLocalFile(QStringLiteral("/no/such/歌.mp3"));
        QTest::newRow("drive letter") << QStringLiteral("C:\\Music\\a b.mp3")
                                      << QUrl::fromLocalFile(QStringLiteral("C:\\Music\\a b.mp3"));
        QTest::newRow("http") << QStringLiteral("http://music.example/a%20b.mp3?id=1")
                              << QUrl(QStringLiteral("http://music.example/a%20b.mp3?id=1"));
        QTest::newRow("https") << QStringLiteral("https://music.example/歌.wma")
                               << QUrl(QStringLiteral("https://music.example/歌.wma"));
    }
    void mediaUrl()
    {
        QFETCH(QString, address);
        QFETCH(QUrl, url);
        QCOMPARE(MediaUrl(address), url);
    }

    // Negative values print as 00:00. Milliseconds are truncated to whole seconds, so 65999 gives
    // 65 s, that is 01:05. An hour or more adds an unpadded hour field: 3723000 ms is 1 h 2 min 3
    // s, giving 1:02:03.
    void timeText_data()
    {
        QTest::addColumn<qint64>("milliseconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << qint64(-1) << QStringLiteral("00:00");
        QTest::newRow("start") << qint64(0) << QStringLiteral("00:00");
        QTest::newRow("seconds round down") << qint64(65999) << QStringLiteral("01:05");
        QTest::newRow("under an hour") << qint64(3599000) << QStringLiteral("59:59");
        QTest::newRow("hours") << qint64(3723000) << QStringLiteral("1:02:03");
    }
    void timeText()
    {
        QFETCH(qint64, milliseconds);
        QFETCH(QString, text);
        QCOMPARE(MediaTimeText(milliseconds), text);
    }

    void statusText_data()
    {
        QTest::addColumn<QMediaPlayer::MediaStatus>("status");
        QTest::addColumn<QMediaPlayer::PlaybackState>("state");
        QTest::addColumn<QMediaPlayer::Error>("error");
        QTest::addColumn<QString>("text");
        // Each call adds one row of status, playback state, error and expected text, with the text
        // decoded from UTF-8.
        const auto row = [](const char *name, QMediaPlayer::MediaStatus s, QMediaPlayer::PlaybackState p,
                            QMediaPlayer::Error e, const char *text) {
            QTest::newRow(name) << s << p << e << QString::fromUtf8(text);
        };
        row("loading", QMediaPlayer::LoadingMedia, QMediaPlayer::PlayingState, QMediaPlayer::NoError,
            "正在连接...");
        row("buffering", QMediaPlayer::BufferingMedia, QMediaPlayer::PlayingState, QMediaPlayer::NoError,
            "缓冲");
        row("stalled", QMediaPlayer::StalledMedia, QMediaPlayer::PlayingState, QMediaPlayer::NoError,
            "等待数据");
        row("playing", QMediaPlayer::BufferedMedia, QMediaPlayer::PlayingState, QMediaPlayer::NoError,
            "正在播放");
        row("paused", QMediaPlayer::BufferedMedia, QMediaPlayer::PausedState, QMediaPlayer::NoError, "暂停");
        row("stopped", QMediaPlayer::LoadedMedia, QMediaPlayer::StoppedState, QMediaPlayer::NoError,
            "已停止");
        row("ended", QMediaPlayer::EndOfMedia, QMediaPlayer::StoppedState, QMediaPlayer::NoError, "播放完毕");
        row("no media", QMediaPlayer::NoMedia, QMediaPlayer::StoppedState, QMediaPlayer::NoError, "就绪");
        row("invalid", QMediaPlayer::InvalidMedia, QMediaPlayer::StoppedState, QMediaPlayer::NoError,
            "无效媒体");
        // A failure outranks whatever the media still reports.
        row("resource error", QMediaPlayer::LoadingMedia, QMediaPlayer::PlayingState,
            QMediaPlayer::ResourceError, "无法打开");
        row("format error", QMediaPlayer::InvalidMedia, QMediaPlayer::StoppedState, QMediaPlayer::FormatError,
            "格式不支持");
        // Network and access errors likewise win over stalled or invalid media.
        row("network error", QMediaPlayer::StalledMedia, QMediaPlayer::PlayingState,
            QMediaPlayer::NetworkError, "网络错误");
        row("access denied", QMediaPlayer::InvalidMedia, QMediaPlayer::StoppedState,
            QMediaPlayer::AccessDeniedError, "拒绝访问");
    }
    void statusText()
    {
        QFETCH(QMediaPlayer::MediaStatus, status);
        QFETCH(QMediaPlayer::PlaybackState, state);
        QFETCH(QMediaPlayer::Error, error);
        QFETCH(QString, text);
        QCOMPARE(MediaStatusText(status, state, error), text);
    }

    // Where there is sound there must be a player; where there is none, no player that
    // pretends to play.
    void createdExactlyWhenThereIsAnAudioOutput()
    {
        // The result is compared with the presence of an audio output, so the check holds on
        // machines with sound and on those without.
        const auto player = QtMediaPlayer::create();
        QCOMPARE(bool(player), !QMediaDevices::audioOutputs().isEmpty());
    }

    void playsASongToItsEnd_data()
    {
        QTest::addColumn<QString>("song");
        QTest::addColumn<QString>("duration"); // a pattern: the demo song's length is its tool's to choose
        // The wav is generated two seconds long, so its length prints exactly as 00:02.
        QTest::newRow("wav") << m_wav << QStringLiteral("00:02");
        QTest::newRow("mp3") << m_mp3 << QStringLiteral("00:0[1-9]");
    }
    void playsASongToItsEnd()
    {
        SORVANE_SKIP_WITHOUT_AUDIO_OUTPUT();
        QFETCH(QString, song);
        QFETCH(QString, duration);
        const auto player = QtMediaPlayer::create();
        QVERIFY(player);
        // The spy is attached before open, so a report emitted from inside open would be counted.
        QSignalSpy reports(player.get(), &MediaPlayer::statusChanged);
        player->open(song);
        QCOMPARE(reports.count(), 0); // reports come later, never from inside open()
        // The QTRY macros keep the event loop running while polling, and that is where the
        // player's reports arrive.
        QTRY_COMPARE_WITH_TIMEOUT(player->playState(), MediaPlayer::PlayState::Playing, 10000);
        QCOMPARE(player->status(), QStringLiteral("正在播放"));
        const QRegularExpression length(QRegularExpression::anchoredPattern(duration));
        // Some back ends learn the length only after the first data have played.
        QTRY_VERIFY2_WITH_TIMEOUT(length.match(player->durationString()).hasMatch(),
                                  qPrintable(player->durationString()), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(player->status(), QStringLiteral("播放完毕"), 20000);
        QVERIFY(reports.count() > 0);
        // Once the song has ended, the state falls back to Other rather than staying Playing.
        QCOMPARE(player->playState(), MediaPlayer::PlayState::Other);
    }

    void tellsWhatCannotBePlayed_data()
    {
        QTest::addColumn<QString>("song");
        QTest::newRow("missing file") << m_dir.filePath(QStringLiteral("没有这首歌.mp3"));
        // An .mp3 name holding 200 copies of an HTML snippet gives a file that exists but holds no
        // audio.
        QTest::newRow("not audio") << WriteSong(m_dir.filePath(QStringLiteral("broken.mp3")),
                                                QByteArray("<html>not a song</html>").repeated(200));
    }
    void tellsWhatCannotBePlayed()
    {
        SORVANE_SKIP_WITHOUT_AUDIO_OUTPUT();
        QFETCH(QString, song);
        // An empty name here means WriteSong failed in the data function.
        QVERIFY(!song.isEmpty());
        const auto player = QtMediaPlayer::create();
        QVERIFY(player);
        player->open(song);
        QTRY_VERIFY_WITH_TIMEOUT(kFailureTexts.contains(player->status()), 10000);
        // A failed open leaves the player in neither Playing nor Buffering.
        QCOMPARE(player->playState(), MediaPlayer::PlayState::Other);
        // The next song is not held back by the failure of the last.
        player->open(m_wav);
        QTRY_COMPARE_WITH_TIMEOUT(player->playState(), MediaPlayer::PlayState::Playing, 10000);
    }
};

SORVANE_QTEST_MAIN(MediaPlayerTest)
#include "media_player_test.moc"
