// The file dialog shows the filter texts exactly as the program writes them, while Qt
// filters by the patterns it is given behind them.

#include "core/lyrics/answer_protocol.h"
#include "gui/platform/dialogs.h"

#include "support/files.h"
#include "support/qt_test_main.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>

using namespace sorvane;
using namespace sorvane::test;

class DialogsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void filterTextsAsWrittenPatternsForQt()
    {
        // Each label and pattern pair becomes "label (patterns)", with the semicolons in the
        // patterns turned into spaces. The pairs are joined with ";;", and the label keeps its own
        // bracketed text.
        QCOMPARE(
            QtFilterFromPipeFilter(QStringLiteral("音频文件(*.mp3;*.wma)|*.mp3;*.wma|所有文件(*.*)|*.*")),
            QStringLiteral("音频文件(*.mp3;*.wma) (*.mp3 *.wma);;所有文件(*.*) (*.*)"));
    }

    void fileDialogShowsTheTextsAndFilters()
    {
        QTemporaryDir dir;
        QVERIFY(WriteBytes(dir.filePath(QStringLiteral("a.mp3")), "x"));
        QVERIFY(WriteBytes(dir.filePath(QStringLiteral("b.txt")), "x"));
        QStringList shown;
        // getOpenFileNames runs a modal loop of its own, so the inspection is queued with a zero
        // timer and runs once that loop is spinning.
        QTimer::singleShot(0, this, [&] {
            QFileDialog *dialog = nullptr;
            // Polls until the dialog has become the active modal widget.
            QTRY_VERIFY((dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())));
            // The combo box holding the filter texts is looked up by its object name inside the
            // dialog.
            auto *types = dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
            QVERIFY(types);
            for (int i = 0; i < types->count(); ++i)
                shown << types->itemText(i);
            // Selecting a.mp3 and invoking accept ends the modal loop, so getOpenFileNames returns
            // with that one file.
            dialog->selectFile(QStringLiteral("a.mp3"));
            QMetaObject::invokeMethod(dialog, "accept");
        });
        QtDialogs dialogs;
        const QStringList files = dialogs.getOpenFileNames(nullptr, {kAudioFileFilter, dir.path(), true});
        QCOMPARE(shown.value(0), QStringLiteral("音频文件(*.mp3;*.wma;*.rm;*.mid)"));
        QCOMPARE(shown.value(1), QStringLiteral("mp3文件(*.mp3)"));
        // kAudioFileFilter yields five entries; only the first two texts are pinned.
        QCOMPARE(shown.size(), 5);
        QCOMPARE(files.size(), 1);
        QVERIFY(files.value(0).endsWith(QStringLiteral("a.mp3")));
    }
};

SORVANE_QTEST_MAIN(DialogsTest)
#include "dialogs_test.moc"
