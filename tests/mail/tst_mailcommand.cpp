/*
 * Checks how marked notes become a mailto address and what the user is told when that cannot be
 * done. Some tests build the dialog directly from a NoteList and look at its widgets; the others
 * go through MailCommand, either by runAnd with a callback that works the open dialog, or by
 * calling sendNotes without one. Addresses for the desktop's opener are collected in FakeShell and
 * messages in FakeMessageBox, so a test reads the outcome from those two. The two helpers at the
 * top take the body out of such an address and build the body it should equal.
 */
#include "mail/mailcommand.h"
#include "mail/maildialog.h"
#include "mail/mailmessage.h"
#include "platform/dialogprotocol.h"
#include "platform/programsettings.h"
#include "selection/fakenotes.h"
#include "support/testenv.h"

#include <QApplication>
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
    // The key is matched as written, with its capital B. FullyDecoded turns all percent codes back
    // into characters, so the result can be compared with plain text, line breaks included.
    return QUrlQuery(url).queryItemValue(QStringLiteral("Body"), QUrl::FullyDecoded);
}

// The body in full, so that a missing separator or line break shows up in the comparison. For
// {"A", "b"} the lines after three empty ones are "--", "A", "--", "b", "--", "--", then the
// footer and a last "--".
QString expectedBody(const QStringList& texts)
{
    QString body = QStringLiteral("\r\n\r\n\r\n--\r\n");
    for (const QString& t : texts) {
        body += t + QStringLiteral("\r\n--\r\n");
    }
    // The footer brings its own opening separator, so two "--" lines follow each other after the
    // last note. The address comes from ProgramSettings and is not repeated here.
    return body + QStringLiteral("--\r\nNotizen aus Tavlin 1.6\r\n(") +
           ProgramSettings::homepageAddress() + QStringLiteral(")\r\n--\r\n");
}

} // namespace

