#pragma once

#include "core/lyrics/match_run.h"
#include "core/settings/settings.h"

#include <QList>
#include <QObject>

class QAction;
class QMenu;
class QWidget;

namespace sorvane {

class FormContext;
struct RadioSetting;
struct ToggleSetting;

// The settings menus "歌曲(&S)" (M3) and "设置(&T)" (M4). Every item is tied to its field
// of the settings record by one table, which ticks the menus when the settings are
// applied, turns a click into a value, and so decides what the save writes. Every change
// is written to the settings file at once; the menus then mirror the record.
class SettingsMenu : public QObject
{
    Q_OBJECT
public:
    // settings and downloadFolder belong to the window and outlive the menu; file is
    // the settings file's path, asked for at each save.
    SettingsMenu(FormContext &form, TSetIni &settings, QString &downloadFolder, std::function<QString()> file,
                 QWidget *menuParent);
    ~SettingsMenu() override;

    // The menu bar's menus, in menu order.
    QList<QMenu *> menus() const { return {M3, M4}; }

    void ApplySettings(const TSetIni &settings);
    void SaveSettings(const TSetIni &settings);

    // The lyrics overwrite policy as the menu is ticked at this moment.
    MatchRunView::Policy LyricsOverwritePolicy() const;

Q_SIGNALS:
    // The grid lines of both lists follow "显示网格".
    void gridLinesChanged(bool visible);

private:
    struct Radio
    {
        const RadioSetting *setting;
        QList<QAction *> items;
    };
    struct Toggle
    {
        const ToggleSetting *setting;
        QAction *item;
    };
    void addRadio(QMenu *menu, const RadioSetting &setting);
    void addToggle(QMenu *menu, const ToggleSetting &setting);
    void radioClick(const Radio &radio, int choice);
    void toggleClick(const Toggle &toggle);
    void song_downpathClick();
    const Radio &radioOf(const RadioSetting &setting) const;

    FormContext &m_form;
    TSetIni &m_settings;
    QString &m_downloadFolder;
    std::function<QString()> m_file;
    QList<Radio> m_radios;
    QList<Toggle> m_toggles;
    QMenu *M3, *M4;
    QAction *song_downpath;
};

} // namespace sorvane
