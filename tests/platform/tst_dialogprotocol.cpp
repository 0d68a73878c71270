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
    void okReturnsOneAndKeepsTheControls()
    {
        SampleDialog dialog;
        QCOMPARE(dialog.tag(), QString()); // empty before the first use
        QString tagWhileWaiting;
        bool visibleWhileWaiting = false;
        const int result = showModalAnd(dialog, [&] {
            tagWhileWaiting = dialog.tag();
            visibleWhileWaiting = dialog.isVisible();
            QTest::keyClicks(dialog.edit, QStringLiteral("abc"));
            QTest::mouseClick(dialog.ok, Qt::LeftButton);
        });
        QCOMPARE(result, 1);
        QCOMPARE(tagWhileWaiting, DialogTag::Waiting());
        QVERIFY(visibleWhileWaiting);
        QCOMPARE(dialog.tag(), DialogTag::Ok());
        QVERIFY(!dialog.isVisible());
        QVERIFY(!dialog.isWaiting());
        QCOMPARE(dialog.edit->text(), QStringLiteral("abc")); // still there for the caller
    }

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
        bool closeAccepted = true;
        bool visibleAfterRequest = false;
        const int result = showModalAnd(dialog, [&] {
            if (how == "button") {
                QTest::mouseClick(dialog.cancel, Qt::LeftButton);
            } else if (how == "escape-child") {
                QTest::keyClick(dialog.edit, Qt::Key_Escape);
            } else if (how == "escape-dialog") {
                QTest::keyClick(&dialog, Qt::Key_Escape);
            } else {
                closeAccepted = dialog.close();
            }
            visibleAfterRequest = dialog.isVisible();
        });
        QCOMPARE(result, 0);
        QCOMPARE(dialog.tag(), DialogTag::Cancel());
        QVERIFY(!dialog.isVisible());
        // None of them closes the window itself: ShowModal hides it once the wait is over.
        QVERIFY(visibleAfterRequest);
        if (how == "close") {
            QVERIFY(!closeAccepted); // refused while waiting
        }
    }

    void closeOutsideTheWaitProceeds()
    {
        SampleDialog dialog;
        showModalAnd(dialog, [&] { dialog.accept(); });
        dialog.show();
        QVERIFY(dialog.close());
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.tag(), DialogTag::Ok());
    }

    void waitsWithoutBlockingOtherWindows()
    {
        SampleDialog dialog;
        QLineEdit other;
        other.show();
        bool modal = true;
        QWindow* modalWindow = nullptr;
        Qt::WindowModality modality = Qt::ApplicationModal;
        bool otherEnabled = false;
        const int result = showModalAnd(dialog, [&] {
            modal = dialog.isModal();
            modality =
                dialog.windowHandle() ? dialog.windowHandle()->modality() : Qt::ApplicationModal;
            modalWindow = QGuiApplication::modalWindow();
            otherEnabled = other.isEnabled() && other.isVisible();
            QTest::keyClicks(&other, QStringLiteral("typed elsewhere"));
            dialog.accept();
        });
        QCOMPARE(result, 1);
        QVERIFY(!modal);
        QCOMPARE(modality, Qt::NonModal);
        QCOMPARE(modalWindow, nullptr);
        QVERIFY(otherEnabled);
        QCOMPARE(other.text(), QStringLiteral("typed elsewhere"));
    }

    void reusableAfterEachUse()
    {
        SampleDialog dialog;
        QCOMPARE(showModalAnd(dialog, [&] { dialog.reject(); }), 0);
        QCOMPARE(showModalAnd(dialog, [&] { dialog.accept(); }), 1);
        QCOMPARE(showModalAnd(dialog, [&] { dialog.close(); }), 0);
    }

    void secondShowModalWhileWaitingLeavesTheFirstAlone()
    {
        SampleDialog dialog;
        int inner = -1;
        QString tagAfterInner;
        const int outer = showModalAnd(dialog, [&] {
            inner = dialog.showModal(); // returns at once
            tagAfterInner = dialog.tag();
            dialog.accept();
        });
        QCOMPARE(inner, 0);
        QCOMPARE(tagAfterInner, DialogTag::Waiting());
        QCOMPARE(outer, 1);
    }

    void destroyedWhileWaiting()
    {
        QPointer<SampleDialog> dialog = new SampleDialog;
        QTimer::singleShot(0, [&] { delete dialog.data(); });
        QCOMPARE(dialog->showModal(), 0);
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
        QCOMPARE(dialog->showModal(), 0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(dialog.isNull());
    }

    void exitEndsTheWait()
    {
        SampleDialog dialog;
        int result = -1;
        bool hiddenAfter = false;
        // exit() ends every running event loop; the program's own loop must end too.
        QTimer::singleShot(0, [&] {
            result = dialog.showModal();
            hiddenAfter = !dialog.isVisible();
        });
        QTimer::singleShot(0, [] { QCoreApplication::exit(7); });
        QCOMPARE(QCoreApplication::exec(), 7);
        QCOMPARE(result, 0);
        QCOMPARE(dialog.tag(), DialogTag::Cancel());
        QVERIFY(hiddenAfter);
        // The next wait works again (exec() cleared the quit state).
        QCOMPARE(showModalAnd(dialog, [&] { dialog.accept(); }), 1);
    }

    void showModalAfterExitReturnsAtOnce()
    {
        SampleDialog dialog;
        int result = -1;
        QTimer::singleShot(0, [&] {
            QCoreApplication::exit(0);
            result = dialog.showModal(); // the program is ending: no wait at all
        });
        QCOMPARE(QCoreApplication::exec(), 0);
        QCOMPARE(result, 0);
        QCOMPARE(dialog.tag(), DialogTag::Cancel());
        QVERIFY(!dialog.isVisible());
    }

    void quitEndsTheWait()
    {
        SampleDialog dialog;
        int result = -1;
        QTimer::singleShot(0, [&] { result = dialog.showModal(); });
        // quit() asks every window to close first; the waiting dialog must not veto it.
        QTimer::singleShot(0, [] { QCoreApplication::quit(); });
        QTimer::singleShot(5000, [] { QCoreApplication::exit(99); }); // a veto would hang
        QCOMPARE(QCoreApplication::exec(), 0);
        QCOMPARE(result, 0);
        QCOMPARE(dialog.tag(), DialogTag::Cancel());
        QVERIFY(!dialog.isVisible());
    }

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
        QString tagAfter;
        showModalAnd(dialog, [&] {
            QWidget* target = onChild ? static_cast<QWidget*>(dialog.edit) : &dialog;
            QTest::keyClick(target, Qt::Key_F1, Qt::KeyboardModifiers(modifiers));
            textAfter = dialog.edit->text();
            tagAfter = dialog.tag();
            dialog.reject();
        });
        setHelpFolderCandidates({});
        QCOMPARE(shell.opened.size(), 1);
        QCOMPARE(shell.opened.first(), QUrl::fromLocalFile(page.fileName()));
        QVERIFY(boxes.shown.isEmpty());
        QCOMPARE(tagAfter, DialogTag::Waiting()); // help does not end the dialog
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
        QString tagAfter;
        showModalAnd(dialog, [&] {
            QTest::keyClick(&dialog, Qt::Key_F1);
            tagAfter = dialog.tag();
            dialog.reject();
        });
        setHelpFolderCandidates({});
        QVERIFY(shell.opened.isEmpty());
        QCOMPARE(boxes.shown.size(), 1);
        const FakeMessageBox::Shown& box = boxes.shown.first();
        QCOMPARE(box.title, QStringLiteral("Hilfe-Datei konnte nicht aufgerufen werden"));
        QVERIFY(box.text.startsWith(QStringLiteral("Die Hilfe-Datei ") + folder.path() +
                                    QStringLiteral("/hilfe/sample.html konnte nicht aufgerufen "
                                                   "werden.\r\n")));
        QCOMPARE(box.icon, Platform::MsgIcon::Critical);
        QCOMPARE(box.buttons, Platform::MsgButtons::Ok);
        QCOMPARE(tagAfter, DialogTag::Waiting()); // the message does not end the dialog
    }

    void f1InAnotherWindowIsNotTheDialogs()
    {
        FakeShell shell;
        SampleDialog dialog;
        dialog.setHelpPage(QStringLiteral("sample.html"));
        QLineEdit other;
        other.show();
        showModalAnd(dialog, [&] {
            QTest::keyClick(&other, Qt::Key_F1);
            dialog.reject();
        });
        QVERIFY(shell.opened.isEmpty());
    }
};

TAVLIN_TEST_MAIN(tst_DialogProtocol)
#include "tst_dialogprotocol.moc"
