#include "mail/mailcommand.h"
#include "mail/maildialog.h"
#include "mail/mailmessage.h"
#include "platform/programsettings.h"
#include "selection/fakenotes.h"
#include "support/testenv.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QUrlQuery>
#include <functional>

namespace {

QString bodyOf(const QUrl& url)
{
    return QUrlQuery(url).queryItemValue(QStringLiteral("Body"), QUrl::FullyDecoded);
}

QString expectedBody(const QStringList& texts)
{
    QString body = QStringLiteral("\r\n\r\n\r\n--\r\n");
    for (const QString& t : texts) {
        body += t + QStringLiteral("\r\n--\r\n");
    }
    return body + QStringLiteral("--\r\nNotizen aus Tavlin 1.6\r\n(") +
           ProgramSettings::homepageAddress() + QStringLiteral(")\r\n--\r\n");
}

} // namespace

class tst_MailCommand : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void dialogAsDesigned()
    {
        FakeScreen screen(24, 15, 15);
        NoteList notes;
        notes.add(QStringLiteral("b"));
        notes.add(QStringLiteral("A"));
        MailDialog dialog(notes);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Per E-Mail versenden"));
        QCOMPARE(dialog.helpPage(), QStringLiteral("ch4_email.html"));
        QCOMPARE(dialog.size(), QSize(400, 274));
        auto* recipient = child<QLineEdit>(&dialog, "txtEmpfänger");
        QCOMPARE(child<QLabel>(&dialog, "Label1")->text(), QStringLiteral("&Empfängeradresse:"));
        QCOMPARE(child<QLabel>(&dialog, "Label1")->buddy(), recipient);
        QCOMPARE(child<QLabel>(&dialog, "Label2")->text(), QStringLiteral("Be&treff:"));
        QCOMPARE(recipient->geometry(), QRect(8, 24, 385, 19));
        QCOMPARE(child<QGroupBox>(&dialog, "Frame1")->geometry(), QRect(8, 104, 385, 121));
        QCOMPARE(child<QPushButton>(&dialog, "cmdOK")->geometry(), QRect(224, 240, 81, 25));
        auto* list = child<QListWidget>(&dialog, "lstNotizen");
        QCOMPARE(list->item(0)->text(), QStringLiteral("A"));
        QCOMPARE(list->item(1)->text(), QStringLiteral("b"));
        // An empty recipient is allowed: OK only needs a marked note.
        bool okEnabled = false;
        QTimer::singleShot(0, &dialog, [&] {
            okEnabled = child<QPushButton>(&dialog, "cmdOK")->isEnabled();
            dialog.reject();
        });
        dialog.showModal();
        QVERIFY(okEnabled);
    }

    // Two marked notes in alphabetical order, each with its separator; the unmarked one is
    // left out.
    void theMarkedNotesInListOrder()
    {
        NoteList notes;
        notes.add(QStringLiteral("b"));
        notes.add(QStringLiteral("nicht"));
        notes.add(QStringLiteral("A"));
        FakeShell shell;
        FakeMessageBox boxes;
        MailCommand command(notes);
        runAnd(command, [](MailDialog* d) {
            QTest::keyClicks(child<QLineEdit>(d, "txtEmpfänger"),
                             QStringLiteral("tom@example.org"));
            QTest::keyClicks(child<QLineEdit>(d, "txtBetreff"), QStringLiteral("Tom & Jerry #1"));
            clickRow(child<QListWidget>(d, "lstNotizen"), 2); // "nicht"
            QTest::mouseClick(child<QPushButton>(d, "cmdOK"), Qt::LeftButton);
        });
        QVERIFY(boxes.shown.isEmpty());
        QCOMPARE(shell.opened.size(), 1);
        const QUrl url = shell.opened.first();
        QCOMPARE(url.scheme(), QStringLiteral("mailto"));
        QCOMPARE(url.path(), QStringLiteral("tom@example.org"));
        QCOMPARE(bodyOf(url), expectedBody({"A", "b"}));
        QCOMPARE(QUrlQuery(url).queryItemValue(QStringLiteral("Subject"), QUrl::FullyDecoded),
                 QStringLiteral("Tom & Jerry #1"));
        QVERIFY(!command.dialog());
    }

    void cancelPreparesNothing()
    {
        NoteList notes;
        notes.add(QStringLiteral("a"));
        FakeShell shell;
        MailCommand command(notes);
        runAnd(command, [](MailDialog* d) { d->close(); });
        QVERIFY(shell.opened.isEmpty());
    }

    void aNoteDeletedWhileTheDialogIsOpen()
    {
        NoteList notes;
        notes.add(QStringLiteral("a"));
        const QString gone = notes.add(QStringLiteral("b"));
        FakeShell shell;
        FakeMessageBox boxes;
        MailCommand command(notes);
        runAnd(command, [&](MailDialog* d) {
            notes.remove(gone);
            QTest::mouseClick(child<QPushButton>(d, "cmdOK"), Qt::LeftButton);
        });
        QVERIFY(shell.opened.isEmpty());
        QCOMPARE(boxes.shown.size(), 1);
        QCOMPARE(boxes.shown.at(0).title, QStringLiteral("Notiz existiert nicht"));
        QCOMPARE(boxes.shown.at(0).text,
                 QStringLiteral("Eine zum Versenden vorgesehene Notiz existiert nicht mehr.\r\n"
                                "Der Vorgang wird abgebrochen."));
        QCOMPARE(boxes.shown.at(0).icon, Platform::MsgIcon::Critical);
    }

    void noMailProgramIsTold()
    {
        NoteList notes;
        notes.add(QStringLiteral("a"));
        FakeShell shell;
        shell.result = false;
        FakeMessageBox boxes;
        MailCommand command(notes);
        QVERIFY(!command.sendNotes(QString(), QString(), {"1"}));
        QCOMPARE(shell.opened.size(), 1);
        QCOMPARE(boxes.shown.size(), 1);
        QCOMPARE(boxes.shown.at(0).title, QStringLiteral("Kein E-Mail-Programm"));
        QVERIFY(boxes.shown.at(0).text.contains(QStringLiteral("E-Mail-Programm")));
    }

    // A hundred notes still make one address, small enough for one argument of a program
    // started by the desktop (131072 bytes on Linux), that decodes to the whole body.
    void aLongBodyIsStillOneAddress()
    {
        NoteList notes;
        QStringList texts;
        for (int i = 0; i < 100; ++i) {
            const QString text = QStringLiteral("Notiz %1: Grüße an alle, Preis 5 €, siehe "
                                                "Liste\r\nzweite Zeile")
                                     .arg(i, 3, 10, QChar(u'0'));
            notes.add(text);
            texts.append(text);
        }
        FakeShell shell;
        FakeMessageBox boxes;
        MailCommand command(notes);
        runAnd(command, [](MailDialog* d) {
            QTest::mouseClick(child<QPushButton>(d, "cmdOK"), Qt::LeftButton);
        });
        QVERIFY(boxes.shown.isEmpty());
        QCOMPARE(shell.opened.size(), 1);
        const QUrl url = shell.opened.first();
        QVERIFY(url.isValid());
        QVERIFY(url.toEncoded().size() < 131072);
        QCOMPARE(bodyOf(url), expectedBody(texts));
    }

    void secondRunWhileOpenKeepsTheFirst()
    {
        NoteList notes;
        notes.add(QStringLiteral("a"));
        FakeShell shell;
        MailCommand command(notes);
        runAnd(command, [&](MailDialog* d) {
            command.run();
            QCOMPARE(command.dialog(), d);
            QCOMPARE(d->state(), DialogState::Waiting);
            QTest::mouseClick(child<QPushButton>(d, "cmdOK"), Qt::LeftButton);
        });
        QCOMPARE(shell.opened.size(), 1);
    }
};

TAVLIN_TEST_MAIN(tst_MailCommand)
#include "tst_mailcommand.moc"
