/*
 * Tests how host names become addresses and how the receive policy uses them to decide which peers
 * may deliver notes. The lookups are answered by a fake name service that the tests share and that
 * is reset before each one. A policy is built on an address book, follows its changes and signals
 * when a round of lookups is complete. Tests that depend on looked-up names therefore wait for
 * that signal before they ask about a peer. The remaining tests cover the listening state and the
 * texts shown to the sender and the user.
 */
#include "addressbook/fakehostlookup.h"
#include "network/receivepolicy.h"
#include "platform/hostlookup.h"
#include "support/coretestenv.h"

#include <QSignalSpy>
#include <QTest>

class tst_ReceivePolicy : public QObject {
    Q_OBJECT

private:
    FakeHostLookup m_names;

    // One entry of each kind: a name the fake knows, a dotted address with spaces around it, and a
    // name the fake does not know. The last one must not keep a round from completing.
    static void book3(AddressBook& book)
    {
        book.add({QStringLiteral("Büro"), QStringLiteral("buero.lan"), {}});
        book.add({QStringLiteral("Labor"), QStringLiteral(" 192.168.7.20 "), {}});
        book.add({QStringLiteral("Weg"), QStringLiteral("gibtsnicht.lan"), {}});
    }

private Q_SLOTS:
    // Qt Test calls this before each test function and each data row, so an address changed or a
    // delay set by one test does not reach the next.
    void init()
    {
        m_names.addresses = {{QStringLiteral("buero.lan"), QStringLiteral("192.168.7.10")}};
        m_names.asked.clear();
        m_names.immediate = false;
        m_names.delayMs = 0;
    }

