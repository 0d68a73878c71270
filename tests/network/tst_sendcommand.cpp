/*
 * Runs the send command from the recipient dialog to the last closed connection against faked
 * hosts, and checks the parts around it: splitting the recipient text, the progress texts and the
 * dialogs. SendCommand asks a FakeTransfers for a transfer and gets a FakeTransfer, which picks
 * its behaviour by the start of the host name and writes into the log its factory owns. Tests
 * steer a run through two hooks on the factory and through callbacks given to whenWaiting before
 * run() opens the dialog. Afterwards they compare the log and the recorded message boxes.
 */
#include "addressbook/addressbook.h"
#include "addressbook/addressbookdialog.h"
#include "network/recipients.h"
#include "network/senddialog.h"
#include "network/sendprogressdialog.h"
#include "selection/fakenotes.h"
#include "support/testenv.h"

#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <functional>

namespace {

// A transfer that behaves as the host name says, and writes what it was asked into a log:
//   "unknown..." and "refuses..." do not connect; "hang..." waits until the connect is
//   cancelled; "picky..." refuses the second note; every other host takes everything.
class FakeTransfer final : public RecipientTransfer {
public:
    // All three are kept as references into the factory. A hook that is set after the transfer was
    // made still takes effect, and the factory has to outlive the transfers it made.
    FakeTransfer(QStringList& log, std::function<void(int)>& beforeNote,
                 std::function<void()>& whileConnecting)
        : m_log(log), m_beforeNote(beforeNote), m_whileConnecting(whileConnecting)
    {
    }
    bool connectToRecipient(const QString& host) override
    {
        m_host = host;
        m_log.append(QStringLiteral("connect ") + host);
        // The hook runs before the wait below exists. A Cancel clicked straight from it would find
        // m_wait null and end nothing, so tests that cancel a connect post the click with a timer.
        if (m_whileConnecting) {
            m_whileConnecting();
        }
        if (host.startsWith(QLatin1String("hang"))) {
            QEventLoop wait;
            // The pointer to this local loop is cleared before the loop goes out of scope, so
            // cancelPendingConnect() cannot reach a dead one. The 15 s timer ends the wait if no
            // cancel comes, so that a missed cancel gives a wrong log instead of a test that
            // hangs.
            m_wait = &wait;
            QTimer::singleShot(15000, &wait, &QEventLoop::quit);
            wait.exec();
            m_wait = nullptr;
            return false;
        }
        m_connected = !host.startsWith(QLatin1String("unknown")) &&
                      !host.startsWith(QLatin1String("refuses"));
        return m_connected;
    }
    void send(const QList<NoteData>& notes) override
    {
        m_total = static_cast<int>(notes.size());
        QStringList texts;
        for (int i = 0; i < notes.size(); ++i) {
            // The hook comes before the abort check, so a Cancel clicked in it already stops the
            // note it was called for.
            if (m_beforeNote) {
                m_beforeNote(i);
            }
            if (m_aborted) {
                continue; // passed over without traffic
            }
            // A refused note still goes into the text log, because it was put to the host, but
            // m_sent stays behind: "picky" with three notes logs "A|b|c" and ends with m_sent at
            // 2.
            texts.append(notes.at(i).text);
            if (!(m_host.startsWith(QLatin1String("picky")) && i == 1)) {
                ++m_sent;
            }
        }
        // Written after the loop, so an abort in the middle of sending stands before the "send"
        // entry in the log.
        m_log.append(QStringLiteral("send ") + texts.join(u'|'));
    }
    void close() override
    {
        // "QUIT" marks an orderly end. After abort() the entry is a bare "close", which lets the
        // expected logs tell the two endings apart.
        m_log.append(m_aborted ? QStringLiteral("close") : QStringLiteral("close QUIT"));
        m_connected = false;
    }
    void abort() override
    {
        m_aborted = true;
        m_log.append(QStringLiteral("abort"));
    }
    void cancelPendingConnect() override
    {
        m_log.append(QStringLiteral("cancel connect"));
        // Null unless a "hang" host is waiting. In that case the connect returns false as soon as
        // the loop has ended.
        if (m_wait) {
            m_wait->quit();
        }
    }
    bool isConnected() const override { return m_connected; }
    QString remoteAddress() const override { return m_host; }
    QString remoteProgramVersion() const override
    {
        // Empty until a connect succeeded and again after close(), so the progress window has no
        // version to show while a host is still being tried.
        return m_connected ? QStringLiteral("1.0.0") : QString();
    }
    int notesToSend() const override { return m_total; }
    int notesSent() const override { return m_sent; }

private:
    QStringList& m_log;
    std::function<void(int)>& m_beforeNote;
    std::function<void()>& m_whileConnecting;
    QEventLoop* m_wait = nullptr;
    QString m_host;
    bool m_connected = false;
    bool m_aborted = false;
    int m_total = 0;
    int m_sent = 0;
};

class FakeTransfers final : public RecipientTransferFactory {
public:
    std::shared_ptr<RecipientTransfer> createTransfer() override
    {
        // Transfers get references to the factory's own members, so all recipients of a run write
        // into one log and their order can be compared.
        return std::make_shared<FakeTransfer>(log, beforeNote, whileConnecting);
    }
    QStringList log;
    std::function<void(int)> beforeNote;
    std::function<void()> whileConnecting;
};

} // namespace

