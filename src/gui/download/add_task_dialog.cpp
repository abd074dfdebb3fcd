/*
 * Builds the frameless add-task dialog with two panels in the same place: a waiting label shown
 * while the address check runs, and a naming panel shown once it passes. The check starts from a
 * queued call after the first show; its TCheckUrl reports through Terminated to OnTerminate, which
 * either marks the result and closes or proposes a name. The download button validates the name
 * with NameProblem, hands the task to the TaskPanel and may start it.
 */
#include "gui/download/add_task_dialog.h"

#include "core/download/download_worker.h"
#include "core/util/log_categories.h"
#include "core/util/numbers.h"
#include "core/util/text_utils.h"
#include "gui/download/task_list_view_model.h"
#include "gui/download/task_panel.h"
#include "gui/platform/dialogs.h"
#include "gui/shell/form_context.h"
#include "gui/widgets/form_builder.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>

namespace sorvane {

namespace {

// Characters refused in the typed name; the message lists the same set.
const QString kForbiddenCharacters = QStringLiteral("/\\:*?\"<>|");
const QString kForbiddenMessage = QStringLiteral("文件名包含有非法字符 /\\:*?\"<>| ");

// A panel with a grooved frame, as both of the dialog's panels are drawn.
template <typename W> W *groovedPanel(W *w, QWidget *parent, const char *name)
{
    w->setParent(parent);
    w->setObjectName(QLatin1String(name));
    // QLabel derives from QFrame, so both panels get the sunken frame; the geometry covers the
    // whole 273 by 99 dialog.
    if (auto *frame = qobject_cast<QFrame *>(w))
        frame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    w->setGeometry(0, 0, 273, 99);
    return w;
}

} // namespace

Tfrmchkurl::Tfrmchkurl(FormContext &form, TaskPanel &tasks, const ResultRow &songRow,
                       std::function<void()> markBadAddress, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), m_form(form), m_tasks(tasks), SongRow(songRow),
      m_markBadAddress(std::move(markBadAddress))
{
    setObjectName(QStringLiteral("frmchkurl"));
    setWindowTitle(QStringLiteral("Dravik搜索"));
    setModal(true);
    setFixedSize(273, 99);

    Panel_chk = groovedPanel(new QLabel(QStringLiteral("正在检测地址有效性．．．")), this, "Panel_chk");
    Panel_chk->setAlignment(Qt::AlignCenter);
    // The label has no click signal of its own; the filter turns a mouse release on it into
    // Panel_chkClick.
    Panel_chk->installEventFilter(this);
    SpeedButton1 = named(new QToolButton(Panel_chk), "SpeedButton1");
    SpeedButton1->setText(QStringLiteral("Ｘ"));
    SpeedButton1->setGeometry(250, 2, 20, 18);
    SpeedButton1->setAutoRaise(true);
    SpeedButton1->hide();
    connect(SpeedButton1, &QToolButton::clicked, this, &Tfrmchkurl::SpeedButton1Click);

    Panel_down = groovedPanel(new QFrame, this, "Panel_down");
    Panel_down->hide();
    RzLabel1 = named(new QLabel(QStringLiteral("命名为："), Panel_down), "RzLabel1");
    RzLabel1->move(13, 18);
    txt_fname = named(new QLineEdit(Panel_down), "txt_fname");
    txt_fname->setGeometry(64, 16, 185, 21);
    autodown = named(new QCheckBox(QStringLiteral("添加后立即下载"), Panel_down), "autodown");
    autodown->setGeometry(64, 43, 115, 17);
    autodown->setChecked(true);
    btn_down = named(new QPushButton(QStringLiteral("下 载(&D)"), Panel_down), "btn_down");
    btn_down->setGeometry(64, 68, 75, 23);
    btn_down->setDefault(true);
    btn_close = named(new QPushButton(QStringLiteral("取消(&C)"), Panel_down), "btn_close");
    btn_close->setGeometry(176, 68, 75, 23);
    setTabOrder(txt_fname, btn_down);
    setTabOrder(btn_down, btn_close);
    setTabOrder(btn_close, autodown);
    connect(btn_down, &QPushButton::clicked, this, &Tfrmchkurl::btn_downClick);
    connect(btn_close, &QPushButton::clicked, this, &Tfrmchkurl::btn_closeClick);
}

// The check ends with the dialog: its worker is a child and is cancelled and joined, and
// its report, if still queued, goes nowhere.
Tfrmchkurl::~Tfrmchkurl() = default;

void Tfrmchkurl::centreOver(const QWidget *window)
{
    const QRect outer = window->frameGeometry();
    // With a window 800 wide and the dialog 275 wide, (800 - 275) / 2 = 262.5 rounds to 262, the
    // even neighbour.
    move(outer.left() + int(RoundHalfEven((outer.width() - frameGeometry().width()) / 2.0)),
         outer.top() + int(RoundHalfEven((outer.height() - frameGeometry().height()) / 2.0)));
}

QString Tfrmchkurl::NameProblem(const QString &name, const QString &type)
{
    const QString trimmed = TrimText(name);
    if (trimmed.isEmpty())
        return QStringLiteral("请输入文件名称.");
    for (const QChar c : trimmed) {
        if (kForbiddenCharacters.contains(c))
            return kForbiddenMessage;
    }
    // The type is checked only here, joined to the name, so control characters and slashes coming
    // from it are caught as well.
    const QString fileName = trimmed + QLatin1Char('.') + TrimText(type);
    for (const QChar c : fileName) {
        if (c.unicode() < 32 || c == QLatin1Char('/') || c == QLatin1Char('\\'))
            return kForbiddenMessage;
    }
    // A name "." with an empty type gives "..", which names a folder rather than a file.
    if (fileName == QLatin1String(".") || fileName == QLatin1String(".."))
        return kForbiddenMessage;
    return QString();
}

void Tfrmchkurl::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // showEvent runs on every show; the flag starts the check only on the first one.
    if (!m_activated) {
        m_activated = true;
        // After the dialog is on the screen, so that the user sees what it waits for.
        QMetaObject::invokeMethod(this, &Tfrmchkurl::FormActivate, Qt::QueuedConnection);
    }
}

