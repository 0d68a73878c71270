// Two computers: two instances of the real program, each in a network namespace of its own with
// its own address on a veth pair made by the test (port 5998 on both), on one real X server
// (the namespaces share /tmp/.X11-unix: only the network is separate). Driven as a user would
// with xdotool: the sender's user puts the receiver into the address book, chooses it in the
// send dialog and sends two of three notes (one with an emoji, which arrives whole); the receiver's
// user lets only computers of the address book send, which refuses the sender until it has an entry
// there.
//
// Without the privilege to make namespaces the same exchange runs on loopback with TAVLIN_PORT
// (the test says so); TAVLIN_TEST_LOOPBACK=1 asks for that on purpose.
//   scripts/with-xserver build/test/tests/tst_twoinstances_x11
#include "network/receivepolicy.h"
#include "support/programhome.h"
#include "support/protocolnotes.h"
#include "support/samplenote.h"
#include "support/storewithbook.h"
#include "support/testenv.h"
#include "support/xsession.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <csignal>

namespace {

using namespace XSession;

// The two computers' network: two namespaces joined by a veth pair, or loopback.
class TwoHosts {
public:
    static constexpr const char* Prefix = "tavlin-e2e-";

    ~TwoHosts() { tearDown(); }

    bool namespaces() const { return m_namespaces; }
    QString senderAddress() const { return m_namespaces ? QStringLiteral("10.231.0.1") : Local; }
    QString receiverAddress() const { return m_namespaces ? QStringLiteral("10.231.0.2") : Local; }
    QString senderNamespace() const { return m_namespaces ? name('s') : QString(); }
    QString receiverNamespace() const { return m_namespaces ? name('r') : QString(); }
    QString whyLoopback() const { return m_why; }

    void setUp()
    {
        removeStaleNamespaces();
        if (qEnvironmentVariableIntValue("TAVLIN_TEST_LOOPBACK") == 1) {
            m_why = QStringLiteral("TAVLIN_TEST_LOOPBACK=1");
            return;
        }
        const QString s = name('s');
        const QString r = name('r');
        const QList<QStringList> steps = {
            {QStringLiteral("netns"), QStringLiteral("add"), s},
            {QStringLiteral("netns"), QStringLiteral("add"), r},
            {QStringLiteral("link"), QStringLiteral("add"), QStringLiteral("tv0"),
             QStringLiteral("netns"), s, QStringLiteral("type"), QStringLiteral("veth"),
             QStringLiteral("peer"), QStringLiteral("name"), QStringLiteral("tv1"),
             QStringLiteral("netns"), r},
            {QStringLiteral("-n"), s, QStringLiteral("addr"), QStringLiteral("add"),
             QStringLiteral("10.231.0.1/24"), QStringLiteral("dev"), QStringLiteral("tv0")},
            {QStringLiteral("-n"), r, QStringLiteral("addr"), QStringLiteral("add"),
             QStringLiteral("10.231.0.2/24"), QStringLiteral("dev"), QStringLiteral("tv1")},
            {QStringLiteral("-n"), s, QStringLiteral("link"), QStringLiteral("set"),
             QStringLiteral("tv0"), QStringLiteral("up")},
            {QStringLiteral("-n"), r, QStringLiteral("link"), QStringLiteral("set"),
             QStringLiteral("tv1"), QStringLiteral("up")},
            {QStringLiteral("-n"), s, QStringLiteral("link"), QStringLiteral("set"),
             QStringLiteral("lo"), QStringLiteral("up")},
            {QStringLiteral("-n"), r, QStringLiteral("link"), QStringLiteral("set"),
             QStringLiteral("lo"), QStringLiteral("up")},
        };
        m_made = true;
        for (const QStringList& step : steps) {
            const ToolRun result = runTool(QStringLiteral("ip"), step);
            if (!result.ok()) {
                m_why = QStringLiteral("\"ip %1\" failed: %2")
                            .arg(step.join(u' '), result.output.isEmpty()
                                                      ? QStringLiteral("ip is missing")
                                                      : result.output);
                tearDown();
                return;
            }
        }
        m_namespaces = true;
    }

