/*
 * Runs the send command, its two windows and the recipient parser against fake hosts and a fake
 * message box, so no network or user is needed. A test queues an action with whenWaiting, then
 * calls run(), which blocks in the send dialog until that action confirms or cancels it. Sending
 * goes on after run() has returned, one event loop step at a time, so tests that send wait for
 * isRunning() to turn false. The fake transfers write what they were asked into one log shared
 * through their factory, and the tests compare that log, the recorded boxes and the windows'
 * contents with what is expected.
 */
#include "addressbook/addressbook.h"
#include "addressbook/addressbookdialog.h"
#include "network/recipients.h"
#include "network/sendcommand.h"
#include "network/senddialog.h"
#include "network/sendprogressdialog.h"
#include "selection/fakenotes.h"
#include "support/testenv.h"
#include "support/textroom.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTimer>
#include <QTreeWidget>
#include <functional>

namespace {

// Declared ahead because the transfer keeps a reference to its factory while the factory creates
// transfers. The member functions that use the factory's fields are therefore defined below both
// classes.
class FakeTransfers;

// A transfer that behaves as the host name says, reports as the program's transfer does (each
// step once control is back in the event loop), and writes what it was asked into a log:
//   "unknown..." and "refuses..." do not connect; "hang..." never gets an answer; "picky..."
//   refuses the second note; "reports..." has one note it cannot send and loses the connection
//   after the notes; "old..." reads only Windows-1252 and, when asked to, waits for the user's
//   word on lost characters; every other host takes everything.
class FakeTransfer final : public RecipientTransfer {
public:
    // The factory is held by reference and must outlive the transfer. The tests declare it before
    // the command, so it is destroyed after it.
    explicit FakeTransfer(FakeTransfers& owner) : m_owner(owner) {}
    void start(const QString& host, const QList<NoteData>& notes) override;
    void abort() override;
    QString remoteAddress() const override { return m_host; }
    // Empty until the connection stands and again after it closes. While a connect is still
    // waiting, a window can therefore show nothing but the host name.
    QString remoteProgramVersion() const override
    {
        return m_connected ? QStringLiteral("1.0.0") : QString();
    }
    // Zero until the host has answered, not the size of the list passed to start(). That is why
    // the progress window reads "0 von 0" while connecting.
    int notesToSend() const override { return m_total; }
    int notesSent() const override { return m_sent; }
    void continueDespiteLoss(bool goOn) override;

private:
    void nextNote();
    // Queues a step with a zero timer, so it runs only when control is back in the event loop.
    // With this as the timer's context, a step dies with a deleted transfer, and the abort flag is
    // read when the step fires, so an abort also stops steps that were queued before it.
    void later(std::function<void()> step)
    {
        QTimer::singleShot(0, this, [this, step = std::move(step)] {
            if (!m_aborted) {
                step();
            }
        });
    }

