#pragma once

#include "core/settings/settings.h"

#include <QDialog>

#include <functional>

class QLabel;
class QPushButton;

namespace sorvane {

class ClickLabel;
class Shell;

// The about box: created hidden at start and reused by every showing. Its two links go
// to the desktop's browser and mail program and return at once.
class TAboutBox : public QDialog
{
    Q_OBJECT
public:
    TAboutBox(QWidget *parent, Shell &shell, std::function<TSiteHosts()> hosts);

    QWidget *Panel1;
    QLabel *ProgramIcon;
    QLabel *ProductName;
    QLabel *Version;
    ClickLabel *Copyright;
    QLabel *Comments;
    ClickLabel *Label1;
    QPushButton *OKButton;

    void CopyrightClick();
    void Label1Click();

    static inline const QString kContactAddress = QStringLiteral("sorvane@localhost");

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    Shell &m_shell;
    std::function<TSiteHosts()> m_hosts;
};

} // namespace sorvane
