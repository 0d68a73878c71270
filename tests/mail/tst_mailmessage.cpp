/*
 * Checks how note texts become a mailto address. The note texts are first joined into a mail body,
 * which then goes with recipient and subject into an encoded address, and that address is finally
 * turned into a QUrl. The early tests compare exact strings for single characters, whole texts and
 * the body. The later ones parse the finished URL with Qt's own classes and expect the typed
 * recipient, subject and body back, so an encoding that is missing or applied twice shows up.
 */
#include "mail/mailmessage.h"
#include "support/coretestenv.h"

#include <QUrlQuery>
#include <QtTest>

namespace {

// Ends up in brackets in the footer of each body built here, so the expected strings below contain
// it both plain and percent-encoded; changing it means changing those too.
const QString HomePage = QStringLiteral("https://tavlin.example.org/");

QString bodyOf(const QStringList& texts)
{
    return mailBody(texts, HomePage);
}

} // namespace

class tst_MailMessage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void encodeOneCharacter_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("code");
        QTest::newRow("CR") << "\r"
                            << "%0D";
        QTest::newRow("space") << " "
                               << "%20";
        // Hyphen, underscore and even the letter "a" come back encoded: this function makes no
        // exceptions. Letters and digits are let through only by encodeMailText(), tested below.
        QTest::newRow("hyphen") << "-"
                                << "%2D";
        QTest::newRow("underscore") << "_"
                                    << "%5F";
        QTest::newRow("letter") << "a"
                                << "%61";
        QTest::newRow("ü as UTF-8") << "ü"
                                    << "%C3%BC";
        QTest::newRow("euro sign") << "€"
                                   << "%E2%82%AC";
        // One character for the reader but two QChars (a surrogate pair) in the QString, so a
        // length check of 1 would wrongly turn it away. Its four UTF-8 bytes give four escapes.
        QTest::newRow("outside the BMP") << "\U0001F600"
                                         << "%F0%9F%98%80";
        // The function takes exactly one character; for more than one, or none, it returns an
        // empty string.
        QTest::newRow("two characters") << "ab"
                                        << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void encodeOneCharacter()
    {
        QFETCH(QString, text);
        QFETCH(QString, code);
        QCOMPARE(EncodeURLChar(text), code);
    }

    void lettersAndDigitsStayEverythingElseIsEncoded()
    {
        const QString plain =
            QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890");
        QCOMPARE(encodeMailText(plain), plain);
        // The hyphen, dot, underscore and tilde, which URLs may carry unescaped, are encoded here
        // like any other sign.
        QCOMPARE(encodeMailText(QStringLiteral("a_b.c~d+e=f/g")),
                 QStringLiteral("a%5Fb%2Ec%7Ed%2Be%3Df%2Fg"));
        // Worked out with Python: the rule applied to the UTF-8 bytes.
        QCOMPARE(encodeMailText(QStringLiteral("Grüße, 5€!")),
                 QStringLiteral("Gr%C3%BC%C3%9Fe%2C%205%E2%82%AC%21"));
    }

    void theExampleAddressForTheNoteHi()
    {
        QCOMPARE(mailAddress(QString(), QString(), bodyOf({QStringLiteral("Hi")})),
                 QStringLiteral(
                     "mailto:?Body=%0D%0A%0D%0A%0D%0A%2D%2D%0D%0AHi%0D%0A%2D%2D%0D%0A%2D%2D%0D%"
                     "0ANotizen%20aus%20Tavlin%201%2E6%0D%0A%28https%3A%2F%2Ftavlin%2Eexample%"
                     "2Eorg%2F%29%0D%0A%2D%2D%0D%0A"));
    }

    void bodyOfTwoNotes()
    {
        // The body opens with three line breaks and a "--" line. Each note is followed by its own
        // "--", so two of them stand in a row before the footer: one closes note "b", the other
        // opens the footer.
        QCOMPARE(bodyOf({QStringLiteral("A\r\nzwei Zeilen"), QStringLiteral("b")}),
                 QStringLiteral("\r\n\r\n\r\n--\r\nA\r\nzwei Zeilen\r\n--\r\nb\r\n--\r\n--\r\n"
                                "Notizen aus Tavlin 1.6\r\n(https://tavlin.example.org/)\r\n"
                                "--\r\n"));
    }

    void addressParts_data()
    {
        QTest::addColumn<QString>("recipient");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("start");
        QTest::newRow("recipient and subject") << "tom@example.org"
                                               << "Hallo"
                                               << "mailto:tom@example.org?Subject=Hallo&Body=";
        QTest::newRow("no subject") << "tom@example.org"
                                    << ""
                                    << "mailto:tom@example.org?Body=";
        QTest::newRow("nothing") << ""
                                 << ""
                                 << "mailto:?Body=";
        QTest::newRow("subject with & and #") << ""
                                              << "Tom & Jerry #1"
                                              << "mailto:?Subject=Tom%20%26%20Jerry%20%231&Body=";
        QTest::newRow("two recipients stay as typed") << "a@example.org,b@example.org"
                                                      << ""
                                                      << "mailto:a@example.org,b@example.org?Body=";
        // In the recipient only the characters that would end or distort the path are escaped;
        // "@", "." and the comma stay readable, unlike in the subject and body.
        QTest::newRow("characters that would break the address")
            << "a b?c#d%e&f@example.org"
            << ""
            << "mailto:a%20b%3Fc%23d%25e%26f@example.org?Body=";
    }
    void addressParts()
    {
        QFETCH(QString, recipient);
        QFETCH(QString, subject);
        QFETCH(QString, start);
        const QString body = bodyOf({QStringLiteral("x")});
        const QString address = mailAddress(recipient, subject, body);
        // The body is the last part of the address, so the whole address is the expected start
        // plus the encoded body.
        QCOMPARE(address, start + encodeMailText(body));
        QVERIFY(address.endsWith(QStringLiteral("%0D%0A")));
        // A standard parser finds every part whole again.
        const QUrl url = mailUrl(address);
        QVERIFY(url.isValid());
        QCOMPARE(url.scheme(), QStringLiteral("mailto"));
        QCOMPARE(url.path(QUrl::FullyDecoded), recipient);
        QCOMPARE(url.fragment(), QString());
        const QUrlQuery query(url);
        QCOMPARE(query.queryItemValue(QStringLiteral("Body"), QUrl::FullyDecoded), body);
        // For a missing key queryItemValue() also returns an empty string, so this line passes
        // with or without an empty "Subject=". The item count below is what proves that an empty
        // subject is left out entirely.
        QCOMPARE(query.queryItemValue(QStringLiteral("Subject"), QUrl::FullyDecoded), subject);
        QCOMPARE(query.queryItems().size(), subject.isEmpty() ? 1 : 2);
    }

    // The same address as Python's urllib.parse reads it: urlsplit() finds no fragment and
    // parse_qs() gives back the subject and the body unchanged (worked out once with Python).
    void umlautsAndEuroDecodeBackToThemselves()
    {
        const QString body = bodyOf({QStringLiteral("Grüße, 5€!")});
        const QString address = mailAddress(QString(), QStringLiteral("Tom & Jerry #1"), body);
        QCOMPARE(address,
                 QStringLiteral(
                     "mailto:?Subject=Tom%20%26%20Jerry%20%231&Body=%0D%0A%0D%0A%0D%0A%2D%2D%0D%"
                     "0AGr%C3%BC%C3%9Fe%2C%205%E2%82%AC%21%0D%0A%2D%2D%0D%0A%2D%2D%0D%0ANotizen%"
                     "20aus%20Tavlin%201%2E6%0D%0A%28https%3A%2F%2Ftavlin%2Eexample%2Eorg%2F%29%"
                     "0D%0A%2D%2D%0D%0A"));
        const QUrlQuery query(mailUrl(address));
        QCOMPARE(query.queryItemValue(QStringLiteral("Body"), QUrl::FullyDecoded), body);
        QCOMPARE(query.queryItemValue(QStringLiteral("Subject"), QUrl::FullyDecoded),
                 QStringLiteral("Tom & Jerry #1"));
    }

    void theUrlIsNotEncodedASecondTime()
    {
        const QString address =
            mailAddress(QStringLiteral("tom@example.org"), QStringLiteral("50%"),
                        bodyOf({QStringLiteral("100% ü")}));
        const QString encoded = mailUrl(address).toString(QUrl::FullyEncoded);
        QCOMPARE(encoded.count(QStringLiteral("%25")), 2); // the two typed "%", once each
        // "%2525" would appear if the finished address were taken as plain text and its "%25"
        // escaped once more.
        QVERIFY(!encoded.contains(QStringLiteral("%2525")));
        QVERIFY(encoded.contains(QStringLiteral("Subject=50%25&")));
        QVERIFY(encoded.contains(QStringLiteral("100%25%20%C3%BC")));
    }
};

TAVLIN_CORE_TEST_MAIN(tst_MailMessage)
#include "tst_mailmessage.moc"
