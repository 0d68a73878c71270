/*
 * Drives a minimal protocol dialog through the ways its wait can end: button, Escape, close
 * request, deletion, and exit or quit of the program. showModalAnd() gets an action that acts on
 * the dialog while showModal() is waiting, then hands back the result code. Actions mostly store
 * what they see in locals, and the checks follow once the wait is over. The tests on deletion and
 * program end post zero timers instead, which fire only when an event loop runs. The F1 tests swap
 * in a fake shell and a fake message box to see which page or message the help key leads to.
 */
#include "platform/dialogprotocol.h"
#include "platform/help.h"
#include "support/testenv.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <functional>

namespace {

// The smallest dialog on the protocol: a text field, OK and Abbrechen.
class SampleDialog : public ProtocolDialog {
public:
    // There is no layout, so the buttons are placed by hand to keep them from overlapping; a real
    // mouse click must hit the right one. The dialog is parent of all three controls and deletes
    // them, so the raw pointers are valid exactly as long as the dialog.
    SampleDialog()
    {
        edit = new QLineEdit(this);
        ok = new QPushButton(QStringLiteral("&OK"), this);
        ok->move(0, 30);
        cancel = new QPushButton(QStringLiteral("A&bbrechen"), this);
        cancel->move(100, 30);
        connect(ok, &QPushButton::clicked, this, &SampleDialog::accept);
        connect(cancel, &QPushButton::clicked, this, &SampleDialog::reject);
        resize(220, 70);
        // Gives the text field the focus from the start, as in a dialog ready for typing.
        edit->setFocus();
    }
    QLineEdit* edit;
    QPushButton* ok;
    QPushButton* cancel;
};

} // namespace