    FakeTransfers& m_owner;
    QString m_host;
    QList<NoteData> m_notes;
    QStringList m_texts;
    bool m_connected = false;
    bool m_aborted = false;
    int m_total = 0;
    int m_sent = 0;
    // Index of the next note, from 0 to m_notes.size(), where the full size means nothing is left
    // to send. start() does not reset it, nor m_texts or m_sent, so one object serves one
    // recipient only.
    qsizetype m_index = 0;
    bool m_waitingForAnswer = false;
};

class FakeTransfers final : public RecipientTransferFactory {
public:
    // Hands out a new transfer without a parent and keeps no pointer to it, so ownership passes to
    // the caller. The log and the hooks are shared by the transfers of one factory, which gives a
    // single ordered record across recipients.
    RecipientTransfer* createTransfer() override
    {
        ++created;
        return new FakeTransfer(*this);
    }
    QStringList log;
    // Equals 1 while the first recipient is being served, which send() uses to cancel only there.
    int created = 0;
    // Called before each note (0-based), and while connecting.
    std::function<void(int)> beforeNote;
    std::function<void()> whileConnecting;
    // How many boxes had been shown right after each report.
    QList<int> boxesRightAfterReport;
    // The default of -1 can never be a real count, so a test that forgets to set this cannot
    // mistake it for "no box shown yet".
    std::function<int()> boxCount = [] { return -1; };
};

// Logs the connect, reports step 1 and calls the hook before it returns; everything after that is
// queued. A caller therefore gets control back before any result arrives, even for a host that
// fails.
void FakeTransfer::start(const QString& host, const QList<NoteData>& notes)
{
    m_host = host;
    m_notes = notes;
    m_owner.log.append(QStringLiteral("connect ") + host);
    // Reported before the hook runs, so a hook that looks at the progress window already finds
    // step 1 there.
    Q_EMIT stepChanged(1);
    if (m_owner.whileConnecting) {
        m_owner.whileConnecting();
    }
    // With no step queued, nothing will ever finish this transfer by itself. Only abort() ends the
    // wait.
    if (host.startsWith(QLatin1String("hang"))) {
        return; // waits until aborted
    }
    later([this] {
        // Leaves before m_connected is set and without a closing entry, so the log of such a host
        // is just its "connect" line.
        if (m_host.startsWith(QLatin1String("unknown")) ||
            m_host.startsWith(QLatin1String("refuses"))) {
            Q_EMIT finished(Result::NotConnected);
            return;
        }
        m_connected = true;
        // Set before the signals below, so a receiver that asks notesToSend() from inside its slot
        // already gets the full number.
        m_total = static_cast<int>(m_notes.size());
        Q_EMIT stepChanged(2);
        Q_EMIT progress(0, m_total);
        if (m_host.startsWith(QLatin1String("reports"))) {
            Q_EMIT notesUnsendable(
                QStringLiteral("Die Notiz \"A...\" kann nicht versendet werden"));
            // Taken directly after the signal returns. A box opened inside the signal would
            // already be counted here, so the number shows whether the receiver waited for the
            // event loop.
            m_owner.boxesRightAfterReport.append(m_owner.boxCount());
        }
        // The flag is set before the signal because the answer may come back from inside it, and
        // continueDespiteLoss() ignores answers nobody waits for. Returning without nextNote()
        // holds the notes back until that answer arrives.
        if (m_host.startsWith(QLatin1String("old")) && asksBeforeCharacterLoss()) {
            m_waitingForAnswer = true;
            Q_EMIT characterLossAhead(QStringLiteral("Zeichen gehen verloren"),
                                      QStringLiteral("\"A...\" (✓)"));
            m_owner.boxesRightAfterReport.append(m_owner.boxCount());
            return;
        }
        nextNote();
    });
}

// Handles one note per turn of the event loop and then queues itself for the next, so clicks and
// timers get in between two notes. The turn after the last note does the closing.
void FakeTransfer::nextNote()
{
    later([this] {
        // Also reached at once when the answer was "Nein", because the index then already stands
        // at the end. No texts have been collected in that case and the log gets "send " with
        // nothing behind it.
        if (m_index == m_notes.size()) {
            m_owner.log.append(QStringLiteral("send ") + m_texts.join(u'|'));
            Q_EMIT stepChanged(3);
            // The lost connection is only reported; the transfer still ends as Completed, so this
            // host produces an error box and yet a normal end.
            if (m_host.startsWith(QLatin1String("reports"))) {
                Q_EMIT networkError(QStringLiteral("Verbindung verloren"));
                m_owner.boxesRightAfterReport.append(m_owner.boxCount());
            }
            // Logged before finished is emitted, because the receiver may start the next recipient
            // from that signal and its "connect" must come after this line. Nothing of the
            // transfer is used after the signal.
            m_owner.log.append(QStringLiteral("close QUIT"));
            m_connected = false;
            Q_EMIT finished(Result::Completed);
            return;
        }
        if (m_owner.beforeNote) {
            m_owner.beforeNote(static_cast<int>(m_index));
        }
        // The hook may have clicked Cancel and so called abort() during this very step, which the
        // check in later() came too early to see. Without this second check the note would still
        // be added and a further step queued.
        if (m_aborted) {
            return;
        }
        m_texts.append(m_notes.at(m_index).text);
        // The refused text has already been added to m_texts, so the log lists it as asked for,
        // while m_sent stays behind. With three notes the reports run 1 of 3, 1 of 3, 2 of 3, and
        // the log still says "send A|b|c".
        if (m_host.startsWith(QLatin1String("picky")) && m_index == 1) {
            Q_EMIT noteFailed(QStringLiteral("Fehler beim Versenden der Notiz"),
                              QStringLiteral("Beim Versenden der Notiz \"") +
                                  m_notes.at(m_index).text +
                                  QStringLiteral("...\" ist ein Fehler aufgetreten."));
            m_owner.boxesRightAfterReport.append(m_owner.boxCount());
        } else {
            ++m_sent;
        }
        ++m_index;
        Q_EMIT progress(m_sent, m_total);
        nextNote();
    });
}

// Accepts one answer per question: the flag is cleared first, so a second call does nothing.
// Either answer goes on through nextNote(), which means a "Nein" also ends with the regular "close
// QUIT" and finished, only without notes.
void FakeTransfer::continueDespiteLoss(bool goOn)
{
    if (!m_waitingForAnswer) {
        return;
    }
    m_waitingForAnswer = false;
    m_owner.log.append(goOn ? QStringLiteral("answer Ja") : QStringLiteral("answer Nein"));
    if (!goOn) {
        m_index = m_notes.size(); // none of them
    }
    nextNote();
}

// Emits no signal, so whoever aborts has to end its own work without waiting for finished. The
// texts taken so far are logged only if a connection stood: a hanging host gives "abort", "close",
// while a cancel before the third note gives "abort", "send A|b", "close".
void FakeTransfer::abort()
{
    m_aborted = true;
    m_owner.log.append(QStringLiteral("abort"));
    if (m_connected) {
        m_owner.log.append(QStringLiteral("send ") + m_texts.join(u'|'));
    }
    m_owner.log.append(QStringLiteral("close")); // without "QUIT"
    m_connected = false;
}

// A transfer that only shows the figures it is given.
class FiguresTransfer final : public RecipientTransfer {
public:
    // Does nothing and sends no signals. A test changes the public figures below and must then
    // call updateStatus() on the window to have them shown.
    void start(const QString&, const QList<NoteData>&) override {}
    void abort() override {}
    QString remoteAddress() const override { return address; }
    QString remoteProgramVersion() const override { return version; }
    int notesToSend() const override { return total; }
    int notesSent() const override { return sent; }
    QString address = QStringLiteral("pc1");
    QString version;
    int total = 0;
    int sent = 0;
};

} // namespace