    void tearDown()
    {
        if (!m_made) {
            return;
        }
        m_made = false;
        m_namespaces = false;
        // Deleting a namespace deletes the veth end in it, and with it the pair.
        runTool(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("del"), name('s')});
        runTool(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("del"), name('r')});
    }

private:
    static inline const QString Local = QStringLiteral("127.0.0.1");

    static QString name(char role)
    {
        return QLatin1String(Prefix) + QString::number(QCoreApplication::applicationPid()) + u'-' +
               QLatin1Char(role);
    }

    // Namespaces left by an earlier run that was killed before it could remove them.
    static void removeStaleNamespaces()
    {
        const ToolRun list =
            runTool(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("list")});
        const QRegularExpression ours(QStringLiteral("^%1(\\d+)-[sr]\\b").arg(Prefix));
        for (const QString& line : list.output.split(u'\n', Qt::SkipEmptyParts)) {
            const QRegularExpressionMatch m = ours.match(line);
            if (m.hasMatch() && !QDir(QStringLiteral("/proc/") + m.captured(1)).exists()) {
                runTool(QStringLiteral("ip"),
                        {QStringLiteral("netns"), QStringLiteral("del"), line.section(u' ', 0, 0)});
            }
        }
    }

    bool m_made = false;
    bool m_namespaces = false;
    QString m_why;
};

// One computer: the real executable with a home of its own, in its namespace.
struct Instance {
    ProgramHome home{ProgramHome::Screen::X11};
    QProcess process;
    QString netns;

    QString pid() const { return QString::number(process.processId()); }

    bool start()
    {
        process.setProcessEnvironment(home.env());
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        if (netns.isEmpty()) {
            process.start(QStringLiteral(TAVLIN_EXECUTABLE), {});
        } else {
            // "ip netns exec" runs the program in place of itself: the process id stays.
            process.start(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("exec"),
                                                 netns, QStringLiteral(TAVLIN_EXECUTABLE)});
        }
        return process.waitForStarted(10000);
    }

    void stop()
    {
        if (process.state() == QProcess::NotRunning) {
            return;
        }
        ::kill(static_cast<pid_t>(process.processId()), SIGCONT); // in case a test stopped it
        process.terminate();
        if (!process.waitForFinished(15000)) {
            process.kill();
            process.waitForFinished(10000);
        }
    }

    // This instance's visible windows, optionally only those with the caption.
    QStringList windows(const QString& caption = QString()) const
    {
        QStringList args{QStringLiteral("search"), QStringLiteral("--all"),
                         QStringLiteral("--onlyvisible"), QStringLiteral("--pid"), pid()};
        if (caption.isEmpty()) {
            args << QStringLiteral("--classname") << QStringLiteral("^tavlin$");
        } else {
            args << QStringLiteral("--name")
                 << QLatin1Char('^') + QRegularExpression::escape(caption) + QLatin1Char('$');
        }
        return xdo(args).split(u'\n', Qt::SkipEmptyParts);
    }
    QString window(const QString& caption) const { return windows(caption).value(0); }

    QString trayIcon() const { return windowsAmong(windows()).trayIcon; }
    // The note windows: the untitled frameless windows of the size of a note.
    int noteWindowCount() const { return int(windowsAmong(windows()).notes.size()); }

    StoreWithBook* openStore(std::unique_ptr<StoreWithBook>& holder) const
    {
        holder = std::make_unique<StoreWithBook>(home.storePath());
        return holder.get();
    }
};

QString rectText(const QRect& r)
{
    return QStringLiteral("%1,%2 %3x%4")
        .arg(QString::number(r.x()), QString::number(r.y()), QString::number(r.width()),
             QString::number(r.height()));
}

