/*
 * Builds the song and settings menus from static tables and keeps their ticks in step with the
 * settings record. Each table row names a TSetIni field through a member pointer; addRadio and
 * addToggle create its items, tick the drawn default and connect clicks that write the field and
 * call SaveSettings. After a successful write to the file, ApplySettings ticks every item from the
 * record, updates the download folder and emits gridLinesChanged. The Radio and Toggle entries
 * keep pointers into the namespace-scope tables, which last for the whole program.
 */
#include "gui/settings/settings_menu.h"

#include "gui/platform/dialogs.h"
#include "gui/shell/form_context.h"
#include "gui/widgets/form_builder.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>

#include <variant>

namespace sorvane {

// One radio submenu: the field it sets, and for each item the value it stands for. A
// field holding none of the values ticks the fallback item.
struct RadioSetting
{
    const char *submenu;
    const char *caption;
    // A text field's choices must hold const char * values and a number field's qint32 values; any
    // other mix makes std::get throw bad_variant_access.
    std::variant<QString TSetIni::*, qint32 TSetIni::*> field;
    struct Choice
    {
        const char *item;
        const char *caption;
        std::variant<const char *, qint32> value;
    };
    QList<Choice> choices;
    // The index ticked when the field holds none of the values.
    int fallback;
    int drawnTicked; // the item ticked before any settings are applied
};

// One check item for a 0/1 field.
struct ToggleSetting
{
    const char *item;
    const char *caption;
    qint32 TSetIni::*field;
    // An empty combination gives the item no shortcut.
    QKeyCombination key;
    bool drawnTicked;
};

namespace {

// Before settings are applied "wma" (index 2) is ticked, but a stored type other than the four
// values ticks "All" (index 0).
const RadioSetting kSongType = {"N23",
                                "默认格式",
                                &TSetIni::Song_DownType,
                                {{"song_downtype_all", "All", "all"},
                                 {"song_downtype_mp3", "mp3", "mp3"},
                                 {"song_downtype_wma", "wma", "wma"},
                                 {"song_downtype_rm", "rm", "rm"}},
                                0,
                                2};
const RadioSetting kSearchEngine = {"N25",
                                    "默认搜索引擎",
                                    &TSetIni::Song_DownServer,
                                    {{"song_downserver_yisou", "一搜", "yisou"},
                                     {"song_downserver_baidu", "百度", "baidu"},
                                     {"song_downserver_tom", "TOM", "tom"}},
                                    0,
                                    0};
// Stored values 0 to 2 map to items 0 to 2; any other value ticks the manual item (1).
const RadioSetting kLyricsExist = {"N8",
                                   "如果歌词已存在",
                                   &TSetIni::Lrc_Fexsit,
                                   {{"lrc_fexsit_0", "自动覆盖文件", 0},
                                    {"lrc_fexsit_1", "手动覆盖文件", 1},
                                    {"lrc_fexsit_2", "取消当前文件", 2}},
                                   1,
                                   1};
const RadioSetting kSongExists = {"N19",
                                  "如果歌曲已存在",
                                  &TSetIni::Song_Fexsit,
                                  {{"song_fexsit_0", "自动覆盖文件", 0},
                                   {"song_fexsit_1", "手动覆盖文件", 1},
                                   {"song_fexsit_2", "取消歌曲下载", 2}},
                                  1,
                                  1};
// The two after-download toggles are independent check items, so both may be ticked at once.
const ToggleSetting kRemoveWhenDone = {"song_downok_0", "移除任务(&D)", &TSetIni::Song_DownOk_0, {}, true};
const ToggleSetting kPlayWhenDone = {"song_downok_1", "播放歌曲(&P)", &TSetIni::Song_DownOk_1, {}, false};
const ToggleSetting kGridLines = {"Set_WangGe", "显示网格", &TSetIni::Set_WangGe, Qt::CTRL | Qt::Key_W, true};

bool holds(const TSetIni &settings, const RadioSetting &setting, const RadioSetting::Choice &choice)
{
    // The comparison is case-sensitive. For example, Song_DownServer "baidu" holds the second
    // engine choice, but "Baidu" holds none and ticks the fallback.
    if (const auto *text = std::get_if<QString TSetIni::*>(&setting.field))
        return settings.**text == QLatin1String(std::get<const char *>(choice.value));
    return settings.*std::get<qint32 TSetIni::*>(setting.field) == std::get<qint32>(choice.value);
}

void store(TSetIni &settings, const RadioSetting &setting, const RadioSetting::Choice &choice)
{
    // The choice's text is stored through the same member pointer that holds reads.
    if (const auto *text = std::get_if<QString TSetIni::*>(&setting.field))
        settings.**text = QLatin1String(std::get<const char *>(choice.value));
    else
        settings.*std::get<qint32 TSetIni::*>(setting.field) = std::get<qint32>(choice.value);
}

} // namespace

SettingsMenu::SettingsMenu(FormContext &form, TSetIni &settings, QString &downloadFolder,
                           std::function<QString()> file, QWidget *menuParent)
    : QObject(menuParent), m_form(form), m_settings(settings), m_downloadFolder(downloadFolder),
      m_file(std::move(file))
{
    // The addRadio and addToggle calls set the item order inside each menu.
    M3 = topMenu(menuParent, "M3", QStringLiteral("歌曲(&S)"));
    addRadio(M3, kSongType);
    addRadio(M3, kSearchEngine);
    song_downpath = menuItem(M3, "song_downpath", QStringLiteral("保存目录"),
                             QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S));
    connect(song_downpath, &QAction::triggered, this, &SettingsMenu::song_downpathClick);