// Qt Test runs each private slot as a test, once per row where a matching _data slot exists, with
// init() before and cleanup() after each run. Notes, address book and recorded boxes therefore
// start fresh for every row.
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
        // Added in the order b, A, c, while the logs expect "A|b|c". A test would fail if the
        // notes went out in the order they were added.
        m_notes.clear();
        m_notes.add(QStringLiteral("b"));
        m_notes.add(QStringLiteral("A"));
        m_notes.add(QStringLiteral("c"));
        m_book.setEntries({{QStringLiteral("Büro"), QStringLiteral("buero.lan"), {}},
                           {QStringLiteral("Labor"), QStringLiteral("10.0.0.3"), {}}});
        // No command or dialog is handed this object; the tests only read what it recorded or load
        // its next answers.
        m_boxes = new FakeMessageBox;
    }
    void cleanup()
    {
        delete m_boxes;
        m_boxes = nullptr;
    }

    // Comma and space both separate, and a run of them counts as one, so " ,, , " gives an empty
    // list. Other characters stay part of the name, and repeated names are kept because the same
    // host may be served twice.
    void splitRecipients_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("comma and space") << "pc1,pc2 pc3" << QStringList{"pc1", "pc2", "pc3"};
        QTest::newRow("spaces around a comma") << "pc1 , pc2" << QStringList{"pc1", "pc2"};
        QTest::newRow("as the address book writes it")
            << "10.0.0.3, buero.lan" << QStringList{"10.0.0.3", "buero.lan"};
        QTest::newRow("same host twice") << "pc1 pc1" << QStringList{"pc1", "pc1"};
        QTest::newRow("semicolon does not separate") << "pc1;pc2" << QStringList{"pc1;pc2"};
        QTest::newRow("tab does not separate") << "pc1\tpc2" << QStringList{"pc1\tpc2"};
        QTest::newRow("only separators") << " ,, , " << QStringList{};
        QTest::newRow("case kept") << "  PC1 " << QStringList{"PC1"};
    }
    void splitRecipients()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, names);
        // The leading :: is needed because this slot has the same name as the function under test
        // and would hide it.
        QCOMPARE(::splitRecipients(text), names);
    }

    void progressTexts()
    {
        // Steps run from 0 to 3, where 0 stands for no step and hides the arrow, as
        // arrowFollowsTheSteps() shows.
        QVERIFY(SendProgress::isStep(0) && SendProgress::isStep(3));
        QVERIFY(!SendProgress::isStep(4) && !SendProgress::isStep(-1));
        QCOMPARE(SendProgress::connectionText("pc1", "1.0.0"), QStringLiteral("pc1, Vers. 1.0.0"));
        // Without a version the separator goes too, leaving the bare host name.
        QCOMPARE(SendProgress::connectionText("pc1", ""), QStringLiteral("pc1"));
        QCOMPARE(SendProgress::progressText(2, 3), QStringLiteral("2 von 3"));
    }

    // The arrow stands left of the current step's label, level with it.
    void arrowFollowsTheSteps()
    {
        SendProgressDialog progress;
        auto* arrow = child<QLabel>(&progress, "imgArrow");
        // Asks isHidden() because isVisible() is false for any child of a window that has not been
        // shown, whether or not the arrow itself was hidden.
        QVERIFY(arrow->isHidden());
        progress.show();
        QVERIFY(QTest::qWaitForWindowExposed(&progress));
        const char* labels[] = {"Label1", "Label3", "Label5"};
        // Goes to the last step first, so the arrow has to move up as well as down. The loop must
        // end on 2, since the check after setStep(7) expects that step to have stayed.
        for (int step : {3, 1, 2}) {
            progress.setStep(step);
            // Lets pending layout work finish, as the positions are read straight afterwards.
            QCoreApplication::processEvents();
            QVERIFY(arrow->isVisible());
            const QRect label = child<QLabel>(&progress, labels[step - 1])->geometry();
            QVERIFY2(label.top() <= arrow->geometry().center().y() &&
                         arrow->geometry().center().y() <= label.bottom(),
                     labels[step - 1]);
            QVERIFY(arrow->geometry().right() < label.left());
        }
        progress.setStep(7); // changes nothing
        QCOMPARE(progress.step(), 2);
        progress.setStep(0);
        QVERIFY(arrow->isHidden());
        QCOMPARE(child<QLabel>(&progress, "lblProgress")->text(), QStringLiteral("0 von 0"));
    }

    // Top to bottom: the three steps, the connection details below the first and the bar below
    // the second, both indented, "n von m" right of the second, the button at the bottom; every
    // text whole at the desktop's font and at a large one, with long figures too.
    void progressWindowFitsItsTexts_data() { desktopFontRows(); }
    void progressWindowFitsItsTexts()
    {
        QFETCH(bool, large);
        // Created before the window so that the font is in place when its widgets are built, and
        // kept until the end of the test.
        const DesktopFont desktop(large);
        FiguresTransfer transfer;
        SendProgressDialog progress;
        progress.setTransfer(&transfer);
        progress.setStep(2);
        progress.show();
        QVERIFY(QTest::qWaitForWindowExposed(&progress));
        auto at = [&](const char* name) { return progress.findChild<QWidget*>(name)->geometry(); };
        QVERIFY(at("Label1").bottom() < at("lblProtocol").top());
        QVERIFY(at("lblProtocol").bottom() < at("Label3").top());
        QVERIFY(at("Label3").bottom() < at("prgNotes").top());
        QVERIFY(at("prgNotes").bottom() < at("Label5").top());
        QVERIFY(at("Label5").bottom() < at("cmdCancel").top());
        QVERIFY(at("lblProtocol").left() > at("Label1").left());
        QVERIFY(at("prgNotes").left() > at("Label3").left());
        QVERIFY(at("lblProgress").left() > at("Label3").right());
        // Asks only that the two vertical ranges overlap. Equal tops would be too strict for
        // widgets of different height on one line.
        QVERIFY(at("lblProgress").top() < at("Label3").bottom() &&
                at("Label3").top() < at("lblProgress").bottom());
        QCOMPARE(cutTexts(&progress), QStringList());

        transfer.address = QStringLiteral("arbeitsplatz-im-zweiten-stock.example.org");
        transfer.version = QStringLiteral("1.0.0");
        transfer.total = 12345;
        transfer.sent = 12344;
        // The figures were changed behind the window's back, so it has to be told to read them
        // again. The events are processed next because longer texts can change the layout.
        progress.updateStatus();
        QCOMPARE(child<QLabel>(&progress, "lblProgress")->text(),
                 QStringLiteral("12344 von 12345"));
        QCoreApplication::processEvents();
        QCOMPARE(cutTexts(&progress), QStringList());
        progress.resize(progress.minimumSize());
        QCoreApplication::processEvents();
        QCOMPARE(cutTexts(&progress), QStringList());
        // The hint combines the minimize and the maximize flag, so this fails if either of them is
        // set.
        QVERIFY(!(progress.windowFlags() & Qt::WindowMinMaxButtonsHint));
        // Taller, the steps keep their lines and the button its place at the bottom.
        const int stepsHeight = at("Label5").bottom() - at("Label1").top();
        progress.resize(progress.minimumSize() + QSize(0, 200));
        QCoreApplication::processEvents();
        QCOMPARE(at("Label5").bottom() - at("Label1").top(), stepsHeight);
        QVERIFY(progress.height() - at("cmdCancel").bottom() < at("cmdCancel").height());
    }

    // Over the area it is given (where the send dialog stood), centred, but whole on the
    // screen's free area; with no area in the middle of that free area.
    void progressWindowPlacement_data()
    {
        QTest::addColumn<QPoint>("areaOffset"); // from the free area's middle; none: no area
        QTest::addColumn<bool>("hasArea");
        QTest::newRow("in the middle") << QPoint(0, 0) << true;
        QTest::newRow("up left") << QPoint(-150, -100) << true;
        QTest::newRow("half off the right bottom edge") << QPoint(2000, 2000) << true;
        QTest::newRow("no area") << QPoint() << false;
    }
    void progressWindowPlacement()
    {
        QFETCH(QPoint, areaOffset);
        QFETCH(bool, hasArea);
        const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
        QRect area;
        // Without an area the rectangle stays null, and that is what placeOver() gets.
        if (hasArea) {
            area = QRect(0, 0, 420, 300);
            area.moveCenter(free.center() + areaOffset);
            // On most screens an offset of 2000 puts the area wholly outside. It is then pulled
            // back until about 200 by 150 of its 420 by 300 pixels lie on the free area, so it
            // sticks out and yet can be touched.
            if (!free.intersects(area)) {
                area.moveTopLeft(free.bottomRight() - QPoint(200, 150));
            }
        }
        SendProgressDialog progress;
        progress.placeOver(area);
        progress.show();
        QVERIFY(QTest::qWaitForWindowExposed(&progress));
        const QRect placed = progress.frameGeometry();
        QVERIFY(free.contains(placed));
        // The window is expected centred in the area only if the area lies wholly on the free part
        // of the screen. For an area that sticks out, the test asks no more than that the window
        // touches it.
        const QRect target = hasArea && free.contains(area) ? area : free;
        if (hasArea && !free.contains(area)) {
            QVERIFY(placed.intersects(area)); // as near as the screen lets it
        } else {
            QVERIFY(target.contains(placed));
            // Integer centres are rounded, so one pixel of difference is allowed for each axis.
            QVERIFY((placed.center() - target.center()).manhattanLength() <= 2);
        }
    }

    // The command opens its progress window where the dialog was confirmed.
    void progressWindowOpensOverTheDialog()
    {
        FakeTransfers transfers;
        SendCommand command(m_notes, m_book, transfers);
        QRect dialogArea;
        QRect progressArea;
        // The position has to be taken while the transfer runs, because the command no longer has
        // a progress window once it has ended.
        transfers.whileConnecting = [&] {
            progressArea = command.progressDialog()->frameGeometry();
        };
        whenWaiting<SendDialog>([&](SendDialog* d) {
            const QRect free = d->screen()->availableGeometry();
            d->move(free.topLeft() + QPoint(free.width() / 3, free.height() / 5));
            // The move has to take effect before the frame is recorded, and the record has to be
            // made before OK closes the dialog.
            QCoreApplication::processEvents();
            dialogArea = d->frameGeometry();
            child<QLineEdit>(d, "txtEmpfänger")->setText(QStringLiteral("pc1"));
            child<QPushButton>(d, "cmdOK")->click();
        });
        command.run();
        QTRY_VERIFY(!command.isRunning());
        QVERIFY(dialogArea.isValid());
        QVERIFY2(
            dialogArea.contains(progressArea),
            qPrintable(
                QStringLiteral("dialog %1,%2 %3x%4, progress %5,%6 %7x%8")
                    .arg(QString::number(dialogArea.x()), QString::number(dialogArea.y()),
                         QString::number(dialogArea.width()), QString::number(dialogArea.height()),
                         QString::number(progressArea.x()), QString::number(progressArea.y()),
                         QString::number(progressArea.width()),
                         QString::number(progressArea.height()))));
        QVERIFY((progressArea.center() - dialogArea.center()).manhattanLength() <= 2);
    }

    // The label above the recipient field, "A&dressbuch..." beside it, the frame below with the
    // list left of its three buttons, OK left of cancel at the bottom right; Tab goes from the
    // field to the button to the list; every text whole at the desktop's font and a large one.
    void sendDialogArrangement_data() { desktopFontRows(); }
    void sendDialogArrangement()
    {
        QFETCH(bool, large);
        const DesktopFont desktop(large);
        SendDialog dialog(m_notes, m_book);
        if (large) {
            dialog.setFont(QApplication::font()); // also when the font changes while it is open
        }
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Maps positions to the dialog itself, since geometry() is relative to the parent and the
        // list and its buttons belong to a frame. Plain geometries could not be compared across
        // that border.
        auto at = [&](const char* name) {
            const QWidget* w = dialog.findChild<QWidget*>(name);
            return QRect(w->mapTo(&dialog, QPoint(0, 0)), w->size());
        };
        QVERIFY(at("Label1").bottom() < at("txtEmpfänger").top());
        QVERIFY(at("txtEmpfänger").right() < at("cmdAdressbuch").left());
        QVERIFY(at("cmdAdressbuch").top() < at("txtEmpfänger").bottom() &&
                at("txtEmpfänger").top() < at("cmdAdressbuch").bottom());
        QVERIFY(at("cmdAdressbuch").bottom() < at("Frame1").top());
        QVERIFY(at("lstNotizen").right() < at("cmdAlle").left());
        QVERIFY(at("cmdAlle").bottom() < at("cmdKeine").top());
        QVERIFY(at("cmdKeine").bottom() < at("cmdRefresh").top());
        QVERIFY(at("Frame1").bottom() < at("cmdOK").top());
        QVERIFY(at("cmdOK").right() < at("cmdAbbrechen").left());
        QCOMPARE(at("cmdOK").top(), at("cmdAbbrechen").top());
        QVERIFY(at("cmdAbbrechen").right() >= at("Frame1").right());

        QStringList tabs;
        QWidget* w = child<QLineEdit>(&dialog, "txtEmpfänger");
        // The focus chain is a ring that also holds widgets Tab skips, so only those that accept
        // Tab focus are collected. The field comes first because the walk starts on it.
        while (tabs.size() < 3) {
            if (w->focusPolicy() & Qt::TabFocus) {
                tabs.append(w->objectName());
            }
            w = w->nextInFocusChain();
        }
        QCOMPARE(tabs, (QStringList{"txtEmpfänger", "cmdAdressbuch", "lstNotizen"}));

        QCOMPARE(cutTexts(&dialog), QStringList());
        dialog.resize(dialog.minimumSize());
        QCoreApplication::processEvents();
        QCOMPARE(cutTexts(&dialog), QStringList());
        QVERIFY(!(dialog.windowFlags() & Qt::WindowMinMaxButtonsHint));
        dialog.resize(dialog.minimumSize() + QSize(100, 100)); // and it may grow
        QCOMPARE(dialog.size(), dialog.minimumSize() + QSize(100, 100));
    }

    // The notes start out chosen, since filling in the recipient alone enables OK. Text made only
    // of separators names nobody and disables it again.
    void okNeedsANoteAndARecipient()
    {
        SendDialog dialog(m_notes, m_book);
        auto* ok = child<QPushButton>(&dialog, "cmdOK");
        auto* field = child<QLineEdit>(&dialog, "txtEmpfänger");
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
        QTest::newRow("none ticked empties the field") << QStringList{} << true << "";
        QTest::newRow("cancel keeps the field") << QStringList{"Labor"} << false << "alt";
    }
    void addressBookFillsTheRecipients()
    {
        QFETCH(QStringList, ticked);
        QFETCH(bool, ok);
        QFETCH(QString, field);
        SendDialog dialog(m_notes, m_book);
        // The old text shows that confirming replaces the field instead of adding to it, and that
        // cancelling leaves it alone.
        dialog.setRecipientText(QStringLiteral("alt"));
        // Has to be set up before the click below, because that click returns only when the
        // address book is closed again. The field can then be compared without waiting.
        whenWaiting<AddressBookDialog>([&](AddressBookDialog* d) {
            auto* list = child<QTreeWidget>(d, "lvwEntries");
            for (int i = 0; i < list->topLevelItemCount(); ++i) {
                // Column 1 holds the entry's name, while the check box sits in column 0. What ends
                // up in the field is the host: ticking "Büro" gives "buero.lan".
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
        // The value -1 matches neither a note index nor the -2 for connecting, so those rows run
        // without a cancel.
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
            << QStringList{"Fehler beim Versenden der Notiz"};
        // No "connect pc2" follows: a cancel ends the whole command, not just the recipient being
        // served.
        QTest::newRow("cancel during the connect")
            << "hang pc2" << -2 << QStringList{"connect hang", "abort", "close"} << QStringList{};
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
        QSignalSpy finished(&command, &SendCommand::finished);
        transfers.beforeNote = [&](int note) {
            if (transfers.created == 1 && note == cancelAt) {
                child<QPushButton>(command.progressDialog(), "cmdCancel")->click();
            }
        };
        transfers.whileConnecting = [&] {
            if (cancelAt == -2) {
                // Delayed so that the click comes after start() has returned and the host is
                // really hanging. The progress window is the timer's context, so the click is
                // dropped if the window has gone.
                QTimer::singleShot(10, command.progressDialog(), [&] {
                    child<QPushButton>(command.progressDialog(), "cmdCancel")->click();
                });
            }
        };
        whenWaiting<SendDialog>([&](SendDialog* d) {
            child<QLineEdit>(d, "txtEmpfänger")->setText(recipients);
            child<QPushButton>(d, "cmdOK")->click();
        });
        command.run();
        // Keeps the event loop turning until the command ends or the time limit fails the test.
        // Without it the queued transfer steps would never run.
        QTRY_VERIFY(!command.isRunning());
        QCOMPARE(finished.size(), 1);
        QCOMPARE(transfers.log, log);
        QCOMPARE(boxTitles(), boxes);
        QVERIFY(!command.progressDialog());
        // Gives any step or timer that is still pending the chance to run, so a late entry would
        // show up in the comparison below.
        QTest::qWait(50);
        QCOMPARE(transfers.log, log); // nothing more after the end
    }

    // What the transfer reports is shown with the texts, titles and icons the user knows, each
    // once control is back in the event loop: never inside the transfer's own signal.
    void reportsAreShownAfterTheSignal()
    {
        FakeTransfers transfers;
        transfers.boxCount = [this] { return static_cast<int>(m_boxes->shown.size()); };
        SendCommand command(m_notes, m_book, transfers);
        whenWaiting<SendDialog>([&](SendDialog* d) {
            child<QLineEdit>(d, "txtEmpfänger")->setText(QStringLiteral("reports picky"));
            child<QPushButton>(d, "cmdOK")->click();
        });
        command.run();
        QTRY_VERIFY(!command.isRunning());
        // The first host reports with no box open yet, then loses the connection after one box,
        // and the second host refuses "b" after two. A box shown inside its own signal would raise
        // the matching number by one.
        QCOMPARE(transfers.boxesRightAfterReport, (QList<int>{0, 1, 2}));
        QCOMPARE(boxTitles(), (QStringList{"Notiz kann nicht versendet werden", "Netzwerkfehler",
                                           "Fehler beim Versenden der Notiz"}));
        QCOMPARE(m_boxes->shown[0].icon, Platform::MsgIcon::Warning);
        QCOMPARE(m_boxes->shown[0].text,
                 QStringLiteral("Die Notiz \"A...\" kann nicht versendet werden"));
        QCOMPARE(m_boxes->shown[1].icon, Platform::MsgIcon::Critical);
        QCOMPARE(m_boxes->shown[1].text, QStringLiteral("Verbindung verloren"));
        QCOMPARE(m_boxes->shown[2].icon, Platform::MsgIcon::Critical);
        QCOMPARE(m_boxes->shown[2].text,
                 QStringLiteral("Beim Versenden der Notiz \"b...\" ist ein Fehler aufgetreten."));
        for (const FakeMessageBox::Shown& box : std::as_const(m_boxes->shown)) {
            QCOMPARE(box.buttons, Platform::MsgButtons::Ok);
        }
    }

    // A recipient that reads only Windows-1252: the command asks, once control is back in the
    // event loop, whether the notes may lose their characters there; the answer goes back to
    // that transfer. One "Ja" holds for the rest of the command, a "Nein" only for its
    // recipient.
    void characterLossIsAskedAbout_data()
    {
        QTest::addColumn<QList<bool>>("answers"); // true for Ja
        QTest::addColumn<int>("questions");
        QTest::addColumn<QStringList>("log");
        // The second old host is still answered "Ja" in the log although only one box appeared, so
        // the command itself gives the remembered answer. It still has to give one, or that
        // transfer would wait forever.
        QTest::newRow("Ja holds for the next one")
            << QList<bool>{true} << 1
            << QStringList{"connect old1", "answer Ja",  "send A|b|c", "close QUIT",
                           "connect pc",   "send A|b|c", "close QUIT", "connect old2",
                           "answer Ja",    "send A|b|c", "close QUIT"};
        QTest::newRow("Nein, then Ja")
            << QList<bool>{false, true} << 2
            << QStringList{"connect old1", "answer Nein", "send ",      "close QUIT",
                           "connect pc",   "send A|b|c",  "close QUIT", "connect old2",
                           "answer Ja",    "send A|b|c",  "close QUIT"};
    }
    void characterLossIsAskedAbout()
    {
        QFETCH(QList<bool>, answers);
        QFETCH(int, questions);
        QFETCH(QStringList, log);
        // Loaded in the order the questions will come, before run(), because the boxes are
        // answered without a user.
        for (const bool yes : answers) {
            m_boxes->setNextAnswer(yes ? Platform::MsgResult::Yes : Platform::MsgResult::No);
        }
        FakeTransfers transfers;
        transfers.boxCount = [this] { return static_cast<int>(m_boxes->shown.size()); };
        SendCommand command(m_notes, m_book, transfers);
        whenWaiting<SendDialog>([&](SendDialog* d) {
            child<QLineEdit>(d, "txtEmpfänger")->setText(QStringLiteral("old1 pc old2"));
            child<QPushButton>(d, "cmdOK")->click();
        });
        command.run();
        QTRY_VERIFY(!command.isRunning());
        QCOMPARE(transfers.log, log);
        // Only the first count is compared with zero, because the box for the first old host is
        // already included when the second one reports.
        QCOMPARE(transfers.boxesRightAfterReport.first(), 0); // never inside the signal
        QCOMPARE(m_boxes->shown.size(), questions);
        for (const FakeMessageBox::Shown& box : std::as_const(m_boxes->shown)) {
            QCOMPARE(box.title, QStringLiteral("Zeichen gehen verloren"));
            QCOMPARE(box.text, QStringLiteral("\"A...\" (✓)"));
            QCOMPARE(box.icon, Platform::MsgIcon::Question);
            QCOMPARE(box.buttons, Platform::MsgButtons::YesNo);
        }
    }

    void noConnectionIsTold()
    {
        FakeTransfers transfers;
        SendCommand command(m_notes, m_book, transfers);
        whenWaiting<SendDialog>([&](SendDialog* d) {
            child<QLineEdit>(d, "txtEmpfänger")->setText(QStringLiteral("refuses"));
            child<QPushButton>(d, "cmdOK")->click();
        });
        command.run();
        QTRY_VERIFY(!command.isRunning());
        QCOMPARE(m_boxes->shown.size(), 1);
        QCOMPARE(m_boxes->shown[0].text,
                 QStringLiteral("Es konnte keine Verbindung zum Ziel-Computer aufgebaut "
                                "werden.\r\nVersuchen Sie es später bitte erneut."));
        QCOMPARE(m_boxes->shown[0].icon, Platform::MsgIcon::Critical);
    }

    // "n von m": nothing to count while connecting, then one more after every note; the window
    // follows the transfer's reports by itself.
    void progressCounts()
    {
        FakeTransfers transfers;
        SendCommand command(m_notes, m_book, transfers);
        QStringList seen;
        QList<int> steps;
        // Reads the window at the moment of the hook. While connecting that is step 1 and "0 von
        // 0", then "0 von 3", "1 von 3" and "2 von 3" before the three notes. "3 von 3" is not
        // seen, as no hook runs after the last note.
        auto look = [&] {
            SendProgressDialog* progress = command.progressDialog();
            seen.append(child<QLabel>(progress, "lblProgress")->text());
            steps.append(progress->step());
        };
        transfers.whileConnecting = look;
        transfers.beforeNote = [&](int) { look(); };
        whenWaiting<SendDialog>([&](SendDialog* d) {
            child<QLineEdit>(d, "txtEmpfänger")->setText(QStringLiteral("pc1"));
            child<QPushButton>(d, "cmdOK")->click();
        });
        command.run();
        QTRY_VERIFY(!command.isRunning());
        QCOMPARE(seen, (QStringList{"0 von 0", "0 von 3", "1 von 3", "2 von 3"}));
        QCOMPARE(steps, (QList<int>{1, 2, 2, 2}));
        QCOMPARE(transfers.log, (QStringList{"connect pc1", "send A|b|c", "close QUIT"}));
    }

    // The window shows the connection while a connect waits; its close box cancels like the
    // button.
    void windowShowsTheConnectionAndCloseBoxCancels()
    {
        FakeTransfers transfers;
        SendCommand command(m_notes, m_book, transfers);
        QString shown;
        transfers.whileConnecting = [&] {
            // By the time this fires the hanging connect has been going for a while, and with no
            // version known the label holds just "hang1".
            QTimer::singleShot(50, command.progressDialog(), [&] {
                shown = child<QLabel>(command.progressDialog(), "lblProtocol")->text();
                command.progressDialog()->close();
            });
        };
        whenWaiting<SendDialog>([&](SendDialog* d) {
            child<QLineEdit>(d, "txtEmpfänger")->setText(QStringLiteral("hang1 pc2"));
            child<QPushButton>(d, "cmdOK")->click();
        });
        command.run();
        QTRY_VERIFY(!command.isRunning());
        QCOMPARE(shown, QStringLiteral("hang1"));
        QCOMPARE(transfers.log, (QStringList{"connect hang1", "abort", "close"}));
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
                // Deleted while the dialog is open, so OK confirms a choice that includes a note
                // no longer in the list. The command then gives up the whole send, the remaining
                // notes included.
                m_notes.remove(m_notes.noteEntries().first().key);
                child<QPushButton>(d, "cmdOK")->click();
            } else {
                child<QPushButton>(d, "cmdAbbrechen")->click();
            }
        });
        command.run();
        // Compared without waiting, because in both rows the command ends before run() returns and
        // no transfer is started.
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
            // Called from inside the first run(). If it opened a second dialog, that one would
            // wait here with nobody to answer it.
            command.run(); // returns at once
            QCOMPARE(command.dialog(), d);
            child<QPushButton>(d, "cmdAbbrechen")->click();
        });
        command.run();
        // A failed check inside the lambda leaves only the lambda, so this confirms that it was
        // reached at all. The pointer is only tested, since the dialog may be gone by now.
        QVERIFY(first);
        QVERIFY(!command.isRunning());
    }

    void secondRequestWhileSendingStartsNothing()
    {
        FakeTransfers transfers;
        SendCommand command(m_notes, m_book, transfers);
        int dialogs = 0;
        transfers.beforeNote = [&](int note) {
            if (note == 1) {
                // Called in the middle of a transfer step. The unchanged log and the single
                // created transfer at the end show that the running send was not disturbed.
                command.run(); // brings the progress window to the front, nothing else
                QVERIFY(!command.dialog());
            }
        };
        whenWaiting<SendDialog>([&](SendDialog* d) {
            ++dialogs;
            child<QLineEdit>(d, "txtEmpfänger")->setText(QStringLiteral("pc1"));
            child<QPushButton>(d, "cmdOK")->click();
        });
        command.run();
        QVERIFY(command.isRunning()); // the notes go out after run() has returned
        QTRY_VERIFY(!command.isRunning());
        QCOMPARE(dialogs, 1);
        QCOMPARE(transfers.created, 1);
        QCOMPARE(transfers.log, (QStringList{"connect pc1", "send A|b|c", "close QUIT"}));
    }
};

// The moc file has to be included at the end because the Q_OBJECT class is declared in this source
// file and not in a header.
TAVLIN_TEST_MAIN(tst_SendCommand)
#include "tst_sendcommand.moc"