NoteData note(const QString& text, qint32 color, qint32 size, bool bold, bool italic,
              bool underlined, qint32 alignment)
{
    NoteData d;
    d.text = text;
    d.creationTime = QStringLiteral("01.02.2003, 04:05:06");
    d.color = color;
    d.fontSize = size;
    d.bold = bold;
    d.italic = italic;
    d.underlined = underlined;
    d.alignment = alignment;
    return d;
}

// The sender's notes: the first one (first in the sorted list) stays at home.
const NoteData StaysHome =
    note(QStringLiteral("Aaa bleibt hier"), NoteColor::Yellow, 12, false, false, false, 0);
const NoteData First = note(QStringLiteral("Grüße an alle im Büro\r\nZweite Zeile: 2 € & mehr"),
                            NoteColor::Blue, 18, true, false, true, NoteAlignment::Centre);
// With characters Windows-1252 lacks: the two instances agree on UTF-8 and carry them whole.
const NoteData Second = note(QStringLiteral("Termin um 10 Uhr ✓ \U0001F9B7"), NoteColor::Red, 9,
                             false, true, false, NoteAlignment::Right);
const NoteData ReceiversOwn =
    note(QStringLiteral("Eigene Notiz"), NoteColor::Green, 12, false, false, false, 0);

} // namespace

class tst_TwoInstancesX11 : public QObject {
    Q_OBJECT

private:
    TwoHosts m_hosts;
    Instance m_sender;
    Instance m_receiver;

    // Chooses an item of the tray menu's "Notiz-Austausch" submenu by its place among the
    // enabled items (both instances hold notes, so import, export, e-mail and send are enabled:
    // 3 is "Notizen im Netzwerk versenden...", 4 "Netzwerk-Adressbuch...").
    bool chooseExchangeItem(const Instance& instance, int downs)
    {
        return XSession::chooseExchangeItem(
            downs, {[&] { return instance.trayIcon(); }, [&] { return instance.windows(); }});
    }

    // Opens the address book dialog of the instance and returns its window.
    QString openAddressBook(const Instance& instance)
    {
        if (!chooseExchangeItem(instance, 4)) {
            return {};
        }
        QString book;
        [[maybe_unused]] const bool done = QTest::qWaitFor(
            [&] {
                return !(book = instance.window(QStringLiteral("Netzwerk-Adressbuch"))).isEmpty();
            },
            WindowTimeout);
        return book;
    }

    // In an open address book: "&Neu...", the three fields, "&OK".
    bool addEntry(const Instance& instance, const QString& book, const QString& name,
                  const QString& address, const QString& comment)
    {
        if (!activate(book)) {
            return false;
        }
        keys({QStringLiteral("alt+n")});
        QString entry;
        if (!QTest::qWaitFor(
                [&] {
                    return !(entry = instance.window(QStringLiteral("Neuer Adressbucheintrag")))
                                .isEmpty();
                },
                WindowTimeout) ||
            !activate(entry)) {
            return false;
        }
        keys({QStringLiteral("alt+n")});
        type(name);
        keys({QStringLiteral("alt+i")});
        type(address);
        // Alt+K ("&Kommentar:") does not reach the comment field while the address book with
        // its "&Keine" is behind the dialog; Tab does.
        keys({QStringLiteral("Tab")});
        type(comment);
        keys({QStringLiteral("alt+o")});
        const bool closed = QTest::qWaitFor(
            [&] { return instance.window(QStringLiteral("Neuer Adressbucheintrag")).isEmpty(); },
            WindowTimeout);
        return closed;
    }

