// The player strip as a user meets it: the four click areas over the result list, the
// state text and the title, the hand-over of a song, a missing audio back end, and real
// songs played to the audio output (a null sink in the test run).

#include "gui/platform/clipboard.h"
#include "gui/platform/media_player.h"
#include "gui/player/player_strip.h"
#include "gui/shell/form_context.h"
#include "gui/shell/main_window.h"

#include "support/form_lookup.h"
#include "support/qt_test_main.h"
#include "support/recording_adapters.h"

#include "test_songs.h"

#include <QLabel>
#include <QProgressBar>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <set>

using namespace sorvane;
using namespace sorvane::test;

namespace {

// The same failure texts the player itself may report; the strip passes them on to its state text.
const QStringList kFailureTexts = {QStringLiteral("无法打开"), QStringLiteral("格式不支持"),
                                   QStringLiteral("无效媒体")};

// The search result list as far as the strip sees it.
class TestList : public PlayerList
{
public:
    struct Row
    {
        QString title, address;
    };
    QList<Row> rows;
    // std::set keeps the selection sorted and without duplicates, so firstSelectedRow returns the
    // lowest selected row.
    std::set<int> selected;

    int rowCount() const override { return int(rows.size()); }
    // -1 stands for an empty selection.
    int firstSelectedRow() const override { return selected.empty() ? -1 : *selected.begin(); }
    void selectRow(int row) override { selected.insert(row); }
    void deselectRow(int row) override { selected.erase(row); }
    QString title(int row) const override { return rows.at(row).title; }
    QString address(int row) const override { return rows.at(row).address; }
};

// A player that plays nothing and says what it is told to, for the strip's own rules.
class FakePlayer : public MediaPlayer
{
public:
    // Every address passed to open, in call order.
    QStringList opened;
    int closes = 0;
    // Runs from inside open, letting a test inspect the strip while a song is being handed to the
    // player.
    std::function<void()> whileOpening;
    PlayState state = PlayState::Other;
    QString statusText, position, duration;
    int progress = 0;

    void open(const QString &address) override
    {
        opened.append(address);
        if (whileOpening)
            whileOpening();
    }
    void close() override { ++closes; }
    PlayState playState() const override { return state; }
    QString status() const override { return statusText; }
    QString currentPositionString() const override { return position; }
    QString durationString() const override { return duration; }
    int bufferingProgress() const override { return progress; }
    // Emits statusChanged on demand, so a test decides when the strip hears of a status.
    void report() { Q_EMIT statusChanged(); }
};

class NoClipboard : public Clipboard
{
public:
    // Refuses every copy by returning false.
    bool setText(const QString &) override { return false; }
};

// The window around the strip: its dialogs are scripted, the rest is never asked for.
class TestForm : public FormContext
{
public:
    // Only the scripted dialogs are checked by the tests; the other members exist to satisfy
    // FormContext.
    QWidget window;
    ScriptedDialogs boxes;
    RecordingShell desktop;
    NoClipboard board;
    TSiteHosts siteHosts;
    TSetIni record;
    QProgressBar bar;

    QWidget *formWindow() override { return &window; }
    Dialogs &dialogs() override { return boxes; }
    Shell &shell() override { return desktop; }
    Clipboard &clipboard() override { return board; }
    const TSiteHosts &hosts() const override { return siteHosts; }
    const TSetIni &settings() const override { return record; }
    void setStatusText(const QString &) override {}
    QProgressBar *progressBar() override { return &bar; }
    void switchView(int) override {}
    void openHandOffPage(const QString &) override {}
};

// A strip on a shown window with its 100 ms timer, over a list of rows.
struct Fixture
{
    // Fake installs a factory making FakePlayer, Missing one that returns null, and Real keeps the
    // strip's own factory.
    enum class Player { Fake, Real, Missing };

    TestForm form;
    PlayerStrip *strip;
    TestList list;
    // Attached to the strip as its refresh tick, 100 ms apart. Timer tests wait on its timeout.
    QTimer timer;
    // Set when the factory builds a player and null until then. It points into the player handed
    // to the strip.
    FakePlayer *fake = nullptr;
    // Counts factory calls, so tests can tell whether a player was ever asked for.
    int made = 0;