bool Tfrmchkurl::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Panel_chk && event->type() == QEvent::MouseButtonRelease)
        Panel_chkClick();
    return QDialog::eventFilter(watched, event);
}

void Tfrmchkurl::FormActivate()
{
    // Lets the waiting label be painted before the check is created.
    QCoreApplication::processEvents();
    // Checker is a QPointer, so it reads null again once the worker object is gone.
    Checker = new TCheckUrl(SongRow.Url, this);
    connect(Checker, &TCheckUrl::Terminated, this, &Tfrmchkurl::OnTerminate);
}

void Tfrmchkurl::OnTerminate(TCheckUrl *checker)
{
    // A failed check marks the result through the callback, turns the label red and records the
    // failure, so that a click on the label closes the dialog.
    if (!checker->Valid) {
        qCWarning(lcDownload) << "the address of" << SongRow.SongName << "does not answer:" << SongRow.Url;
        if (m_markBadAddress)
            m_markBadAddress();
        QPalette pal = Panel_chk->palette();
        pal.setColor(QPalette::WindowText, Qt::red);
        Panel_chk->setPalette(pal);
        Panel_chk->setText(QStringLiteral("下载地址无效"));
        m_checkFailed = true;
        close();
        return;
    }
    Panel_chk->hide();
    Panel_down->show();
    const QString singer = TrimText(SongRow.Singer);
    // When the singer is blank after trimming, the proposed name is the song name alone, with no
    // trailing dash.
    txt_fname->setText(singer.isEmpty() ? SongRow.SongName : SongRow.SongName + QLatin1Char('-') + singer);
    txt_fname->setFocus();
}

void Tfrmchkurl::btn_downClick()
{
    const QString problem = NameProblem(txt_fname->text(), SongRow.SongType);
    if (!problem.isEmpty()) {
        m_form.dialogs().showMessage(this, problem);
        return;
    }
    // The same trimmed name and type that NameProblem accepted above.
    const QString fileName = TrimText(txt_fname->text()) + QLatin1Char('.') + TrimText(SongRow.SongType);
    // TaskPanel::AddTask is false when no task was added, so nothing is started then; otherwise
    // the last row's position is started without resuming.
    if (m_tasks.AddTask(TrimText(SongRow.Url), fileName) && autodown->isChecked())
        m_tasks.StartTask(m_tasks.Tasks().count() - 1, false);
    close();
}

void Tfrmchkurl::btn_closeClick()
{
    close();
}

void Tfrmchkurl::SpeedButton1Click()
{
    // The button can be pressed before the checker exists or after it is gone, when Checker is
    // null.
    if (Checker)
        Checker->Cancel();
    close();
}

void Tfrmchkurl::Panel_chkClick()
{
    if (m_checkFailed)
        close();
}

} // namespace sorvane
