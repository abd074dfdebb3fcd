#pragma once

#include <QList>
#include <QObject>

class QAction;
class QMenu;
class QWidget;

namespace sorvane {

class FormContext;
class TAboutBox;

// The help menu "帮助(&H)" (M5): the new-version and help pages on the maker's site, and
// the about box, which lives hidden from the start and is reused by every showing.
class HelpMenu : public QObject
{
    Q_OBJECT
public:
    HelpMenu(FormContext &form, QWidget *menuParent);

    QList<QMenu *> menus() const { return {M5}; }
    TAboutBox *AboutBox() const { return m_aboutBox; }

private:
    void N2Click();
    void N3Click();
    void N5Click();

    FormContext &m_form;
    TAboutBox *m_aboutBox;
    QMenu *M5;
    QAction *N3, *N5, *N4, *N2;
};

} // namespace sorvane
