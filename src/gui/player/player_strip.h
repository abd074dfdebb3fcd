#pragma once

#include <QFrame>
#include <QString>

#include <functional>
#include <memory>

class QLabel;
class QTimer;

namespace sorvane {

class ClickLabel;
class FormContext;
class MediaPlayer;

// What the strip needs of the search result list. The selection is the play position:
// there is no play list of its own.
class PlayerList
{
public:
    virtual ~PlayerList() = default;
    virtual int rowCount() const = 0;
    virtual int firstSelectedRow() const = 0; // -1 when none
    virtual void selectRow(int row) = 0;      // adds the row to the selection
    virtual void deselectRow(int row) = 0;
    virtual QString title(int row) const = 0;   // the caption
    virtual QString address(int row) const = 0; // sub-item 3, untrimmed
};

// The player strip (Panel6) at the right end of the search view's top bar: a drawn
// bar with four click areas (previous, play, stop, next), the state text (pp_mod) and
// the name of the song that plays (pp_song).
//
// The song player behind it is made on the first play and kept to the end, whatever
// view shows, so a song goes on playing when the user leaves the search view. A player
// that cannot be made is asked for again at the next play.
class PlayerStrip : public QFrame
{
    Q_OBJECT
public:
    using PlayerFactory = std::function<std::unique_ptr<MediaPlayer>()>;

    PlayerStrip(FormContext &form, QWidget *parent);
    ~PlayerStrip() override;

    void setList(PlayerList *list);
    // Timer2 of the window: the state text follows the player every tick.
    void attachTimer(QTimer *timer);
    // Where the song player comes from; nothing from the factory means none can be made.
    void setPlayerFactory(PlayerFactory factory);

    // The single play operation: the address (a web address or a file path) replaces
    // whatever plays; the title is only shown.
    void PlaySong(const QString &title, const QString &address);

    QString StateText() const;
    QString SongTitle() const;
    // Nothing before the first successful play.
    MediaPlayer *mediaPlayer() const { return m_player.get(); }

private:
    void pp_playClick();
    void pp_stopClick();
    void pp_prevClick();
    void pp_nextClick();
    void Timer2Timer();
    void MediaPlayerStatusChange();
    void playRow(int row);
    void setHandingOver(bool handingOver);

    FormContext &m_form;
    PlayerList *m_list = nullptr;
    PlayerFactory m_factory;
    std::unique_ptr<MediaPlayer> m_player;
    QLabel *Image1, *PP_vimage, *pp_mod, *pp_song;
    ClickLabel *pp_prev, *pp_play, *pp_stop, *pp_next;
};

} // namespace sorvane