// Each test makes its own note list. Where a FakeShell is used it is declared before the command,
// so it is destroyed after it and outlives whatever the command still does with it.
class tst_MailCommand : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void dialogAsDesigned()
    {
        FakeScreen screen(24, 15, 15);
        NoteList notes;
        // Added in reverse, so that "A" in row 0 below shows that the dialog sorts the notes and
        // does not keep the order in which they were added.
        notes.add(QStringLiteral("b"));
        notes.add(QStringLiteral("A"));
        MailDialog dialog(notes);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Per E-Mail versenden"));
        QCOMPARE(dialog.helpPage(), QStringLiteral("ch4_email.html"));
        // The mask keeps only the bits of FixedDialogFlags: all of them must be set, while further
        // window flags are ignored.
        QCOMPARE(dialog.windowFlags() & ProtocolDialog::FixedDialogFlags,
                 ProtocolDialog::FixedDialogFlags);
        auto* recipient = child<QLineEdit>(&dialog, "txtEmpfänger");
        auto* subject = child<QLineEdit>(&dialog, "txtBetreff");
        auto* recipientLabel = child<QLabel>(&dialog, "Label1");
        auto* subjectLabel = child<QLabel>(&dialog, "Label2");
        QCOMPARE(recipientLabel->text(), QStringLiteral("&Empfängeradresse:"));
        QCOMPARE(recipientLabel->buddy(), recipient);
        QCOMPARE(subjectLabel->text(), QStringLiteral("Be&treff:"));
        QCOMPARE(subjectLabel->buddy(), subject);
        auto* list = child<QListWidget>(&dialog, "lstNotizen");
        QCOMPARE(list->item(0)->text(), QStringLiteral("A"));
        QCOMPARE(list->item(1)->text(), QStringLiteral("b"));
        // An empty recipient is allowed: OK only needs a marked note.
        bool okEnabled = false;
        // Must be queued before showModal, which returns only once the dialog is closed. The timer
        // fires in the dialog's event loop, reads the button while the dialog is up, and then ends
        // it with reject.
        QTimer::singleShot(0, &dialog, [&] {
            okEnabled = child<QPushButton>(&dialog, "cmdOK")->isEnabled();
            dialog.reject();
        });
        dialog.showModal();
        QVERIFY(okEnabled);
    }

    // The arrangement of the designed dialog, now made by layouts: each label above its field,
    // the frame below the subject with the list left of "Alle", "Keine", "Aktualisieren" (one
    // below the other), OK left of cancel at the bottom right; every caption whole, at the
    // usual and at a large font.
    void arrangementAndWholeCaptions_data()
    {
        // 0 stands for the application's font as it is; only a value above 0 is set as point size.
        QTest::addColumn<int>("pointSize");
        QTest::newRow("usual font") << 0;
        QTest::newRow("large font") << 20;
    }
    void arrangementAndWholeCaptions()
    {
        QFETCH(int, pointSize);
        // The font belongs to the whole application, so it is kept here and put back at the end;
        // the large one is set before the dialog is built, so that the layouts reckon with it from
        // the start.
        const QFont before = QApplication::font();
        if (pointSize > 0) {
            QFont large = before;
            large.setPointSize(pointSize);
            QApplication::setFont(large);
        }
        NoteList notes;
        notes.add(QStringLiteral("a"));
        MailDialog dialog(notes);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Widgets inside the frame have positions relative to their own parent, so all rectangles
        // are mapped to the dialog before they are compared.
        const auto at = [&](const char* name) {
            QWidget* w = child<QWidget>(&dialog, name);
            return QRect(w->mapTo(&dialog, QPoint(0, 0)), w->size());
        };
        // QRect::bottom() is top + height - 1: a label at 10 with height 20 ends at 29. A field at
        // 30 passes both kinds of check; one at 29, sharing a pixel row, passes only the "<=" used
        // between a label and its field.
        QVERIFY(at("Label1").bottom() <= at("txtEmpfänger").top());
        QVERIFY(at("txtEmpfänger").bottom() < at("Label2").top());
        QVERIFY(at("Label2").bottom() <= at("txtBetreff").top());
        QVERIFY(at("txtBetreff").bottom() < at("Frame1").top());
        QVERIFY(at("lstNotizen").right() < at("cmdAlle").left());
        QVERIFY(at("cmdAlle").bottom() < at("cmdKeine").top());
        QVERIFY(at("cmdKeine").bottom() < at("cmdRefresh").top());
        QVERIFY(at("Frame1").bottom() < at("cmdOK").top());
        QVERIFY(at("cmdOK").right() < at("cmdAbbrechen").left());
        QCOMPARE(at("cmdOK").top(), at("cmdAbbrechen").top());
        // The right edge must lie in the last quarter of the width: beyond 300 in a dialog 400
        // wide.
        QVERIFY(at("cmdAbbrechen").right() > dialog.width() * 3 / 4);
        // A label narrower or lower than its size hint would cut its text, so both directions are
        // checked. For the buttons the minimum hint is enough, and only the width is checked.
        for (const char* name : {"Label1", "Label2"}) {
            auto* label = child<QLabel>(&dialog, name);
            QVERIFY2(label->width() >= label->sizeHint().width(), name);
            QVERIFY2(label->height() >= label->sizeHint().height(), name);
        }
        for (const char* name : {"cmdAlle", "cmdKeine", "cmdRefresh", "cmdOK", "cmdAbbrechen"}) {
            auto* button = child<QPushButton>(&dialog, name);
            QVERIFY2(button->width() >= button->minimumSizeHint().width(), name);
        }
        // Tab order: recipient, subject, list.
        const auto nextByTab = [](QWidget* w) {
            // The focus chain also holds widgets that Tab passes over, such as labels, so these
            // are skipped. The dialog must still be shown here: in a hidden one no widget counts
            // as visible and the loop would not end.
            do {
                w = w->nextInFocusChain();
            } while (!(w->focusPolicy() & Qt::TabFocus) || !w->isVisible());
            return w;
        };
        QCOMPARE(nextByTab(child<QWidget>(&dialog, "txtEmpfänger")),
                 child<QWidget>(&dialog, "txtBetreff"));
        QCOMPARE(nextByTab(child<QWidget>(&dialog, "txtBetreff")),
                 child<QWidget>(&dialog, "lstNotizen"));
        dialog.hide();
        QApplication::setFont(before);
    }

    // The dialog says before sending that the marked notes will not fit, and OK waits until
    // they do.
    void theDialogSaysWhenTheNotesWillNotFit()
    {
        NoteList notes;
        // In UTF-8 each "ü" is two bytes, written as %C3%BC in an address: 22000 x 6 = 132000
        // characters, above the 131072 bytes one argument may have. The notes start out marked, so
        // the dialog is too long from the beginning.
        notes.add(QString(22000, QChar(u'ü')));
        notes.add(QStringLiteral("kurz"));
        MailDialog dialog(notes);
        auto* hint = child<QLabel>(&dialog, "lblZuLang");
        auto* ok = child<QPushButton>(&dialog, "cmdOK");
        auto* list = child<QListWidget>(&dialog, "lstNotizen");
        QVERIFY(!dialog.messageFits());
        // The dialog is never shown in this test, so isVisible would be false for every child;
        // isHidden tells whether the label itself has been hidden.
        QVERIFY(!hint->isHidden());
        QVERIFY(!ok->isEnabled());
        QVERIFY(hint->text().contains(QStringLiteral("zu lang")));
        // Finds the row of the long note without relying on how "ü" sorts against "k": with "kurz"
        // in row 0 it is row 1, otherwise row 0.
        const int umlauts = list->item(0)->text() == QStringLiteral("kurz") ? 1 : 0;
        clickRow(list, umlauts); // unmark the long note
        QVERIFY(dialog.messageFits());
        QVERIFY(hint->isHidden());
        QVERIFY(ok->isEnabled());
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
            // "&" would end the value and "#" would start a fragment if they went into the address
            // unencoded, so the subject compared below also checks the encoding.
            QTest::keyClicks(child<QLineEdit>(d, "txtBetreff"), QStringLiteral("Tom & Jerry #1"));
            // The list is sorted as "A", "b", "nicht", which puts the note to leave out in row 2.
            // The click takes away the mark it had from the start.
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
        // Once the run is over the command no longer gives out a dialog.
        QVERIFY(!command.dialog());
    }

    // The note is marked and could be sent, so an empty list of opened addresses can only come
    // from closing the window.
    void cancelPreparesNothing()
    {
        NoteList notes;
        notes.add(QStringLiteral("a"));
        FakeShell shell;
        MailCommand command(notes);
        runAnd(command, [](MailDialog* d) { d->close(); });
        QVERIFY(shell.opened.isEmpty());
    }

    // Note "a" still exists and is marked too, but one missing note stops the whole message:
    // nothing goes to the opener, not even the rest, and exactly one box is shown.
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

    // What the user is told for each answer of the desktop's opener: at once, or when the
    // opener ends (it finds out that there is no mail program only after it started).
    void whatTheOpenerSaysIsTold_data()
    {
        // Both answers are OpenResult values held as int, which leaves room for -1 in "later": no
        // second answer comes. "result" is what sendNotes returns, and an empty title means that
        // no box is expected.
        QTest::addColumn<int>("atOnce");
        QTest::addColumn<int>("later");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QString>("title");
        using R = Platform::OpenResult;
        QTest::newRow("opened") << int(R::Opened) << -1 << true << QString();
        QTest::newRow("no opener at all")
            << int(R::NoProgram) << -1 << false << QStringLiteral("Kein E-Mail-Programm");
        // sendNotes has already returned true when the second answer arrives, so here the failure
        // reaches the user only through the box.
        QTest::newRow("the opener finds no mail program")
            << int(R::Opened) << int(R::NoProgram) << true
            << QStringLiteral("Kein E-Mail-Programm");
        QTest::newRow("the opener fails") << int(R::Opened) << int(R::Failed) << true
                                          << QStringLiteral("Fehler beim Übergeben der Nachricht");
        QTest::newRow("refused as too long")
            << int(R::TooLong) << -1 << false << QStringLiteral("Nachricht zu lang");
    }
    void whatTheOpenerSaysIsTold()
    {
        QFETCH(int, atOnce);
        QFETCH(int, later);
        QFETCH(bool, result);
        QFETCH(QString, title);
        NoteList notes;
        notes.add(QStringLiteral("a"));
        FakeShell shell;
        shell.result = Platform::OpenResult(atOnce);
        if (later >= 0) {
            shell.laterResult = Platform::OpenResult(later);
        }
        FakeMessageBox boxes;
        MailCommand command(notes);
        QCOMPARE(command.sendNotes(QString(), QString(), {"1"}), result);
        // The shell notes the request even when it answers with a refusal, so one entry is
        // expected in every row.
        QCOMPARE(shell.opened.size(), 1);
        if (later >= 0) {
            // A later answer must not be told before the event loop has run: no box yet right
            // after the call, then one while QTRY_COMPARE waits.
            QVERIFY(boxes.shown.isEmpty());
            QTRY_COMPARE(boxes.shown.size(), 1);
        }
        // Gives a surplus box time to appear, so that the comparison also catches a second
        // message, or one after a plain success.
        QTest::qWait(10);
        QCOMPARE(boxes.titles(), title.isEmpty() ? QStringList() : QStringList{title});
        if (!title.isEmpty()) {
            QCOMPARE(boxes.shown.first().icon, Platform::MsgIcon::Warning);
        }
    }

    // One note of 22,000 umlauts: as UTF-8 codes one byte more than a program can be given.
    // It is told as too long, and nothing is handed to the opener.
    void aMessageTooLongForTheOpenerIsToldAsSuch()
    {
        NoteList notes;
        notes.add(QString(22000, QChar(u'ü')));
        FakeShell shell;
        FakeMessageBox boxes;
        MailCommand command(notes);
        // The shell would have accepted the address, as no other result is set. The empty list
        // below shows that the command itself stops, unlike the row "refused as too long", where
        // the shell is asked and says no.
        QVERIFY(!command.sendNotes(QString(), QString(), {"1"}));
        QVERIFY(shell.opened.isEmpty());
        QCOMPARE(boxes.titles(), QStringList{"Nachricht zu lang"});
        QCOMPARE(boxes.shown.first().text,
                 QStringLiteral("Die gewählten Notizen sind zu lang, um sie als eine Nachricht "
                                "an das E-Mail-Programm zu übergeben.\r\nWählen Sie bitte "
                                "weniger oder kürzere Notizen."));
    }

    // A hundred notes still make one address, small enough for one argument of a program
    // started by the desktop (131072 bytes on Linux), that decodes to the whole body.
    void aLongBodyIsStillOneAddress()
    {
        NoteList notes;
        QStringList texts;
        for (int i = 0; i < 100; ++i) {
            // The number is padded to three digits, 7 becoming "007", so that the sorted list in
            // the dialog has the same order as texts, which the expected body is built from.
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
        // The encoded form is measured because that is what gets handed over: "ü" takes 6
        // characters there and "€", with three bytes in UTF-8, takes 9.
        QVERIFY(url.toEncoded().size() < 131072);
        QCOMPARE(bodyOf(url), expectedBody(texts));
    }

    // The second run starts from inside the first one's dialog. It must return without replacing
    // that dialog or ending its wait, and the click on OK afterwards must lead to a single
    // address, not one for each run.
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

// The tests create real widgets and send them key presses and clicks, so the main made here has to
// provide a QApplication.
TAVLIN_TEST_MAIN(tst_MailCommand)
#include "tst_mailcommand.moc"