    void hostAddressResolution_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("resolved");
        QTest::addColumn<QStringList>("asked");
        QTest::newRow("name") << "buero.lan"
                              << "192.168.7.10" << QStringList{"buero.lan"};
        // The spaces are gone from the name that is asked for but its case is kept. The answer is
        // still found under "buero.lan", so case must not matter in the lookup.
        QTest::newRow("name in other case, spaces around")
            << "  BUERO.lan "
            << "192.168.7.10" << QStringList{"BUERO.lan"};
        // An unknown name is asked for and gives an empty string; the dotted and empty rows below
        // must not ask at all.
        QTest::newRow("unknown name") << "pc-1.local"
                                      << "" << QStringList{"pc-1.local"};
        QTest::newRow("dotted address is itself") << "10.1.2.3"
                                                  << "10.1.2.3" << QStringList{};
        QTest::newRow("dotted address with spaces") << " 10.1.2.3 "
                                                    << "10.1.2.3" << QStringList{};
        QTest::newRow("empty") << ""
                               << "" << QStringList{};
        QTest::newRow("only spaces") << "   "
                                     << "" << QStringList{};
    }
    void hostAddressResolution()
    {
        QFETCH(QString, address);
        QFETCH(QString, resolved);
        QFETCH(QStringList, asked);
        QCOMPARE(Platform::resolveHostAddress(address), resolved);
        // Checked after the call, because the call is what fills the list.
        QCOMPARE(m_names.asked, asked);
    }

    void acceptsPeer_data()
    {
        QTest::addColumn<int>("setting");
        QTest::addColumn<QString>("peer");
        QTest::addColumn<bool>("accepted");
        const int everyone = int(ReceiveFrom::Everyone);
        const int book = int(ReceiveFrom::AddressBook);
        const int nobody = int(ReceiveFrom::Nobody);
        QTest::newRow("everyone: stranger") << everyone << "10.9.9.9" << true;
        QTest::newRow("book: entry by name") << book << "192.168.7.10" << true;
        QTest::newRow("book: entry by address") << book << "192.168.7.20" << true;
        // A socket listening on both protocols can report an IPv4 peer in this form, so it has to
        // match the same entry as the plain address.
        QTest::newRow("book: IPv4 mapped into IPv6") << book << "::ffff:192.168.7.10" << true;
        QTest::newRow("book: stranger") << book << "192.168.7.11" << false;
        QTest::newRow("book: IPv6 peer") << book << "fe80::1" << false;
        // The empty string makes a null QHostAddress, which must not match an entry.
        QTest::newRow("book: no address") << book << "" << false;
        QTest::newRow("nobody: entry") << nobody << "192.168.7.10" << false;
    }
    void acceptsPeer()
    {
        QFETCH(int, setting);
        QFETCH(QString, peer);
        QFETCH(bool, accepted);
        AddressBook book;
        book3(book);
        book.setReceiveFrom(static_cast<ReceiveFrom>(setting));
        ReceivePolicy policy(book);
        // The spy is created after the policy, whose constructor starts the first round. That
        // works because the answers come through the event loop, which runs only in wait().
        QSignalSpy resolved(&policy, &ReceivePolicy::addressesResolved);
        QVERIFY(resolved.wait());
        QVERIFY(!policy.isResolving());
        QCOMPARE(policy.accepts(QHostAddress(peer)), accepted);
        // Only "nobody" stops the listening. With the address book setting the program listens and
        // decides for each peer.
        QCOMPARE(policy.isListening(), setting != int(ReceiveFrom::Nobody));
    }

    void addressesFollowTheBook()
    {
        AddressBook book;
        book.setReceiveFrom(ReceiveFrom::AddressBook);
        ReceivePolicy policy(book);
        QSignalSpy resolved(&policy, &ReceivePolicy::addressesResolved);
        const QHostAddress office(QStringLiteral("192.168.7.10"));
        // The book is still empty, so with this setting nobody is accepted.
        QVERIFY(!policy.accepts(office));

        QVERIFY(book.add({QStringLiteral("Büro"), QStringLiteral("buero.lan"), {}}));
        // Adding the entry is enough to start a round; no refresh is called. The new address
        // counts once the signal has come.
        QVERIFY(policy.isResolving());
        QVERIFY(resolved.wait());
        QVERIFY(policy.accepts(office));

        // The computer got another address: an explicit refresh picks it up.
        m_names.addresses[QStringLiteral("buero.lan")] = QStringLiteral("192.168.7.99");
        policy.refresh();
        QVERIFY(resolved.wait());
        // A round replaces the whole set instead of adding to it, so the old address is refused as
        // soon as the new one is known.
        QVERIFY(!policy.accepts(office));
        QVERIFY(policy.accepts(QHostAddress(QStringLiteral("192.168.7.99"))));

        // An empty book has nothing to look up: the new (empty) set holds at once.
        QVERIFY(book.remove(QStringLiteral("büro")));
        QVERIFY(!policy.isResolving());
        QCOMPARE(policy.resolvedAddresses(), QSet<quint32>());
    }

    // A lookup round that is overtaken by a newer one must not leave its stale answers behind.
    void newerRoundWins()
    {
        // The delay keeps the lookup of "alt.lan" under way while the entry is changed below.
        m_names.delayMs = 50;
        m_names.addresses[QStringLiteral("alt.lan")] = QStringLiteral("10.0.0.1");
        AddressBook book;
        book.setReceiveFrom(ReceiveFrom::AddressBook);
        QVERIFY(book.add({QStringLiteral("alt"), QStringLiteral("alt.lan"), {}}));
        ReceivePolicy policy(book);
        QSignalSpy resolved(&policy, &ReceivePolicy::addressesResolved);
        QVERIFY(book.rename(QStringLiteral("alt"), QStringLiteral("neu")));
        // A dotted address needs no name service: this round completes at once.
        QVERIFY(book.setIp(QStringLiteral("neu"), QStringLiteral("10.0.0.2")));
        // No wait is needed here: the dotted address is already in the set while the answer for
        // "alt.lan" is still to come.
        QVERIFY(!policy.isResolving());
        QTest::qWait(100); // the first round's late answer arrives and is dropped
        QCOMPARE(resolved.size(), 1);
        QCOMPARE(policy.resolvedAddresses(),
                 (QSet<quint32>{QHostAddress("10.0.0.2").toIPv4Address()}));
    }

    void settingChangeIsForwarded()
    {
        AddressBook book;
        ReceivePolicy policy(book);
        QSignalSpy changed(&policy, &ReceivePolicy::receiveFromChanged);
        book.setReceiveFrom(ReceiveFrom::Nobody);
        // The signal has to arrive within setReceiveFrom(), since the event loop does not run in
        // between.
        QCOMPARE(changed.size(), 1);
        QVERIFY(!policy.isListening());
        QCOMPARE(policy.tooltipSuffix(), QStringLiteral("\nNotizen empfangen von: niemandem"));
    }

    void texts_data()
    {
        QTest::addColumn<int>("setting");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("tooltip");
        QTest::newRow("address book")
            << int(ReceiveFrom::AddressBook)
            << "ERROR Error during command execution: [6] The receiver accepts notes only from "
               "the computers in its address book. Offending command: NOTE_FINISHED"
            << "\nNotizen empfangen von: nur Computern im Adressbuch";
        QTest::newRow("nobody") << int(ReceiveFrom::Nobody)
                                << "ERROR Error during command execution: [6] The receiver "
                                   "accepts no notes over the network. Offending command: "
                                   "NOTE_FINISHED"
                                << "\nNotizen empfangen von: niemandem";
        // The empty reply marks that there is no refusal to compare, as this setting turns nobody
        // away; texts() then checks the tooltip only.
        QTest::newRow("everyone") << int(ReceiveFrom::Everyone) << QString()
                                  << "\nNotizen empfangen von: allen Computern";
    }
    void texts()
    {
        QFETCH(int, setting);
        QFETCH(QString, reply);
        QFETCH(QString, tooltip);
        const auto from = static_cast<ReceiveFrom>(setting);
        if (!reply.isEmpty()) {
            // The static functions need neither a book nor a policy. The command passed in comes
            // back at the end of the reply.
            QCOMPARE(ReceivePolicy::refusalReply(from, QStringLiteral("NOTE_FINISHED")), reply);
        }
        QCOMPARE(ReceivePolicy::tooltipSuffix(from), tooltip);
    }
};

TAVLIN_CORE_TEST_MAIN(tst_ReceivePolicy)
#include "tst_receivepolicy.moc"