    M4 = topMenu(menuParent, "M4", QStringLiteral("设置(&T)"));
    addRadio(M4, kLyricsExist);
    menuSeparator(M4, "N10");
    addRadio(M4, kSongExists);
    // subMenu's action for the submenu is not kept here.
    QAction *holder = nullptr;
    QMenu *afterDownload = subMenu(M4, "N16", QStringLiteral("歌曲下载完毕后"), holder);
    addToggle(afterDownload, kRemoveWhenDone);
    addToggle(afterDownload, kPlayWhenDone);
    menuSeparator(M4, "N33");
    addToggle(M4, kGridLines);
}

SettingsMenu::~SettingsMenu() = default;

void SettingsMenu::addRadio(QMenu *menu, const RadioSetting &setting)
{
    QAction *holder = nullptr;
    QMenu *sub = subMenu(menu, setting.submenu, QString::fromUtf8(setting.caption), holder);
    Radio radio{&setting, {}};
    for (const RadioSetting::Choice &choice : setting.choices)
        radio.items.append(menuItem(sub, choice.item, QString::fromUtf8(choice.caption)));
    // The group is created empty and filled only once all of the items are checkable.
    auto *group = radioGroup(this, {});
    for (QAction *item : radio.items) {
        item->setCheckable(true);
        group->addAction(item);
    }
    // drawnTicked must index one of the choices.
    radio.items[setting.drawnTicked]->setChecked(true);
    m_radios.append(radio);
    for (int i = 0; i < radio.items.size(); ++i)
        connect(radio.items[i], &QAction::triggered, this,
                [this, &setting, i] { radioClick(radioOf(setting), i); });
}

void SettingsMenu::addToggle(QMenu *menu, const ToggleSetting &setting)
{
    QAction *item = menuItem(menu, setting.item, QString::fromUtf8(setting.caption),
                             setting.key.toCombined() ? QKeySequence(setting.key) : QKeySequence());
    item->setCheckable(true);
    item->setChecked(setting.drawnTicked);
    m_toggles.append(Toggle{&setting, item});
    // The toggle is looked up by index at click time, because appending to m_toggles may move its
    // elements.
    const int index = int(m_toggles.size()) - 1;
    connect(item, &QAction::triggered, this, [this, index] { toggleClick(m_toggles[index]); });
}

