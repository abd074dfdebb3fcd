#pragma once

#include <QLoggingCategory>
#include <QMediaPlayer>
#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>

Q_DECLARE_LOGGING_CATEGORY(lcPlayer) // sorvane.player: the song player and its audio back end

namespace sorvane {

// The song player as the player strip sees it: it opens an address and plays it, and it
// reports its progress as short texts of its own, as a player control that only lends
// its sound would. Status changes arrive later through the event loop, never inside
// open() or close(), so the caller's own texts of a hand-over are not overwritten before
// the player has anything to tell.
class MediaPlayer : public QObject
{
    Q_OBJECT
public:
    enum class PlayState { Other, Playing, Buffering };
    Q_ENUM(PlayState)

    using QObject::QObject;

    // Replaces whatever plays with the address (a web address or a file path) and starts it.
    virtual void open(const QString &address) = 0;
    // Ends the current media. A closed player reports no status until the next open.
    virtual void close() = 0;

    virtual PlayState playState() const = 0;
    virtual QString status() const = 0;
    virtual QString currentPositionString() const = 0;
    virtual QString durationString() const = 0;
    virtual int bufferingProgress() const = 0; // 0 to 100

Q_SIGNALS:
    void statusChanged();
};

// The song player on Qt Multimedia, playing to the system's default audio output.
class QtMediaPlayer : public MediaPlayer
{
    Q_OBJECT
public:
    // Nothing when there is no media back end or no audio output to play to: a player
    // that cannot sound is of no use, and the caller tells the user so.
    static std::unique_ptr<MediaPlayer> create();
    ~QtMediaPlayer() override;

    void open(const QString &address) override;
    void close() override;
    PlayState playState() const override;
    QString status() const override;
    QString currentPositionString() const override;
    QString durationString() const override;
    int bufferingProgress() const override;

private:
    struct Parts;
    explicit QtMediaPlayer(std::unique_ptr<Parts> parts);
    void reportStatus();

    std::unique_ptr<Parts> m_parts;
    bool m_closed = true;
    // The back end's own error may outlive the song that caused it.
    QMediaPlayer::Error m_error = QMediaPlayer::NoError;
};

// The address as the back end takes it: a local path (an existing file, or any text
// without a scheme, a drive letter counting as none) as a file address, anything else as
// the web address it is.
QUrl MediaUrl(const QString &address);

// "mm:ss", or "h:mm:ss" from an hour on; a negative time counts as none.
QString MediaTimeText(qint64 milliseconds);

// The player's status text: a failure first, then what the media does.
QString MediaStatusText(QMediaPlayer::MediaStatus status, QMediaPlayer::PlaybackState state,
                        QMediaPlayer::Error error);

} // namespace sorvane
