#pragma once

#include "core/search/result_page.h"

#include <QDialog>
#include <QPointer>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace sorvane {

class FormContext;
class TaskPanel;
class TCheckUrl;

// The add-task dialog: a search result becomes a download task. It checks the result's
// address in the background first; an address that does not answer marks the result
// (icon 12) and closes the dialog; one that answers asks for the file name, proposing
// "song-singer", and adds the task, starting it at once when "添加后立即下载" is ticked.
class Tfrmchkurl : public QDialog
{
    Q_OBJECT
public:
    // markBadAddress sets icon 12 on the result row the dialog works on.
    Tfrmchkurl(FormContext &form, TaskPanel &tasks, const ResultRow &songRow,
               std::function<void()> markBadAddress, QWidget *parent);
    ~Tfrmchkurl() override;

    // Centres the dialog over the window, halves to the even pixel.
    void centreOver(const QWidget *window);

    // Why a typed name cannot name a file, as the message the user sees; empty when it can.
    // The result's type is part of the file name and comes from a web page, so the whole
    // name must be one plain name inside the download folder.
    static QString NameProblem(const QString &name, const QString &type);

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormActivate();
    void OnTerminate(TCheckUrl *checker);
    void btn_downClick();
    void btn_closeClick();
    void SpeedButton1Click();
    void Panel_chkClick();

    FormContext &m_form;
    TaskPanel &m_tasks;
    const ResultRow SongRow;
    std::function<void()> m_markBadAddress;
    QPointer<TCheckUrl> Checker;
    bool m_activated = false;
    bool m_checkFailed = false;

    QLabel *Panel_chk;
    QToolButton *SpeedButton1;
    QWidget *Panel_down;
    QLabel *RzLabel1;
    QLineEdit *txt_fname;
    QPushButton *btn_down, *btn_close;
    QCheckBox *autodown;
};

} // namespace sorvane