    explicit Fixture(Player player = Player::Fake, int rows = 0)
    {
        strip = new PlayerStrip(form, &form.window);
        strip->setList(&list);
        timer.setInterval(100);
        strip->attachTimer(&timer);
        if (player != Player::Real) {
            strip->setPlayerFactory([this, player]() -> std::unique_ptr<MediaPlayer> {
                ++made;
                if (player == Player::Missing)
                    return nullptr;
                auto p = std::make_unique<FakePlayer>();
                fake = p.get();
                return p;
            });
        }
        for (int i = 0; i < rows; ++i)
            list.rows.append(
                {QStringLiteral("歌%1").arg(i), QStringLiteral("  http://music.example/%1.mp3 \t").arg(i)});
        form.window.resize(400, 60);
        form.window.show();
        // A window that never appears only prints a warning; clicks made afterwards would then
        // fail.
        if (!QTest::qWaitForWindowExposed(&form.window))
            qWarning("window not exposed");
    }

    // Clicks the strip's child widget found by its object name.
    void click(const char *area) { QTest::mouseClick(Find<QWidget>(strip, area), Qt::LeftButton); }
    QLabel *label(const char *name) const { return Find<QLabel>(strip, name); }
    // The selection as a sorted list, for comparison with the data columns.
    QList<int> selection() const { return {list.selected.begin(), list.selected.end()}; }
};

// "01:05/04:12": the position over a duration that matches the pattern.
QRegularExpression positionOver(const QString &duration)
{
    // anchoredPattern makes the whole text match. With duration 04:12, "01:05/04:12" matches, but
    // a text with anything before or after it does not.
    return QRegularExpression(
        QRegularExpression::anchoredPattern(QStringLiteral("\\d\\d:\\d\\d/") + duration));
}

} // namespace

class PlayerStripTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_wav, m_mp3;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_wav = WriteSong(m_dir.filePath(QStringLiteral("三秒 tone.wav")), SineWav(3));
        QVERIFY(!m_wav.isEmpty());
        m_mp3 = DemoMp3(m_dir.path());
        QVERIFY(!m_mp3.isEmpty());
    }

    void clickAreas_data()
    {
        QTest::addColumn<QString>("area");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QList<int>>("selectedBefore");
        QTest::addColumn<QList<int>>("selectedAfter");
        QTest::addColumn<int>("played"); // -1: nothing

        // For each of the three areas, an empty list does nothing. With nothing selected, the
        // first row is selected and played.
        for (const char *area : {"pp_play", "pp_prev", "pp_next"}) {
            QTest::addRow("%s, empty list", area)
                << QString::fromLatin1(area) << 0 << QList<int>{} << QList<int>{} << -1;
            QTest::addRow("%s, nothing selected", area)
                << QString::fromLatin1(area) << 8 << QList<int>{} << QList<int>{0} << 0;
        }
        // Play uses the lowest selected row, 2 out of {5, 2}, and leaves the selection as it was.
        QTest::newRow("play the first selected")
            << QStringLiteral("pp_play") << 8 << QList<int>{5, 2} << QList<int>{2, 5} << 2;
        QTest::newRow("previous of 5")
            << QStringLiteral("pp_prev") << 8 << QList<int>{5} << QList<int>{4} << 4;
        QTest::newRow("next of 5") << QStringLiteral("pp_next") << 8 << QList<int>{5} << QList<int>{6} << 6;
        // Previous and next move only the first selected row, so {3, 6} becomes {2, 6} or {4, 6},
        // and the row moved to is played.
        QTest::newRow("previous keeps the others")
            << QStringLiteral("pp_prev") << 8 << QList<int>{3, 6} << QList<int>{2, 6} << 2;
        QTest::newRow("next keeps the others")
            << QStringLiteral("pp_next") << 8 << QList<int>{3, 6} << QList<int>{4, 6} << 4;
        // At either end nothing moves and nothing plays.
        QTest::newRow("previous at the first row")
            << QStringLiteral("pp_prev") << 8 << QList<int>{0} << QList<int>{0} << -1;
        QTest::newRow("next at the last row")
            << QStringLiteral("pp_next") << 8 << QList<int>{7} << QList<int>{7} << -1;
    }
    void clickAreas()
    {
        QFETCH(QString, area);
        QFETCH(int, rows);
        QFETCH(QList<int>, selectedBefore);
        QFETCH(QList<int>, selectedAfter);
        QFETCH(int, played);
        Fixture f(Fixture::Player::Fake, rows);
        f.list.selected = {selectedBefore.begin(), selectedBefore.end()};

        f.click(area.toLatin1().constData());

        QCOMPARE(f.selection(), selectedAfter);
        if (played < 0) {
            // When nothing plays, no player is even made, and the title and state text stay empty.
            QCOMPARE(f.made, 0);
            QCOMPARE(f.strip->SongTitle(), QString());
            QCOMPARE(f.strip->StateText(), QString());
            return;
        }
        QVERIFY(f.fake);
        // The row's address goes to the player trimmed; the title is shown as it is.
        QCOMPARE(f.fake->opened, QStringList{QStringLiteral("http://music.example/%1.mp3").arg(played)});
        QCOMPARE(f.strip->SongTitle(), QStringLiteral("歌%1").arg(played));
        // Right after open, the state text is the connecting text, before the player has reported
        // anything.
        QCOMPARE(f.strip->StateText(), QStringLiteral("正在连接..."));
    }

    void blankAddressPlaysNothing_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("empty") << QString();
        // An address made only of blanks and control characters counts as empty.
        QTest::newRow("blanks and controls") << QStringLiteral(" \t\r\n \x01");
    }
    void blankAddressPlaysNothing()
    {
        QFETCH(QString, address);
        Fixture f(Fixture::Player::Fake);
        f.list.rows.append({QStringLiteral("空地址"), address});
        // Both ways in, the click and a direct PlaySong, must leave the factory unused.
        f.click("pp_play");
        f.strip->PlaySong(QStringLiteral("空地址"), address);
        QCOMPARE(f.made, 0);
        QCOMPARE(f.strip->SongTitle(), QString());
        QCOMPARE(f.strip->StateText(), QString());
    }

    void handsTheSongOverToOnePlayer()
    {
        Fixture f;
        bool handingOverSeen = false;
        // At the moment the second song is being opened, this records whether the hand-over image
        // is shown and only the stop area is enabled.
        const auto checkHandOver = [&f, &handingOverSeen] {
            handingOverSeen = f.label("PP_vimage")->isVisibleTo(f.strip) &&
                              !f.label("pp_play")->isEnabled() && !f.label("pp_prev")->isEnabled() &&
                              !f.label("pp_next")->isEnabled() && f.label("pp_stop")->isEnabled();
        };
        f.strip->PlaySong(QStringLiteral("第一首"), QStringLiteral("/music/一.mp3"));
        QVERIFY(f.fake);
        // Installed after the first play, so it only observes the hand-over of the second song.
        f.fake->whileOpening = checkHandOver;
        f.strip->PlaySong(QStringLiteral("第二首"), QStringLiteral("http://music.example/二.mp3 "));

        QVERIFY(handingOverSeen);
        // One factory call for both songs: the existing player receives the second song.
        QCOMPARE(f.made, 1);
        // A direct PlaySong passes its address untrimmed, trailing space included, unlike the list
        // path checked in clickAreas.
        QCOMPARE(f.fake->opened, (QStringList{QStringLiteral("/music/一.mp3"),
                                              QStringLiteral("http://music.example/二.mp3 ")}));
        QCOMPARE(f.strip->SongTitle(), QStringLiteral("第二首"));
        QCOMPARE(f.strip->StateText(), QStringLiteral("正在连接..."));
        // After open returns, the image is hidden and the three play areas are enabled again.
        QVERIFY(!f.label("PP_vimage")->isVisibleTo(f.strip));
        for (const char *area : {"pp_play", "pp_prev", "pp_next"})
            QVERIFY(f.label(area)->isEnabled());
    }

    void missingBackEndIsToldAtEveryPlay()
    {
        Fixture f(Fixture::Player::Missing, 2);
        f.click("pp_play");
        f.strip->PlaySong(QStringLiteral("下载的歌"), m_wav);
        // One message for each attempt, the click and the direct play. The factory is tried again
        // every time, with no failure remembered between attempts.
        QCOMPARE(f.form.boxes.messages, QStringList(2, QStringLiteral("MediaPlayer 9.0 is not installed.")));
        QCOMPARE(f.made, 2);
        QVERIFY(!f.strip->mediaPlayer());
        QCOMPARE(f.strip->StateText(), QString());
        QCOMPARE(f.strip->SongTitle(), QString());
        QVERIFY(!f.label("PP_vimage")->isVisibleTo(f.strip));
        // Stop with no player must not set the stop text.
        f.click("pp_stop"); // still no player to stop
        QCOMPARE(f.strip->StateText(), QString());
    }

    // The message stands exactly where no sound can be made; so it reads the same in a
    // run with a sound server and in one without.
    void realPlayerOrTheMessage()
    {
        Fixture f(Fixture::Player::Real);
        f.strip->PlaySong(QStringLiteral("三秒"), m_wav);
        // Whether a player exists depends only on the machine having an audio output, so the
        // expectations are derived from the same query.
        const bool sound = !QMediaDevices::audioOutputs().isEmpty();
        QCOMPARE(bool(f.strip->mediaPlayer()), sound);
        QCOMPARE(f.form.boxes.messages,
                 sound ? QStringList() : QStringList{QStringLiteral("MediaPlayer 9.0 is not installed.")});
    }

    void statusChange_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("shown");
        // A status containing the connecting word is shown as the connecting text with two leading
        // spaces. Other texts pass through unchanged, and an empty status stays empty.
        QTest::newRow("connecting") << QStringLiteral("正在连接...") << QStringLiteral("  正在连接...");
        QTest::newRow("any text with 连接") << QStringLiteral("连接超时") << QStringLiteral("  正在连接...");
        QTest::newRow("playing") << QStringLiteral("正在播放") << QStringLiteral("正在播放");
        QTest::newRow("failure") << QStringLiteral("无法打开") << QStringLiteral("无法打开");
        QTest::newRow("empty") << QString() << QString();
    }
    void statusChange()
    {
        QFETCH(QString, status);
        QFETCH(QString, shown);
        Fixture f;
        f.strip->PlaySong(QStringLiteral("歌"), QStringLiteral("/music/歌.mp3"));
        f.fake->statusText = status;
        // The strip only learns of the new status through the statusChanged signal.
        f.fake->report();
        QCOMPARE(f.strip->StateText(), shown);
    }

    void timerText_data()
    {
        QTest::addColumn<MediaPlayer::PlayState>("state");
        QTest::addColumn<QString>("shown");
        // Playing shows position/duration, and Buffering shows the progress as a percentage, so 45
        // gives "缓冲 45%". Other states leave the text set by PlaySong.
        QTest::newRow("playing") << MediaPlayer::PlayState::Playing << QStringLiteral("01:05/04:12");
        QTest::newRow("buffering") << MediaPlayer::PlayState::Buffering << QStringLiteral("缓冲 45%");
        QTest::newRow("other states keep the text")
            << MediaPlayer::PlayState::Other << QStringLiteral("正在连接...");
    }
    void timerText()
    {
        QFETCH(MediaPlayer::PlayState, state);
        QFETCH(QString, shown);
        Fixture f;
        f.strip->PlaySong(QStringLiteral("歌"), QStringLiteral("/music/歌.mp3"));
        f.fake->state = state;
        f.fake->position = QStringLiteral("01:05");
        f.fake->duration = QStringLiteral("04:12");
        f.fake->progress = 45;
        // The strip was attached to the timer before this spy was connected, and Qt calls
        // connected slots in connection order, so the strip's update has run when the spy sees the
        // tick.
        QSignalSpy ticks(&f.timer, &QTimer::timeout);
        QVERIFY(ticks.wait(5000));
        QCOMPARE(f.strip->StateText(), shown);
    }

    void stop()
    {
        Fixture f(Fixture::Player::Fake, 3);
        f.click("pp_stop");
        // Stop before any play makes no player and leaves the text empty.
        QCOMPARE(f.made, 0); // nothing to stop before the first play
        QCOMPARE(f.strip->StateText(), QString());

        f.click("pp_play");
        f.click("pp_stop");
        // Stop closes the player once, shows the stop text and clears the title.
        QCOMPARE(f.fake->closes, 1);
        QCOMPARE(f.strip->StateText(), QStringLiteral("停止"));
        QCOMPARE(f.strip->SongTitle(), QString());
        // Stopping keeps the selection that play made.
        QCOMPARE(f.selection(), QList<int>{0});
    }

    void playsAndStopsARealSong_data()
    {
        QTest::addColumn<QString>("song");
        QTest::addColumn<QString>("duration"); // a pattern: the demo song's length is its tool's to choose
        QTest::newRow("wav") << m_wav << QStringLiteral("00:03");
        QTest::newRow("mp3") << m_mp3 << QStringLiteral("00:0[1-9]");
    }
    void playsAndStopsARealSong()
    {
        SORVANE_SKIP_WITHOUT_AUDIO_OUTPUT();
        QFETCH(QString, song);
        QFETCH(QString, duration);
        Fixture f(Fixture::Player::Real);
        // Trailing spaces on a local path must be trimmed, or the file would not be found.
        f.list.rows = {{QStringLiteral("本地的歌"), song + QStringLiteral("  ")}};

        f.click("pp_play");
        QCOMPARE(f.strip->SongTitle(), QStringLiteral("本地的歌"));
        // The position moves on under the timer while the song plays.
        QTRY_VERIFY_WITH_TIMEOUT(positionOver(duration).match(f.strip->StateText()).hasMatch(), 10000);
        const QString first = f.strip->StateText();
        // A different text proves the timer keeps updating the position.
        QTRY_VERIFY_WITH_TIMEOUT(f.strip->StateText() != first, 10000);
        QVERIFY2(positionOver(duration).match(f.strip->StateText()).hasMatch(),
                 qPrintable(f.strip->StateText()));

        f.click("pp_stop");
        QCOMPARE(f.strip->StateText(), QStringLiteral("停止"));
        QCOMPARE(f.strip->SongTitle(), QString());
        // Neither the closing player's reports nor the timer take the text back.
        QSignalSpy ticks(&f.timer, &QTimer::timeout);
        // Five ticks give the closing player's reports and the timer time to overwrite the stop
        // text, if they were going to.
        QTRY_VERIFY_WITH_TIMEOUT(ticks.count() >= 5, 10000);
        QCOMPARE(f.strip->StateText(), QStringLiteral("停止"));
        QCOMPARE(f.strip->mediaPlayer()->playState(), MediaPlayer::PlayState::Other);

        // The same player plays again.
        MediaPlayer *player = f.strip->mediaPlayer();
        f.click("pp_play");
        QTRY_VERIFY_WITH_TIMEOUT(positionOver(duration).match(f.strip->StateText()).hasMatch(), 10000);
        // Playing again reuses the same player object instead of asking the factory.
        QCOMPARE(f.strip->mediaPlayer(), player);
        QVERIFY(f.form.boxes.messages.isEmpty());
    }

    void aSongThatCannotPlayIsToldInTheStateText()
    {
        SORVANE_SKIP_WITHOUT_AUDIO_OUTPUT();
        Fixture f(Fixture::Player::Real);
        f.strip->PlaySong(QStringLiteral("已删除的歌"), m_dir.filePath(QStringLiteral("已删除.mp3")));
        // The failure appears in the state text, the title stays, and no message box is raised.
        QTRY_VERIFY_WITH_TIMEOUT(kFailureTexts.contains(f.strip->StateText()), 10000);
        QCOMPARE(f.strip->SongTitle(), QStringLiteral("已删除的歌"));
        QVERIFY(f.form.boxes.messages.isEmpty());
    }

    // The strip of the real window, with the window's Timer2: leaving the search view
    // leaves the song playing.
    void playbackGoesOnInAnotherView()
    {
        SORVANE_SKIP_WITHOUT_AUDIO_OUTPUT();
        QTemporaryDir programDir;
        auto dialogs = std::make_shared<ScriptedDialogs>();
        // A real main window built on a temporary program directory, with scripted dialogs so that
        // any message would be recorded.
        TForm1 w(FormEnvironment{
            programDir.path() + QStringLiteral("/"), dialogs, std::make_shared<RecordingShell>(), {}});
        PlayerStrip *strip = w.player();
        w.SwitchView(kSearchView);
        QVERIFY(strip->isVisibleTo(&w));
        strip->PlaySong(QStringLiteral("五秒的歌"), m_mp3);
        QTRY_VERIFY_WITH_TIMEOUT(
            positionOver(QStringLiteral("00:0[1-9]")).match(strip->StateText()).hasMatch(), 10000);

        // Switching to the home view hides the strip, but its timer updates keep coming.
        w.SwitchView(kHomeView);
        QVERIFY(!strip->isVisibleTo(&w));
        const QString left = strip->StateText();
        // A changed text after hiding shows the position still advancing under the window's timer.
        QTRY_VERIFY_WITH_TIMEOUT(strip->StateText() != left, 10000);
        QVERIFY(positionOver(QStringLiteral("00:0[1-9]")).match(strip->StateText()).hasMatch());
        QCOMPARE(strip->mediaPlayer()->playState(), MediaPlayer::PlayState::Playing);
        QVERIFY(dialogs->messages.isEmpty());
    }
};

SORVANE_QTEST_MAIN(PlayerStripTest)
#include "player_strip_test.moc"
