/*
 * Wraps QMediaPlayer for the player strip. create() builds the player, its audio output and a
 * device watcher together, and refuses when there is no audio output or no back end. The player's
 * status, playback and error signals reach reportStatus through queued connections. While m_closed
 * is set, which covers the time from close to the next open, none of them is passed on. m_error
 * keeps the latest back-end error, so playState and status keep reporting it until open clears it.
 * The free helpers turn an address into a URL, milliseconds into a clock text and the back end's
 * state into the status text.
 */
#include "gui/platform/media_player.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QFileInfo>
#include <QMediaDevices>

#include <algorithm>
#include <cmath>

// Messages of Info level and above are printed by default, so the warnings below show without
// extra setup.
Q_LOGGING_CATEGORY(lcPlayer, "sorvane.player", QtInfoMsg)

namespace sorvane {

struct QtMediaPlayer::Parts
{
    QMediaPlayer player;
    QAudioOutput output;
    // Follows the default output: a device added after the start (a headset, a sound
    // server that came up late) is the one the user expects to hear.
    QMediaDevices devices;
};

std::unique_ptr<MediaPlayer> QtMediaPlayer::create()
{
    // Without an output the back end would accept every song and play it to nowhere,
    // reporting progress as if all were well.
    if (QMediaDevices::audioOutputs().isEmpty()) {
        qCWarning(lcPlayer) << "no audio output device";
        return nullptr;
    }
    auto parts = std::make_unique<Parts>();
    // Checked on a real player, because availability depends on the loaded back end.
    if (!parts->player.isAvailable()) {
        qCWarning(lcPlayer) << "no media back end:" << parts->player.errorString();
        return nullptr;
    }
    // Built with new because the constructor is private to make_unique.
    return std::unique_ptr<MediaPlayer>(new QtMediaPlayer(std::move(parts)));
}

QtMediaPlayer::QtMediaPlayer(std::unique_ptr<Parts> parts) : m_parts(std::move(parts))
{
    QMediaPlayer &player = m_parts->player;
    player.setAudioOutput(&m_parts->output);
    connect(&m_parts->devices, &QMediaDevices::audioOutputsChanged, this,
            [this] { m_parts->output.setDevice(QMediaDevices::defaultAudioOutput()); });
    // Queued: a back end may report from inside setSource(), before the caller has
    // shown that the song is being handed over.
    connect(&player, &QMediaPlayer::mediaStatusChanged, this, &QtMediaPlayer::reportStatus,
            Qt::QueuedConnection);
    connect(&player, &QMediaPlayer::playbackStateChanged, this, &QtMediaPlayer::reportStatus,
            Qt::QueuedConnection);
    connect(
        &player, &QMediaPlayer::errorOccurred, this,
        [this](QMediaPlayer::Error error, const QString &text) {
            // Errors delivered after close() belong to media the caller has let go, and are
            // dropped.
            if (m_closed)
                return;
            m_error = error;
            qCWarning(lcPlayer) << "cannot play" << m_parts->player.source() << error << text;
            reportStatus();
        },
        Qt::QueuedConnection);
}

QtMediaPlayer::~QtMediaPlayer() = default;

void QtMediaPlayer::open(const QString &address)
{
    // Both are reset before setSource, so the new song's queued reports get through and an old
    // error no longer shows.
    m_closed = false;
    m_error = QMediaPlayer::NoError;
    m_parts->player.setSource(MediaUrl(address));
    m_parts->player.play();
}

void QtMediaPlayer::close()
{
    // The flag is set before stop() and the empty source, so the queued reports these cause are
    // dropped when they arrive.
    m_closed = true;
    m_parts->player.stop();
    m_parts->player.setSource(QUrl());
}

void QtMediaPlayer::reportStatus()
{
    if (!m_closed)
        Q_EMIT statusChanged();
}

MediaPlayer::PlayState QtMediaPlayer::playState() const
{
    const QMediaPlayer &player = m_parts->player;
    // An error, a closed player or any state but PlayingState gives Other. For example, a paused
    // song with buffered media is Other.
    if (m_closed || m_error != QMediaPlayer::NoError || player.playbackState() != QMediaPlayer::PlayingState)
        return PlayState::Other;
    switch (player.mediaStatus()) {
    case QMediaPlayer::LoadedMedia:
    case QMediaPlayer::BufferedMedia:
        return PlayState::Playing;
    case QMediaPlayer::BufferingMedia:
    case QMediaPlayer::StalledMedia:
        return PlayState::Buffering;
    default:
        return PlayState::Other;
    }
}

QString QtMediaPlayer::status() const
{
    const QMediaPlayer &player = m_parts->player;
    return MediaStatusText(player.mediaStatus(), player.playbackState(), m_error);
}

QString QtMediaPlayer::currentPositionString() const
{
    return MediaTimeText(m_parts->player.position());
}

QString QtMediaPlayer::durationString() const
{
    return MediaTimeText(m_parts->player.duration());
}

int QtMediaPlayer::bufferingProgress() const
{
    // bufferProgress runs from 0 to 1. 0.456 becomes 46, and the clamp keeps a stray value inside
    // 0 to 100.
    return std::clamp(int(std::lround(m_parts->player.bufferProgress() * 100.0f)), 0, 100);
}

QUrl MediaUrl(const QString &address)
{
    // An existing file wins first, even when its text would also parse as an address.
    if (QFileInfo::exists(address))
        return QUrl::fromLocalFile(address);
    const QUrl url(address);
    // "C:\song.mp3" parses with the scheme "c".
    if (!url.isValid() || url.scheme().size() <= 1)
        return QUrl::fromLocalFile(address);
    return url;
}

QString MediaTimeText(qint64 milliseconds)
{
    // Negative times count as 0 ("00:00"), and leftover milliseconds are cut off, not rounded.
    const qint64 seconds = std::max<qint64>(milliseconds, 0) / 1000;
    const auto two = [](qint64 v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    // 3725000 ms is 3725 s, which prints as "1:02:05". 59999 ms prints as "00:59".
    if (seconds >= 3600)
        return QStringLiteral("%1:%2:%3").arg(seconds / 3600).arg(two(seconds / 60 % 60), two(seconds % 60));
    return QStringLiteral("%1:%2").arg(two(seconds / 60), two(seconds % 60));
}

QString MediaStatusText(QMediaPlayer::MediaStatus status, QMediaPlayer::PlaybackState state,
                        QMediaPlayer::Error error)
{
    // An error is checked first, so it hides whatever the media status says.
    switch (error) {
    case QMediaPlayer::NoError:
        break;
    case QMediaPlayer::ResourceError:
        return QStringLiteral("无法打开");
    case QMediaPlayer::FormatError:
        return QStringLiteral("格式不支持");
    case QMediaPlayer::NetworkError:
        return QStringLiteral("网络错误");
    case QMediaPlayer::AccessDeniedError:
        return QStringLiteral("拒绝访问");
    }
    switch (status) {
    case QMediaPlayer::NoMedia:
        return QStringLiteral("就绪");
    case QMediaPlayer::LoadingMedia:
        return QStringLiteral("正在连接...");
    case QMediaPlayer::StalledMedia:
        return QStringLiteral("等待数据");
    case QMediaPlayer::BufferingMedia:
        return QStringLiteral("缓冲");
    case QMediaPlayer::EndOfMedia:
        return QStringLiteral("播放完毕");
    case QMediaPlayer::InvalidMedia:
        return QStringLiteral("无效媒体");
    case QMediaPlayer::LoadedMedia:
    case QMediaPlayer::BufferedMedia:
        // Loaded or buffered media has nothing to report itself, so the playback state decides the
        // text.
        break;
    }
    switch (state) {
    case QMediaPlayer::PlayingState:
        return QStringLiteral("正在播放");
    case QMediaPlayer::PausedState:
        return QStringLiteral("暂停");
    case QMediaPlayer::StoppedState:
        break;
    }
    // Reached for a stopped player whose media is loaded or buffered.
    return QStringLiteral("已停止");
}

} // namespace sorvane
