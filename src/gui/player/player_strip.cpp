/*
 * Builds the fixed-size player strip from absolutely placed labels, and connects its four click
 * areas and a window timer to a song player that a replaceable factory makes on first use. Play,
 * previous and next pick a row from the attached PlayerList, whose selection stands for the play
 * position. They pass that row's title and trimmed address to PlaySong, which makes the player if
 * needed and opens the address. Several sources write the state label: PlaySong and stop set it
 * directly, the player's status signal overwrites it, and each timer tick replaces it while the
 * player is playing or buffering. Without a list, play, previous and next do nothing.
 */
#include "gui/player/player_strip.h"

#include "core/util/text_utils.h"
#include "gui/platform/dialogs.h"
#include "gui/platform/media_player.h"
#include "gui/shell/form_context.h"
#include "gui/widgets/artwork.h"
#include "gui/widgets/form_builder.h"
#include "gui/widgets/widgets.h"

#include <QTimer>

namespace sorvane {

PlayerStrip::PlayerStrip(FormContext &form, QWidget *parent) : QFrame(parent), m_form(form)
{
    setObjectName(QStringLiteral("Panel6"));
    setFrameStyle(QFrame::NoFrame);
    setFixedSize(316, 41);
    // Image1 is the bar across the whole strip; PP_vimage covers the left 108 pixels, over the
    // four click areas, and shows only while setHandingOver marks a hand-over.
    Image1 = named(new QLabel(this), "Image1");
    Image1->setGeometry(0, 10, 316, 21);
    Image1->setPixmap(DrawPlayerBar(QSize(316, 21)));
    PP_vimage = named(new QLabel(this), "PP_vimage");
    PP_vimage->setGeometry(0, 10, 108, 21);
    PP_vimage->setPixmap(DrawPlayerOverlay(QSize(108, 21)));
    PP_vimage->hide();
    // The click areas are 25 pixels wide at lefts 8, 32, 56 and 80, so neighbours overlap by one
    // pixel.
    auto area = [this](const char *name, int left) {
        auto *a = named(new ClickLabel(this), name);
        a->setGeometry(left, 10, 25, 21);
        a->setCursor(Qt::PointingHandCursor);
        return a;
    };
    pp_prev = area("pp_prev", 8);
    pp_play = area("pp_play", 32);
    pp_stop = area("pp_stop", 56);
    pp_next = area("pp_next", 80);
    pp_mod = named(new QLabel(this), "pp_mod");
    // Wide enough for "00:00/00:00" in the application font.
    pp_mod->setGeometry(112, 12, 76, 17);
    pp_song = named(new QLabel(this), "pp_song");
    pp_song->setGeometry(190, 12, 122, 17);
    for (QLabel *l : {pp_mod, pp_song})
        l->setStyleSheet(QStringLiteral("QLabel { color: #e0eef5; }"));

    // setPlayerFactory can replace this before the first play; once a player exists, no factory is
    // asked again.
    m_factory = [] { return QtMediaPlayer::create(); };
    connect(pp_play, &ClickLabel::clicked, this, &PlayerStrip::pp_playClick);
    connect(pp_stop, &ClickLabel::clicked, this, &PlayerStrip::pp_stopClick);
    connect(pp_prev, &ClickLabel::clicked, this, &PlayerStrip::pp_prevClick);
    connect(pp_next, &ClickLabel::clicked, this, &PlayerStrip::pp_nextClick);
}

PlayerStrip::~PlayerStrip() = default;

void PlayerStrip::setList(PlayerList *list)
{
    m_list = list;
}

void PlayerStrip::attachTimer(QTimer *timer)
{
    connect(timer, &QTimer::timeout, this, &PlayerStrip::Timer2Timer);
    timer->start();
}

void PlayerStrip::setPlayerFactory(PlayerFactory factory)
{
    m_factory = std::move(factory);
}

QString PlayerStrip::StateText() const
{
    return pp_mod->text();
}

QString PlayerStrip::SongTitle() const
{
    return pp_song->text();
}

void PlayerStrip::PlaySong(const QString &title, const QString &address)
{
    if (TrimText(address).isEmpty())
        return;
    // The player is made once and kept; if the factory gives nothing, the user is told, m_player
    // stays empty and the next play asks again; the status signal is connected only here, so only
    // once.
    if (!m_player) {
        m_player = m_factory();
        if (!m_player) {
            qCWarning(lcPlayer) << "no song player for" << address;
            m_form.dialogs().showMessage(m_form.formWindow(),
                                         QStringLiteral("MediaPlayer 9.0 is not installed."));
            return;
        }
        connect(m_player.get(), &MediaPlayer::statusChanged, this, &PlayerStrip::MediaPlayerStatusChange);
    }
    // The overlay and the disabled areas last only through open() and the label updates, and are
    // undone before returning.
    setHandingOver(true);
    m_player->open(address);
    pp_song->setText(title);
    // This is set after open(), so a status the player reported during open() is overwritten with
    // the connecting text.
    pp_mod->setText(QStringLiteral("正在连接..."));
    setHandingOver(false);
}

// Stop is never disabled, so a hand-over can always be stopped.
void PlayerStrip::setHandingOver(bool handingOver)
{
    PP_vimage->setVisible(handingOver);
    for (ClickLabel *area : {pp_play, pp_prev, pp_next})
        area->setEnabled(!handingOver);
}

void PlayerStrip::playRow(int row)
{
    PlaySong(m_list->title(row), TrimText(m_list->address(row)));
}

// Play always starts the chosen row from the beginning: there is no pause.
void PlayerStrip::pp_playClick()
{
    if (!m_list || m_list->rowCount() == 0)
        return;
    // With nothing selected, play selects and plays row 0.
    int row = m_list->firstSelectedRow();
    if (row < 0) {
        row = 0;
        m_list->selectRow(row);
    }
    playRow(row);
}

// Previous at the first row and next at the last row have no neighbour to play: they do
// nothing and leave the selection as it was, rather than wrap around the list.
void PlayerStrip::pp_prevClick()
{
    if (!m_list || m_list->rowCount() == 0)
        return;
    // With row 3 selected, previous deselects 3, selects 2 and plays it; with row 0 the target is
    // -1 and it returns; with nothing selected it plays row 0. Only the first selected row is
    // deselected, and selectRow adds, so other selected rows stay selected.
    const int selected = m_list->firstSelectedRow();
    int target = 0;
    if (selected >= 0) {
        target = selected - 1;
        if (target < 0)
            return;
        m_list->deselectRow(selected);
    }
    m_list->selectRow(target);
    playRow(target);
}

void PlayerStrip::pp_nextClick()
{
    if (!m_list || m_list->rowCount() == 0)
        return;
    const int selected = m_list->firstSelectedRow();
    int target = 0;
    if (selected >= 0) {
        target = selected + 1;
        // With 5 rows and row 4 selected, the target 5 is past the end and nothing changes.
        if (target >= m_list->rowCount())
            return;
        m_list->deselectRow(selected);
    }
    m_list->selectRow(target);
    playRow(target);
}

void PlayerStrip::pp_stopClick()
{
    if (!m_player)
        return;
    // The player is closed but kept, so the next play reuses it without the factory.
    m_player->close();
    setHandingOver(false);
    pp_mod->setText(QStringLiteral("停止"));
    pp_song->clear();
}

void PlayerStrip::Timer2Timer()
{
    if (!m_player)
        return;
    switch (m_player->playState()) {
    case MediaPlayer::PlayState::Playing:
        pp_mod->setText(m_player->currentPositionString() + QLatin1Char('/') + m_player->durationString());
        break;
    case MediaPlayer::PlayState::Buffering:
        pp_mod->setText(QStringLiteral("缓冲 %1%").arg(m_player->bufferingProgress()));
        break;
    // Any other state leaves the last text in place, such as the stop text or a status message.
    case MediaPlayer::PlayState::Other:
        break;
    }
}

void PlayerStrip::MediaPlayerStatusChange()
{
    if (!m_player)
        return;
    const QString status = m_player->status();
    // A status containing "连接" shows as the fixed connecting text with two leading spaces; any
    // other status is shown as given.
    pp_mod->setText(status.contains(QStringLiteral("连接")) ? QStringLiteral("  正在连接...") : status);
}

} // namespace sorvane