    // The send dialog with the recipient chosen from the address book (all its entries) and
    // every note but the first of the list; returns the dialog once it is filled in.
    QString fillInSendDialog()
    {
        if (!chooseExchangeItem(m_sender, 3)) {
            return {};
        }
        QString dialog;
        if (!QTest::qWaitFor(
                [&] {
                    return !(dialog = m_sender.window(QStringLiteral("Im Netzwerk versenden")))
                                .isEmpty();
                },
                WindowTimeout) ||
            !activate(dialog)) {
            return {};
        }
        keys({QStringLiteral("alt+d")}); // "A&dressbuch..."
        QString book;
        if (!QTest::qWaitFor(
                [&] {
                    return !(book = m_sender.window(QStringLiteral("Netzwerk-Adressbuch")))
                                .isEmpty();
                },
                WindowTimeout) ||
            !activate(book)) {
            return {};
        }
        // The entry list has the focus: its first row is ticked. ("&Alle" cannot be used: the
        // send dialog behind has an "&Alle" of its own, which takes Alt+A as well.)
        keys({QStringLiteral("Home"), QStringLiteral("space"), QStringLiteral("alt+o")});
        if (!QTest::qWaitFor(
                [&] { return m_sender.window(QStringLiteral("Netzwerk-Adressbuch")).isEmpty(); },
                WindowTimeout) ||
            !activate(dialog)) {
            return {};
        }
        // From the recipient field past the address book button into the note list, whose
        // first row is then the current one: its mark goes.
        keys({QStringLiteral("alt+e"), QStringLiteral("Tab"), QStringLiteral("Tab"),
              QStringLiteral("space")});
        return dialog;
    }