const SettingsMenu::Radio &SettingsMenu::radioOf(const RadioSetting &setting) const
{
    // Matched by table address. Each table passed here was added in the constructor; any other
    // reaches Q_UNREACHABLE.
    for (const Radio &radio : m_radios) {
        if (radio.setting == &setting)
            return radio;
    }
    Q_UNREACHABLE();
}

void SettingsMenu::ApplySettings(const TSetIni &settings)
{
    for (const Radio &radio : m_radios) {
        const RadioSetting &s = *radio.setting;
        int ticked = s.fallback;
        for (int i = 0; i < s.choices.size(); ++i) {
            // The first matching choice wins; the search stops at the first match.
            if (holds(settings, s, s.choices[i])) {
                ticked = i;
                break;
            }
        }
        // Example: Song_Fexsit 7 matches none of 0, 1, 2 and ticks the fallback item 1.
        radio.items[ticked]->setChecked(true);
    }
    for (const Toggle &toggle : m_toggles)
        toggle.item->setChecked(settings.*toggle.setting->field == 1);
    m_downloadFolder = DownloadFolderOf(settings);
    // Emitted on every apply, even when the value did not change.
    Q_EMIT gridLinesChanged(settings.Set_WangGe == 1);
}

void SettingsMenu::SaveSettings(const TSetIni &settings)
{
    // The settings file logs the reason; the user sees the path.
    if (!WriteSettings(m_file(), settings)) {
        // The new value stays in the record; the menus show the user's click as it is.
        m_form.dialogs().showError(m_form.formWindow(),
                                   QStringLiteral("Unable to write to %1").arg(m_file()));
        return;
    }
    // The ticks are rebuilt from m_settings; a radio item unticked by a second click is ticked
    // again here.
    ApplySettings(m_settings);
}

// Qt has already inverted the item's tick (and unticked its radio siblings) when the
// handler runs, so "now ticked" is the item's state. A click on the ticked radio item
// unticks it and stores nothing; the save ticks it again.
void SettingsMenu::radioClick(const Radio &radio, int choice)
{
    if (radio.items[choice]->isChecked())
        store(m_settings, *radio.setting, radio.setting->choices[choice]);
    SaveSettings(m_settings);
}

void SettingsMenu::toggleClick(const Toggle &toggle)
{
    // The field becomes exactly 0 or 1, the only values ApplySettings treats as distinct.
    m_settings.*toggle.setting->field = toggle.item->isChecked() ? 1 : 0;
    SaveSettings(m_settings);
    if (toggle.setting == &kGridLines)
        Q_EMIT gridLinesChanged(toggle.item->isChecked());
}

void SettingsMenu::song_downpathClick()
{
    // The dialog opens at the current download folder; cancelling gives no value and leaves
    // everything as it is.
    const std::optional<QString> chosen = m_form.dialogs().selectDirectory(
        m_form.formWindow(), QStringLiteral("选择下载歌曲保存的路径"), m_downloadFolder);
    if (!chosen)
        return;
    // The settings file keeps one value a line and could not keep this one.
    if (chosen->contains(QLatin1Char('\n')) || chosen->contains(QLatin1Char('\r'))) {
        m_form.dialogs().showMessage(m_form.formWindow(),
                                     QStringLiteral("保存目录的名称不能包含换行符,请另选一个目录."));
        return;
    }
    // A successful save runs ApplySettings, which updates m_downloadFolder from the new path.
    m_settings.Song_DownPath = *chosen;
    SaveSettings(m_settings);
}

MatchRunView::Policy SettingsMenu::LyricsOverwritePolicy() const
{
    const Radio &lyrics = radioOf(kLyricsExist);
    // The policy is read from the ticks, not from the record. When the save after a click on the
    // ticked item fails, no item is ticked and the result is Overwrite.
    if (lyrics.items[1]->isChecked())
        return MatchRunView::Policy::Ask;
    if (lyrics.items[2]->isChecked())
        return MatchRunView::Policy::Skip;
    return MatchRunView::Policy::Overwrite;
}

} // namespace sorvane