class tst_DialogProtocol : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The state is sampled inside the wait but compared after it. A failing QCOMPARE returns from
    // the enclosing function, which inside the lambda would skip the click on OK and leave the
    // dialog waiting.
    void okReturnsOneAndKeepsTheControls()
    {
        SampleDialog dialog;
        QCOMPARE(dialog.state(), DialogState::Unused); // before the first use
        DialogState stateWhileWaiting = DialogState::Unused;
        bool visibleWhileWaiting = false;
        const QDialog::DialogCode result = showModalAnd(dialog, [&] {
            stateWhileWaiting = dialog.state();
            visibleWhileWaiting = dialog.isVisible();
            QTest::keyClicks(dialog.edit, QStringLiteral("abc"));
            QTest::mouseClick(dialog.ok, Qt::LeftButton);
        });
        QCOMPARE(result, QDialog::Accepted);
        QCOMPARE(stateWhileWaiting, DialogState::Waiting);
        QVERIFY(visibleWhileWaiting);
        QCOMPARE(dialog.state(), DialogState::Accepted);
        QVERIFY(!dialog.isVisible());
        QVERIFY(!dialog.isWaiting());
        QCOMPARE(dialog.edit->text(), QStringLiteral("abc")); // still there for the caller
    }

    // The strings choose the branch in cancelPaths(); a value that is not listed there falls
    // through to the close request.
    void cancelPaths_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Abbrechen") << "button";
        QTest::newRow("Escape in the text field") << "escape-child";
        QTest::newRow("Escape on the dialog") << "escape-dialog";
        QTest::newRow("close request") << "close";
    }
    void cancelPaths()
    {
        QFETCH(QString, how);
        SampleDialog dialog;
        // Starts as true so that the close row passes only if close() really returned false.
        bool closeAccepted = true;
        bool visibleAfterRequest = false;
        const QDialog::DialogCode result = showModalAnd(dialog, [&] {
            if (how == "button") {
                QTest::mouseClick(dialog.cancel, Qt::LeftButton);
            } else if (how == "escape-child") {
                QTest::keyClick(dialog.edit, Qt::Key_Escape);
            } else if (how == "escape-dialog") {
                QTest::keyClick(&dialog, Qt::Key_Escape);
            } else {
                closeAccepted = dialog.close();
            }
            // Read directly after the request, while the action still runs inside the wait.
            // Visible here and hidden after showModalAnd() together show where the hiding happens.
            visibleAfterRequest = dialog.isVisible();
        });
        QCOMPARE(result, QDialog::Rejected);
        QCOMPARE(dialog.state(), DialogState::Cancelled);
        QVERIFY(!dialog.isVisible());
        // None of them closes the window itself: ShowModal hides it once the wait is over.
        QVERIFY(visibleAfterRequest);
        if (how == "close") {
            QVERIFY(!closeAccepted); // refused while waiting
        }
    }

    // The refusal of close() is tied to the wait, not to the dialog. After a finished wait a plain
    // show() and close() work as for any widget, and closing does not turn the earlier Accepted
    // into Cancelled.
    void closeOutsideTheWaitProceeds()
    {
        SampleDialog dialog;
        showModalAnd(dialog, [&] { dialog.accept(); });
        dialog.show();
        QVERIFY(dialog.close());
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.state(), DialogState::Accepted);
    }

    void waitsWithoutBlockingOtherWindows()
    {
        SampleDialog dialog;
        QLineEdit other;
        other.show();
        // modal, modality and otherEnabled start with the opposite of what is expected, so an
        // action that never ran cannot pass for a good result.
        bool modal = true;
        QWindow* modalWindow = nullptr;
        Qt::WindowModality modality = Qt::ApplicationModal;
        bool otherEnabled = false;
        const QDialog::DialogCode result = showModalAnd(dialog, [&] {
            modal = dialog.isModal();
            // Without a native window there is no modality to read; the fallback is a value that
            // makes the comparison below fail instead of dereferencing null.
            modality =
                dialog.windowHandle() ? dialog.windowHandle()->modality() : Qt::ApplicationModal;
            modalWindow = QGuiApplication::modalWindow();
            otherEnabled = other.isEnabled() && other.isVisible();
            // Typing into the second window is the practical proof: its text arrives while the
            // dialog is still waiting.
            QTest::keyClicks(&other, QStringLiteral("typed elsewhere"));
            dialog.accept();
        });
        QCOMPARE(result, QDialog::Accepted);
        QVERIFY(!modal);
        QCOMPARE(modality, Qt::NonModal);
        QCOMPARE(modalWindow, nullptr);
        QVERIFY(otherEnabled);
        QCOMPARE(other.text(), QStringLiteral("typed elsewhere"));
    }

    // A result must not leak into the next use: Rejected, Accepted and Rejected again come from
    // the same object, the last one by a close request.
    void reusableAfterEachUse()
    {
        SampleDialog dialog;
        QCOMPARE(showModalAnd(dialog, [&] { dialog.reject(); }), QDialog::Rejected);
        QCOMPARE(showModalAnd(dialog, [&] { dialog.accept(); }), QDialog::Accepted);
        QCOMPARE(showModalAnd(dialog, [&] { dialog.close(); }), QDialog::Rejected);
    }

    // The nested call answers Rejected without starting a second wait. The later accept() must
    // still reach the outer one, so a nested call that overwrote the state or the stored result
    // would show up in the last two comparisons.
    void secondShowModalWhileWaitingLeavesTheFirstAlone()
    {
        SampleDialog dialog;
        QDialog::DialogCode inner = QDialog::Rejected;
        DialogState stateAfterInner = DialogState::Unused;
        const QDialog::DialogCode outer = showModalAnd(dialog, [&] {
            inner = dialog.showModal(); // returns at once
            stateAfterInner = dialog.state();
            dialog.accept();
        });
        QCOMPARE(inner, QDialog::Rejected);
        QCOMPARE(stateAfterInner, DialogState::Waiting);
        QCOMPARE(outer, QDialog::Accepted);
    }

    void destroyedWhileWaiting()
    {
        // On the heap because it dies during its own showModal(). The QPointer becomes null by
        // itself on deletion, so it can be checked afterwards.
        QPointer<SampleDialog> dialog = new SampleDialog;
        // The zero timer cannot fire before showModal() runs its event loop, so the delete falls
        // inside the wait. From then on showModal() may not touch a member of the dialog.
        QTimer::singleShot(0, [&] { delete dialog.data(); });
        QCOMPARE(dialog->showModal(), QDialog::Rejected);
        QVERIFY(dialog.isNull());
    }

    void deferredDeleteWhileWaiting()
    {
        QPointer<SampleDialog> dialog = new SampleDialog;
        QTimer::singleShot(0, [&] { dialog->deleteLater(); });
        // The deferred delete posted inside the wait is carried out inside it; the wait must
        // neither hang nor touch the dead dialog. A timer ends the wait if the delete is held.
        QTimer::singleShot(200, [&] {
            if (dialog) {
                dialog->reject();
            }
        });
        QCOMPARE(dialog->showModal(), QDialog::Rejected);
        // If the delete was held back and the 200 ms timer ended the wait, the dialog still exists
        // here; this carries out the pending delete so that the last check holds in both cases.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(dialog.isNull());
    }

    void exitEndsTheWait()
    {
        SampleDialog dialog;
        QDialog::DialogCode result = QDialog::Rejected;
        bool hiddenAfter = false;
        // exit() ends every running event loop; the program's own loop must end too.
        QTimer::singleShot(0, [&] {
            result = dialog.showModal();
            hiddenAfter = !dialog.isVisible();
        });
        QTimer::singleShot(0, [] { QCoreApplication::exit(7); });
        QCOMPARE(QCoreApplication::exec(), 7);
        QCOMPARE(result, QDialog::Rejected);
        QCOMPARE(dialog.state(), DialogState::Cancelled);
        QVERIFY(hiddenAfter);
        // The next wait works again (exec() cleared the quit state).
        QCOMPARE(showModalAnd(dialog, [&] { dialog.accept(); }), QDialog::Accepted);
    }

    // Here exit() comes before showModal() in the same callback, so no later event would be left
    // to end a wait. The dialog must notice the ending program itself, and still reports Cancelled
    // rather than Unused.
    void showModalAfterExitReturnsAtOnce()
    {
        SampleDialog dialog;
        QDialog::DialogCode result = QDialog::Rejected;
        QTimer::singleShot(0, [&] {
            QCoreApplication::exit(0);
            result = dialog.showModal(); // the program is ending: no wait at all
        });
        QCOMPARE(QCoreApplication::exec(), 0);
        QCOMPARE(result, QDialog::Rejected);
        QCOMPARE(dialog.state(), DialogState::Cancelled);
        QVERIFY(!dialog.isVisible());
    }

    void quitEndsTheWait()
    {
        SampleDialog dialog;
        QDialog::DialogCode result = QDialog::Rejected;
        QTimer::singleShot(0, [&] { result = dialog.showModal(); });
        // quit() asks every window to close first; the waiting dialog must not veto it.
        QTimer::singleShot(0, [] { QCoreApplication::quit(); });
        QTimer::singleShot(5000, [] { QCoreApplication::exit(99); }); // a veto would hang
        // 0 is the code of quit(); a refused close would leave the loop running until the timer
        // ends it with 99, and the test fails instead of hanging.
        QCOMPARE(QCoreApplication::exec(), 0);
        QCOMPARE(result, QDialog::Rejected);
        QCOMPARE(dialog.state(), DialogState::Cancelled);
        QVERIFY(!dialog.isVisible());
    }

    // The modifiers travel as int because the column is declared as int; the test turns them back
    // into Qt::KeyboardModifiers. Rows on the child check that the key gets from the text field up
    // to the dialog.
    void f1OpensTheHelpPage_data()
    {
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("onChild");
        QTest::newRow("F1 in the text field") << int(Qt::NoModifier) << true;
        QTest::newRow("F1 on the dialog") << int(Qt::NoModifier) << false;
        QTest::newRow("Shift+F1") << int(Qt::ShiftModifier) << true;
        QTest::newRow("Ctrl+Alt+F1") << int(Qt::ControlModifier | Qt::AltModifier) << true;
    }
    void f1OpensTheHelpPage()
    {
        QFETCH(int, modifiers);
        QFETCH(bool, onChild);
        QTemporaryDir folder;
        QDir().mkpath(folder.path() + QStringLiteral("/hilfe"));
        QFile page(folder.path() + QStringLiteral("/hilfe/sample.html"));
        QVERIFY(page.open(QIODevice::WriteOnly));
        page.close();
        setHelpFolderCandidates({folder.path()});
        FakeShell shell;
        FakeMessageBox boxes;

        SampleDialog dialog;
        dialog.setHelpPage(QStringLiteral("sample.html"));
        QString textAfter;
        DialogState stateAfter = DialogState::Unused;
        showModalAnd(dialog, [&] {
            QWidget* target = onChild ? static_cast<QWidget*>(dialog.edit) : &dialog;
            QTest::keyClick(target, Qt::Key_F1, Qt::KeyboardModifiers(modifiers));
            textAfter = dialog.edit->text();
            stateAfter = dialog.state();
            dialog.reject();
        });
        // Restored before the first comparison, since a failing one leaves the function at once
        // and the temporary folder would stay set for the tests that follow.
        setHelpFolderCandidates({});
        // Exactly one: a key pressed in the child must not open the page once for the child and
        // again for the dialog.
        QCOMPARE(shell.opened.size(), 1);
        QCOMPARE(shell.opened.first(), QUrl::fromLocalFile(page.fileName()));
        QVERIFY(boxes.shown.isEmpty());
        QCOMPARE(stateAfter, DialogState::Waiting); // help does not end the dialog
        QCOMPARE(textAfter, QString());
    }

    void f1WithoutThePageTellsTheUser()
    {
        QTemporaryDir folder; // no help pages in it
        setHelpFolderCandidates({folder.path()});
        FakeShell shell;
        FakeMessageBox boxes;

        SampleDialog dialog;
        dialog.setHelpPage(QStringLiteral("sample.html"));
        DialogState stateAfter = DialogState::Unused;
        showModalAnd(dialog, [&] {
            QTest::keyClick(&dialog, Qt::Key_F1);
            stateAfter = dialog.state();
            dialog.reject();
        });
        setHelpFolderCandidates({});
        QVERIFY(shell.opened.isEmpty());
        // The lookup fails before the shell is asked, so the user gets one message with the full
        // path that was tried.
        QCOMPARE(boxes.shown.size(), 1);
        const FakeMessageBox::Shown& box = boxes.shown.first();
        QCOMPARE(box.title, QStringLiteral("Hilfe-Datei konnte nicht aufgerufen werden"));
        QVERIFY(box.text.startsWith(QStringLiteral("Die Hilfe-Datei ") + folder.path() +
                                    QStringLiteral("/hilfe/sample.html konnte nicht aufgerufen "
                                                   "werden.\r\n")));
        QCOMPARE(box.icon, Platform::MsgIcon::Critical);
        QCOMPARE(box.buttons, Platform::MsgButtons::Ok);
        QCOMPARE(stateAfter, DialogState::Waiting); // the message does not end the dialog
    }

    void f1InAnotherWindowIsNotTheDialogs()
    {
        FakeShell shell;
        SampleDialog dialog;
        dialog.setHelpPage(QStringLiteral("sample.html"));
        QLineEdit other;
        other.show();
        showModalAnd(dialog, [&] {
            // The second window has no parent, so its unhandled key has no way up to the dialog
            // even though the dialog is waiting with a help page set.
            QTest::keyClick(&other, Qt::Key_F1);
            dialog.reject();
        });
        QVERIFY(shell.opened.isEmpty());
    }
};

TAVLIN_TEST_MAIN(tst_DialogProtocol)
#include "tst_dialogprotocol.moc"