    // Confirms the instance's message boxes with this caption one after the other, as they
    // come; returns how many there were (at most expected).
    int confirmBoxes(const Instance& instance, const QString& caption, int expected)
    {
        int confirmed = 0;
        for (; confirmed < expected; ++confirmed) {
            QString box;
            if (!QTest::qWaitFor([&] { return !(box = instance.window(caption)).isEmpty(); },
                                 WindowTimeout) ||
                !activate(box)) {
                break;
            }
            keys({QStringLiteral("Return")});
            if (!QTest::qWaitFor([&] { return !instance.windows(caption).contains(box); },
                                 WindowTimeout)) {
                break;
            }
        }
        return confirmed;
    }

private Q_SLOTS:
    void initTestCase()
    {
        TAVLIN_SKIP_WITHOUT_X_AND_XDOTOOL();
        m_hosts.setUp();
        if (m_hosts.namespaces()) {
            qInfo("two network namespaces %s (%s) and %s (%s) on a veth pair, port 5998",
                  qPrintable(m_hosts.senderNamespace()), qPrintable(m_hosts.senderAddress()),
                  qPrintable(m_hosts.receiverNamespace()), qPrintable(m_hosts.receiverAddress()));
            m_sender.home.port = m_receiver.home.port = QStringLiteral("5998");
            m_sender.netns = m_hosts.senderNamespace();
            m_receiver.netns = m_hosts.receiverNamespace();
        } else {
            qWarning("NO NETWORK NAMESPACES: %s. The exchange runs on loopback instead, with "
                     "TAVLIN_PORT, and the sender does not listen.",
                     qPrintable(m_hosts.whyLoopback()));
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::Any, 0));
            m_sender.home.port = m_receiver.home.port = QString::number(probe.serverPort());
        }

        // The sender's three notes; the receiver has one of its own.
        {
            std::unique_ptr<StoreWithBook> s;
            QVERIFY(QDir().mkpath(QFileInfo(m_sender.home.storePath()).path()));
            m_sender.openStore(s);
            // On loopback both would listen on the one port: the sender takes no notes.
            s->book.setReceiveFrom(m_hosts.namespaces() ? ReceiveFrom::Everyone
                                                        : ReceiveFrom::Nobody);
            QVERIFY(s->store.save({StaysHome, Second, First}));
            std::unique_ptr<StoreWithBook> r;
            QVERIFY(QDir().mkpath(QFileInfo(m_receiver.home.storePath()).path()));
            m_receiver.openStore(r);
            QVERIFY(r->store.save({ReceiversOwn}));
        }
        QVERIFY(m_sender.start());
        QVERIFY(m_receiver.start());
        // Each reaches the X server from its namespace (through the socket file: the abstract
        // socket is bound to the namespace the server runs in).
        QVERIFY2(QTest::qWaitFor([&] { return !m_sender.trayIcon().isEmpty(); }, WindowTimeout),
                 "the sender shows no tray icon");
        QVERIFY2(QTest::qWaitFor([&] { return !m_receiver.trayIcon().isEmpty(); }, WindowTimeout),
                 "the receiver shows no tray icon");
        QTRY_COMPARE_WITH_TIMEOUT(m_receiver.noteWindowCount(), 1, WindowTimeout);
    }

    void cleanupTestCase()
    {
        m_sender.stop();
        m_receiver.stop();
        m_hosts.tearDown();
    }

    void receiverIsAddedToTheSendersAddressBook()
    {
        const QString book = openAddressBook(m_sender);
        QVERIFY2(!book.isEmpty(), "the sender's address book did not open");
        QVERIFY(addEntry(m_sender, book, QStringLiteral("Empfaenger-PC"), m_hosts.receiverAddress(),
                         QStringLiteral("im Flur")));
        keys({QStringLiteral("alt+s")}); // "&Schließen"
        QTRY_VERIFY_WITH_TIMEOUT(m_sender.window(QStringLiteral("Netzwerk-Adressbuch")).isEmpty(),
                                 WindowTimeout);
        // Stored at once, in the same file as the notes.
        std::unique_ptr<StoreWithBook> s;
        const QList<AddressBookEntry> expected{{QStringLiteral("Empfaenger-PC"),
                                                m_hosts.receiverAddress(),
                                                QStringLiteral("im Flur")}};
        QTRY_VERIFY_WITH_TIMEOUT(
            (m_sender.openStore(s)->notes().size() == 3 && s->book.size() == 1), WindowTimeout);
        QCOMPARE(s->book.entries().value(0).pcName, expected.at(0).pcName);
        QCOMPARE(s->book.entries().value(0).ip, expected.at(0).ip);
        QCOMPARE(s->book.entries().value(0).comment, expected.at(0).comment);
    }

    void strangerIsRefusedWhenOnlyTheAddressBookMaySend()
    {
        // The receiver's user lets only computers of its address book send (it has none).
        const QString receiversBook = openAddressBook(m_receiver);
        QVERIFY2(!receiversBook.isEmpty(), "the receiver's address book did not open");
        QVERIFY(activate(receiversBook));
        keys({QStringLiteral("alt+d"), QStringLiteral("alt+s")});
        std::unique_ptr<StoreWithBook> r;
        QTRY_VERIFY_WITH_TIMEOUT(
            (m_receiver.openStore(r)->notes(), r->book.receiveFrom() == ReceiveFrom::AddressBook),
            WindowTimeout);

        QVERIFY(!fillInSendDialog().isEmpty());
        keys({QStringLiteral("alt+o")});
        // Each of the two notes is refused with a box of its own. (What the box says cannot be
        // read from outside the program: Qt copies a box's text with Ctrl+C on Windows only.
        // The refusal reply and the box text are checked in tst_receivepolicy and tst_transfer.)
        const QString caption = QStringLiteral("Fehler beim Versenden der Notiz");
        QCOMPARE(confirmBoxes(m_sender, caption, 2), 2);
        QTRY_VERIFY_WITH_TIMEOUT(m_sender.window(QStringLiteral("Bitte warten...")).isEmpty(),
                                 WindowTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(m_sender.window(QStringLiteral("Im Netzwerk versenden")).isEmpty(),
                                 WindowTimeout);
        QVERIFY(m_sender.window(caption).isEmpty()); // no third box
        // Nothing arrived.
        QCOMPARE(withoutSyncIds(m_receiver.openStore(r)->notes()), QList<NoteData>{ReceiversOwn});
        QCOMPARE(m_receiver.noteWindowCount(), 1);
    }

    void senderInTheReceiversAddressBookIsAccepted()
    {
        const QString receiversBook = openAddressBook(m_receiver);
        QVERIFY2(!receiversBook.isEmpty(), "the receiver's address book did not open");
        QVERIFY(addEntry(m_receiver, receiversBook, QStringLiteral("Sender-PC"),
                         m_hosts.senderAddress(), QString()));
        keys({QStringLiteral("alt+s")});
        std::unique_ptr<StoreWithBook> r;
        QTRY_VERIFY_WITH_TIMEOUT((m_receiver.openStore(r)->notes(), r->book.size() == 1),
                                 WindowTimeout);
        QCOMPARE(r->book.receiveFrom(), ReceiveFrom::AddressBook);

        const QString sendDialog = fillInSendDialog();
        QVERIFY(!sendDialog.isEmpty());
        const QRect dialogArea = windowGeometry(sendDialog);
        // The receiving computer is busy for a moment (stopped): the sender connects and waits
        // for its greeting while the progress window shows it.
        const pid_t receiverPid = static_cast<pid_t>(m_receiver.process.processId());
        QCOMPARE(::kill(receiverPid, SIGSTOP), 0);
        keys({QStringLiteral("alt+o")});
        QString progress;
        const bool progressShown = QTest::qWaitFor(
            [&] {
                return !(progress = m_sender.window(QStringLiteral("Bitte warten..."))).isEmpty();
            },
            WindowTimeout);
        // It opens over the dialog the user has just confirmed, not in a corner of the screen
        // (given a moment for the window manager to put it in its place).
        QRect progressArea;
        if (progressShown) {
            [[maybe_unused]] const bool placed = QTest::qWaitFor(
                [&] {
                    progressArea = windowGeometry(progress);
                    return dialogArea.contains(progressArea);
                },
                3000);
        }
        QCOMPARE(::kill(receiverPid, SIGCONT), 0);
        QVERIFY2(progressShown, "the sender showed no progress window");
        QVERIFY2(dialogArea.contains(progressArea) &&
                     (progressArea.center() - dialogArea.center()).manhattanLength() < 60,
                 qPrintable(QStringLiteral("send dialog at %1, progress window at %2")
                                .arg(rectText(dialogArea), rectText(progressArea))));
        QTRY_VERIFY_WITH_TIMEOUT(m_sender.window(QStringLiteral("Bitte warten...")).isEmpty(),
                                 WindowTimeout);
        QVERIFY(m_sender.window(QStringLiteral("Fehler beim Versenden der Notiz")).isEmpty());

        // The receiver holds both notes after its own, with every field as sent and its own
        // time stamp, and shows them.
        QList<NoteData> stored;
        QTRY_VERIFY_WITH_TIMEOUT((stored = m_receiver.openStore(r)->notes(), stored.size() == 3),
                                 WindowTimeout);
        QCOMPARE(withoutSyncId(stored.at(0)), ReceiversOwn);
        const QList<NoteData> sent{First, Second}; // in the order of the sender's list
        for (int i = 0; i < 2; ++i) {
            const NoteData& got = stored.at(i + 1);
            const NoteData& want = sent.at(i);
            compareProtocolFields(got, want);
            if (QTest::currentTestFailed()) {
                return;
            }
            QVERIFY(!got.creationTime.isEmpty());
            QVERIFY(got.creationTime != want.creationTime); // stamped on arrival
        }
        QTRY_COMPARE_WITH_TIMEOUT(m_receiver.noteWindowCount(), 3, WindowTimeout);
        // The sender keeps its notes.
        std::unique_ptr<StoreWithBook> s;
        QCOMPARE(m_sender.openStore(s)->notes().size(), 3);
    }
};

TAVLIN_TEST_MAIN(tst_TwoInstancesX11)
#include "tst_twoinstances_x11.moc"