class tst_SendCommand : public QObject {
    Q_OBJECT

private:
    NoteList m_notes;
    AddressBook m_book;
    FakeMessageBox* m_boxes = nullptr;

    QStringList boxTitles() const { return m_boxes->titles(); }

private Q_SLOTS:
    void init()
    {
        // The notes go in unsorted. The expected "A|b|c" then shows that the sending order comes
        // from the note list and not from the order of adding.
        m_notes.clear();
        m_notes.add(QStringLiteral("b"));
        m_notes.add(QStringLiteral("A"));
        m_notes.add(QStringLiteral("c"));
        m_book.setEntries({{QStringLiteral("Büro"), QStringLiteral("buero.lan"), {}},
                           {QStringLiteral("Labor"), QStringLiteral("10.0.0.3"), {}}});
        // Made anew before a test, so the titles and texts it compares are not mixed with boxes
        // left by the test before.
        m_boxes = new FakeMessageBox;
    }
    void cleanup()
    {
        delete m_boxes;
        m_boxes = nullptr;
    }

    void splitRecipients_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("comma and space") << "pc1,pc2 pc3" << QStringList{"pc1", "pc2", "pc3"};
        QTest::newRow("spaces around a comma") << "pc1 , pc2" << QStringList{"pc1", "pc2"};
        // This is the form the address book writes into the field, with ", " between hosts, so it
        // has to split back into the same hosts.
        QTest::newRow("as the address book writes it")
            << "10.0.0.3, buero.lan" << QStringList{"10.0.0.3", "buero.lan"};
        QTest::newRow("same host twice") << "pc1 pc1" << QStringList{"pc1", "pc1"};
        QTest::newRow("semicolon does not separate") << "pc1;pc2" << QStringList{"pc1;pc2"};
        QTest::newRow("tab does not separate") << "pc1\tpc2" << QStringList{"pc1\tpc2"};
        // Empty pieces between separators are dropped, so such a text names nobody.
        // okNeedsANoteAndARecipient checks the same case on the OK button.
        QTest::newRow("only separators") << " ,, , " << QStringList{};
        QTest::newRow("case kept") << "  PC1 " << QStringList{"PC1"};
    }
    void splitRecipients()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, names);
        // The leading "::" is needed: this slot has the same name as the function under test and
        // would hide it.
        QCOMPARE(::splitRecipients(text), names);
    }

    void progressTexts()
    {
        // The steps lie 480 apart: 150, then 150 + 480 = 630, then 630 + 480 = 1110. Outside 1 to
        // 3 there is no position, hence the optional.
        QCOMPARE(SendProgress::arrowTop(1), std::optional<int>(150));
        QCOMPARE(SendProgress::arrowTop(2), std::optional<int>(630));
        QCOMPARE(SendProgress::arrowTop(3), std::optional<int>(1110));
        QCOMPARE(SendProgress::arrowTop(0), std::nullopt);
        QVERIFY(!SendProgress::isStep(4) && !SendProgress::isStep(-1));
        QCOMPARE(SendProgress::connectionText("pc1", "1.0.0"), QStringLiteral("pc1, Vers. 1.0.0"));
        // Without a version the ", Vers." part is left out as well. That is the text shown while a
        // connect is still waiting.
        QCOMPARE(SendProgress::connectionText("pc1", ""), QStringLiteral("pc1"));
        QCOMPARE(SendProgress::progressText(2, 3), QStringLiteral("2 von 3"));
    }

    void arrowFollowsTheSteps()
    {
        SendProgressDialog progress;
        auto* arrow = child<QLabel>(&progress, "imgArrow");
        // isHidden() reads the label's own state. The dialog is not shown in this test, so
        // isVisible() would be false at every step.
        QVERIFY(arrow->isHidden());
        progress.setStep(3);
        QVERIFY(!arrow->isHidden());
        const int third = arrow->y();
        progress.setStep(1);
        QVERIFY(arrow->y() < third);
        progress.setStep(7); // changes nothing
        QCOMPARE(progress.step(), 1);
        // Step 0 is a valid value that takes the arrow away, unlike 7, which leaves the current
        // step standing.
        progress.setStep(0);
        QVERIFY(arrow->isHidden());
        QCOMPARE(child<QLabel>(&progress, "lblProgress")->text(), QStringLiteral("0 von 0"));
    }

    void okNeedsANoteAndARecipient()
    {
        SendDialog dialog(m_notes, m_book);
        auto* ok = child<QPushButton>(&dialog, "cmdOK");
        auto* field = child<QLineEdit>(&dialog, "txtEmpfänger");
        // The notes are ticked from the start, so at first the recipient is all that is missing.
        // The clicks below then take away one condition at a time.
        QVERIFY(!ok->isEnabled());
        field->setText(QStringLiteral("pc1"));
        QVERIFY(ok->isEnabled());
        child<QPushButton>(&dialog, "cmdKeine")->click();
        QVERIFY(!ok->isEnabled());
        child<QPushButton>(&dialog, "cmdAlle")->click();
        QVERIFY(ok->isEnabled());
        field->setText(QStringLiteral(" , "));
        QVERIFY(!ok->isEnabled());
    }

    void addressBookFillsTheRecipients_data()
    {
        QTest::addColumn<QStringList>("ticked");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("field");
        QTest::newRow("two entries")
            << QStringList{"Büro", "Labor"} << true << "buero.lan, 10.0.0.3";
        // OK replaces the content of the field instead of adding to it, so with nothing ticked
        // even the old "alt" goes.
        QTest::newRow("none ticked empties the field") << QStringList{} << true << "";
        QTest::newRow("cancel keeps the field") << QStringList{"Labor"} << false << "alt";
    }
    void addressBookFillsTheRecipients()
    {
        QFETCH(QStringList, ticked);
        QFETCH(bool, ok);
        QFETCH(QString, field);
        SendDialog dialog(m_notes, m_book);
        dialog.setRecipientText(QStringLiteral("alt"));
        // Set up before the click that opens the address book, because the field is compared right
        // after that click and the callback has to have closed the dialog by then.
        whenWaiting<AddressBookDialog>([&](AddressBookDialog* d) {
            auto* list = child<QTreeWidget>(d, "lvwEntries");
            for (int i = 0; i < list->topLevelItemCount(); ++i) {
                // Column 1 holds the entry's name, which the data rows use, and column 0 the check
                // box. The field then receives the host and not the name.
                if (ticked.contains(list->topLevelItem(i)->text(1))) {
                    list->topLevelItem(i)->setCheckState(0, Qt::Checked);
                }
            }
            child<QPushButton>(d, ok ? "cmdOK" : "cmdAbbrechen")->click();
        });
        child<QPushButton>(&dialog, "cmdAdressbuch")->click();
        QCOMPARE(dialog.recipientText(), field);
    }

    // The send command over a transfer that fakes the hosts; "cancelAt" clicks Cancel before
    // that note (0-based) of the first recipient, -2 while connecting.
    void send_data()
    {
        QTest::addColumn<QString>("recipients");
        QTest::addColumn<int>("cancelAt");
        QTest::addColumn<QStringList>("log");
        QTest::addColumn<QStringList>("boxes");
        const QString noConnection = QStringLiteral("Keine Verbindung zum Ziel-Computer");
        QTest::newRow("two hosts, notes in list order")
            << "pc1, pc2" << -1 << QStringList{"connect pc1", "send A|b|c", "close QUIT",
                                               "connect pc2", "send A|b|c", "close QUIT"}
            << QStringList{};
        QTest::newRow("same host twice gets the notes twice")
            << "pc1 pc1" << -1 << QStringList{"connect pc1", "send A|b|c", "close QUIT",
                                              "connect pc1", "send A|b|c", "close QUIT"}
            << QStringList{};
        // A host that could not be reached gets a box but no "close" in the log, and the run goes
        // on with the next one.
        QTest::newRow("unknown host name, next host still served")
            << "unknown.lan,pc2" << -1
            << QStringList{"connect unknown.lan", "connect pc2", "send A|b|c", "close QUIT"}
            << QStringList{noConnection};
        QTest::newRow("host that refuses the connection")
            << "refuses pc2" << -1
            << QStringList{"connect refuses", "connect pc2", "send A|b|c", "close QUIT"}
            << QStringList{noConnection};
        QTest::newRow("a note refused by one is still sent to the next")
            << "picky pc2" << -1 << QStringList{"connect picky", "send A|b|c", "close QUIT",
                                                "connect pc2",   "send A|b|c", "close QUIT"}
            << QStringList{};
        // The click leads to cancelPendingConnect() and then abort(), so the close comes without
        // "QUIT". The second host is not tried, and no box reports a connection the user gave up.
        QTest::newRow("cancel during the connect")
            << "hang pc2" << -2 << QStringList{"connect hang", "cancel connect", "abort", "close"}
            << QStringList{};
        // The hook for note 2 clicks Cancel, which logs "abort". The third note is then passed
        // over, "send A|b" follows when the loop ends, and pc2 is not connected.
        QTest::newRow("cancel during the third note")
            << "pc1 pc2" << 2 << QStringList{"connect pc1", "abort", "send A|b", "close"}
            << QStringList{};
    }
    void send()
    {
        QFETCH(QString, recipients);
        QFETCH(int, cancelAt);
        QFETCH(QStringList, log);
        QFETCH(QStringList, boxes);
        FakeTransfers transfers;
        SendCommand command(m_notes, m_book, transfers);
        bool firstRecipient = true;
        transfers.beforeNote = [&](int note) {
            if (firstRecipient && note == cancelAt) {
                child<QPushButton>(command.progressDialog(), "cmdCancel")->click();
            }
        };
        transfers.whileConnecting = [&] {
            if (cancelAt == -2) {
                // The delay moves the click into the wait loop of the "hang" host, where m_wait is
                // set. The dialog is the timer's context, so the click is dropped if the dialog
                // goes first.
                QTimer::singleShot(10, command.progressDialog(), [&] {
                    child<QPushButton>(command.progressDialog(), "cmdCancel")->click();
                });
            }
        };
        // Has to be set before run(), which opens the dialog and returns when the sending is over.
        whenWaiting<SendDialog>([&](SendDialog* d) {
            child<QLineEdit>(d, "txtEmpfänger")->setText(recipients);
            child<QPushButton>(d, "cmdOK")->click();
        });
        command.run();
        firstRecipient = false;
        QCOMPARE(transfers.log, log);
        QCOMPARE(boxTitles(), boxes);
        QVERIFY(!command.isRunning());
        // Polled, because the progress window may need the event loop once more after run() before
        // it is gone.
        QTRY_VERIFY(!command.progressDialog());
    }

    // "n von m": nothing to count while connecting, then one more after every note.
    void progressCounts()
    {
        FakeTransfers transfers;
        SendCommand command(m_notes, m_book, transfers);
        QStringList seen;
        auto look = [&] {
            SendProgressDialog* progress = command.progressDialog();
            // Refreshed by hand so that the label is current at this moment, whatever the window's
            // own timer has done.
            progress->updateStatus();
            seen.append(child<QLabel>(progress, "lblProgress")->text());
        };
        transfers.whileConnecting = look;
        transfers.beforeNote = [&](int) { look(); };
        whenWaiting<SendDialog>([&](SendDialog* d) {
            child<QLineEdit>(d, "txtEmpfänger")->setText(QStringLiteral("pc1"));
            child<QPushButton>(d, "cmdOK")->click();
        });
        command.run();
        // The first entry comes from the connect, when m_total is still 0. The others are read
        // before notes 0, 1 and 2, so the last look sees two notes sent and "3 von 3" does not
        // appear.
        QCOMPARE(seen, (QStringList{"0 von 0", "0 von 3", "1 von 3", "2 von 3"}));
        QCOMPARE(transfers.log, (QStringList{"connect pc1", "send A|b|c", "close QUIT"}));
    }

    // The 200 ms timer shows the connection while a connect waits; the window's close box
    // cancels like the button.
    void timerShowsTheConnectionAndCloseBoxCancels()
    {
        FakeTransfers transfers;
        SendCommand command(m_notes, m_book, transfers);
        QString shown;
        transfers.whileConnecting = [&] {
            // After 450 ms the 200 ms timer has had time to tick twice. The callback runs inside
            // the wait of the "hang" host and ends that wait by closing the window.
            QTimer::singleShot(450, command.progressDialog(), [&] {
                shown = child<QLabel>(command.progressDialog(), "lblProtocol")->text();
                command.progressDialog()->close();
            });
        };
        whenWaiting<SendDialog>([&](SendDialog* d) {
            child<QLineEdit>(d, "txtEmpfänger")->setText(QStringLiteral("hang1 pc2"));
            child<QPushButton>(d, "cmdOK")->click();
        });
        command.run();
        // The host is not connected yet, so its version is empty and the text is the host name
        // alone.
        QCOMPARE(shown, QStringLiteral("hang1"));
        QCOMPARE(transfers.log, (QStringList{"connect hang1", "cancel connect", "abort", "close"}));
        QCOMPARE(m_boxes->shown.size(), 0);
    }

    void nothingIsSent_data()
    {
        QTest::addColumn<bool>("deleteNote");
        QTest::addColumn<QStringList>("boxes");
        QTest::newRow("dialog cancelled") << false << QStringList{};
        QTest::newRow("a chosen note was deleted meanwhile")
            << true << QStringList{"Notiz existiert nicht"};
    }
    void nothingIsSent()
    {
        QFETCH(bool, deleteNote);
        QFETCH(QStringList, boxes);
        FakeTransfers transfers;
        SendCommand command(m_notes, m_book, transfers);
        whenWaiting<SendDialog>([&](SendDialog* d) {
            child<QLineEdit>(d, "txtEmpfänger")->setText(QStringLiteral("pc1"));
            if (deleteNote) {
                // Since all notes start ticked, the first one is among the chosen. It disappears
                // after the dialog was filled and before OK reads the choice.
                m_notes.remove(m_notes.noteEntries().first().key);
                child<QPushButton>(d, "cmdOK")->click();
            } else {
                child<QPushButton>(d, "cmdAbbrechen")->click();
            }
        });
        command.run();
        // Not even a "connect" is logged: the missing note is found before the first host is
        // tried.
        QCOMPARE(transfers.log, QStringList{});
        QCOMPARE(boxTitles(), boxes);
        if (deleteNote) {
            QCOMPARE(m_boxes->shown.first().text,
                     QStringLiteral("Eine zum Versenden vorgesehene Notiz existiert nicht "
                                    "mehr.\r\nDer Vorgang wird abgebrochen."));
        }
    }

    void secondRequestWhileRunningStartsNothing()
    {
        FakeTransfers transfers;
        SendCommand command(m_notes, m_book, transfers);
        SendDialog* first = nullptr;
        whenWaiting<SendDialog>([&](SendDialog* d) {
            first = d;
            // Called from inside the first run's dialog. The inner call has to leave that dialog
            // in place, which the next line checks.
            command.run(); // returns at once
            QCOMPARE(command.dialog(), d);
            child<QPushButton>(d, "cmdAbbrechen")->click();
        });
        command.run();
        // Shows that the callback ran at all. Without this the test would pass even if no dialog
        // had opened.
        QVERIFY(first);
        QVERIFY(!command.isRunning());
    }
};

TAVLIN_TEST_MAIN(tst_SendCommand)
#include "tst_sendcommand.moc"
