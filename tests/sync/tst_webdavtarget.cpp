// WebDavTarget against a real Apache httpd with mod_dav over HTTPS (and plain HTTP where that is
// allowed), plus its listing parser and address check on their own.
#include "support/coretestenv.h"
#include "support/webdavserver.h"
#include "sync/webdavtarget.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QNetworkProxy>
#include <QSslCertificate>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <memory>
#include <optional>

namespace {

// Runs one request of a target and waits for its answer; a default answer with Kind::Timeout
// detail "no answer" when none came.
template <class Result, class Call> Result await(Call call, int timeoutMs = 20000)
{
    auto result = std::make_shared<std::optional<Result>>();
    call([result](const Result& r) { *result = r; });
    if (!QTest::qWaitFor([&] { return result->has_value(); }, timeoutMs)) {
        Result none;
        none.failure.kind = SyncFailure::Kind::Timeout;
        none.failure.detail = QStringLiteral("no answer reached the test");
        return none;
    }
    return **result;
}

SyncListing listOf(SyncTarget& target)
{
    return await<SyncListing>([&](auto done) { target.list(done); });
}

SyncFetch fetchOf(SyncTarget& target, const QString& name)
{
    return await<SyncFetch>([&](auto done) { target.fetch(name, done); });
}

SyncWrite storeTo(SyncTarget& target, const QString& name, const QByteArray& body,
                  const QString& ifMatch)
{
    return await<SyncWrite>([&](auto done) { target.store(name, body, ifMatch, done); });
}

SyncWrite removeFrom(SyncTarget& target, const QString& name, const QString& ifMatch)
{
    return await<SyncWrite>([&](auto done) { target.remove(name, ifMatch, done); });
}

std::optional<QString> versionIn(const SyncListing& listing, const QString& name)
{
    for (const SyncFile& file : listing.files) {
        if (file.name == name) {
            return file.version;
        }
    }
    return std::nullopt;
}

QStringList namesIn(const SyncListing& listing)
{
    QStringList names;
    for (const SyncFile& file : listing.files) {
        names.append(file.name);
    }
    names.sort();
    return names;
}

QString kindName(SyncFailure::Kind kind)
{
    return QString::number(static_cast<int>(kind));
}

// Answers every request with one canned status (and headers), closing the connection after
// each; counts the requests and keeps the last one's head.
class CannedServer : public QTcpServer {
public:
    explicit CannedServer(QByteArray statusLine, QByteArray headers = {})
        : m_statusLine(std::move(statusLine)), m_headers(std::move(headers))
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { read(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        listen(QHostAddress::LocalHost);
    }
    int requests = 0;
    QByteArray lastHead;

    QUrl url() const
    {
        QUrl url;
        url.setScheme(QStringLiteral("http"));
        url.setHost(QStringLiteral("127.0.0.1"));
        url.setPort(serverPort());
        url.setPath(QStringLiteral("/notes/"));
        return url;
    }

private:
    void read(QTcpSocket* socket)
    {
        QByteArray& buffer = m_buffers[socket];
        buffer += socket->readAll();
        const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
        if (headEnd < 0) {
            return;
        }
        const QByteArray head = buffer.left(headEnd);
        qsizetype length = 0;
        for (const QByteArray& line : head.split('\n')) {
            if (line.toLower().startsWith("content-length:")) {
                length = line.mid(15).trimmed().toLongLong();
            }
        }
        if (buffer.size() < headEnd + 4 + length) {
            return;
        }
        m_buffers.remove(socket);
        ++requests;
        lastHead = head;
        socket->write(m_statusLine + "\r\n" + m_headers +
                      "Content-Length: 0\r\nConnection: close\r\n\r\n");
        socket->disconnectFromHost();
    }

    QByteArray m_statusLine;
    QByteArray m_headers;
    QHash<QTcpSocket*, QByteArray> m_buffers;
};

} // namespace

#define QCOMPARE_KIND(failure, expected)                                                           \
    do {                                                                                           \
        const SyncFailure f_ = (failure);                                                          \
        QVERIFY2(f_.kind == (expected),                                                            \
                 qPrintable(QStringLiteral("kind %1, expected %2: %3")                             \
                                .arg(kindName(f_.kind), kindName(expected), f_.detail)));          \
    } while (false)

class TestWebDavTarget : public QObject {
    Q_OBJECT

private:
    WebDavServer m_server;
    int m_folderCount = 0;
    QString m_folder;  // a fresh folder per test function
    QString m_missing; // why no server can run here

    std::unique_ptr<WebDavTarget> target(const QString& password = QString()) const
    {
        auto t = std::make_unique<WebDavTarget>(m_server.url(m_folder), m_server.user(),
                                                password.isNull() ? m_server.password() : password);
        t->setTrustedFingerprints({m_server.fingerprint()});
        return t;
    }
    QString diskPath(const QString& name) const
    {
        return QDir(m_server.folderPath(m_folder)).filePath(name);
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_missing = WebDavServer::missingReason();
        if (m_missing.isEmpty()) {
            QString error;
            QVERIFY2(m_server.start(&error), qPrintable(error));
        }
    }

    // The address check and the listing parser need no server.
    void init()
    {
        const QByteArray function = QTest::currentTestFunction();
        if (function == "isLocalAddress" || function.startsWith("parseListing") ||
            function == "descriptionWithoutPassword" || function == "statusMapping" ||
            function == "refusedPasswordIsNotOfferedAgain") {
            return;
        }
        if (!m_missing.isEmpty()) {
            QSKIP(qPrintable(m_missing));
        }
        if (!m_server.isRunning()) {
            QString error;
            QVERIFY2(m_server.start(&error), qPrintable(error));
        }
        m_folder = QStringLiteral("t%1").arg(QString::number(++m_folderCount));
        QVERIFY(m_server.makeFolder(m_folder));
    }

    void isLocalAddress_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("local");
        QTest::newRow("localhost") << "http://localhost:8080/dav/" << true;
        QTest::newRow("LOCALHOST.") << "http://LOCALHOST./dav/" << true;
        QTest::newRow("sub.localhost") << "http://nas.localhost/" << true;
        QTest::newRow("127.0.0.1") << "http://127.0.0.1/" << true;
        QTest::newRow("127.255.1.2") << "http://127.255.1.2/" << true;
        QTest::newRow("::1") << "http://[::1]:8080/" << true;
        QTest::newRow("10/8") << "http://10.20.30.40/" << true;
        QTest::newRow("172.16/12 low") << "http://172.16.0.1/" << true;
        QTest::newRow("172.16/12 high") << "http://172.31.255.254/" << true;
        QTest::newRow("172.15 outside") << "http://172.15.0.1/" << false;
        QTest::newRow("172.32 outside") << "http://172.32.0.1/" << false;
        QTest::newRow("192.168/16") << "http://192.168.178.20/" << true;
        QTest::newRow("192.169 outside") << "http://192.169.0.1/" << false;
        QTest::newRow("link-local v4") << "http://169.254.10.1/" << true;
        QTest::newRow("fc00::/7 fd") << "http://[fd12:3456::1]/" << true;
        QTest::newRow("fc00::/7 fc") << "http://[fc00::1]/" << true;
        QTest::newRow("link-local v6") << "http://[fe80::1]/" << true;
        QTest::newRow("mapped private v4") << "http://[::ffff:192.168.1.5]/" << true;
        QTest::newRow("mapped public v4") << "http://[::ffff:8.8.8.8]/" << false;
        QTest::newRow("mdns name") << "http://nas.local/" << true;
        QTest::newRow("public v4") << "http://93.184.216.34/" << false;
        QTest::newRow("public v6") << "http://[2001:db8::1]/" << false;
        QTest::newRow("public name") << "http://cloud.example.org/remote.php/dav/" << false;
        QTest::newRow("local only as a prefix") << "http://local.example.org/" << false;
        QTest::newRow("localhost only as a prefix") << "http://localhost.example.org/" << false;
        QTest::newRow("10 as a name prefix") << "http://10.example.org/" << false;
        QTest::newRow("no host") << "file:///home/anna/notes" << false;
    }
    void isLocalAddress()
    {
        QFETCH(QString, url);
        QFETCH(bool, local);
        QCOMPARE(WebDavTarget::isLocalAddress(QUrl(url)), local);
    }

    // How servers write a multistatus differs: prefixes, the default namespace, whole addresses
    // or paths, hex digits in either case, the folder with or without its slash, propstats that
    // failed for a property.
    void parseListing_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QStringList>("expected"); // "name|version"

        const QByteArray apache =
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
            "<D:multistatus xmlns:D=\"DAV:\">\n"
            "<D:response xmlns:lp1=\"DAV:\"><D:href>/dav/Notizen/</D:href><D:propstat><D:prop>\n"
            "<lp1:resourcetype><D:collection/></lp1:resourcetype><lp1:getetag>\"1000-a\"</"
            "lp1:getetag>\n"
            "</D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>\n"
            "<D:response "
            "xmlns:lp1=\"DAV:\"><D:href>/dav/Notizen/Gr%c3%bc%c3%9fe%20%23%3f.json</D:href>\n"
            "<D:propstat><D:prop><lp1:resourcetype/><lp1:getetag>W/\"5-b\"</lp1:getetag></D:prop>\n"
            "<D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>\n"
            "<D:response "
            "xmlns:lp1=\"DAV:\"><D:href>/dav/Notizen/alt/</D:href><D:propstat><D:prop>\n"
            "<lp1:resourcetype><D:collection/></lp1:resourcetype><lp1:getetag>\"1000-c\"</"
            "lp1:getetag>\n"
            "</D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>\n"
            "</D:multistatus>";
        QTest::newRow("apache") << apache << QStringList{QStringLiteral("Grüße #?.json|W/\"5-b\"")};

        const QByteArray nextcloud =
            "<?xml version=\"1.0\"?>\n"
            "<d:multistatus xmlns:d=\"DAV:\" xmlns:s=\"http://sabredav.org/ns\" "
            "xmlns:oc=\"http://owncloud.org/ns\">\n"
            "<d:response><d:href>https://cloud.example.org/dav/Notizen</"
            "d:href><d:propstat><d:prop>\n"
            "<d:resourcetype><d:collection/></d:resourcetype><d:getetag>\"x\"</d:getetag></"
            "d:prop>\n"
            "<d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>\n"
            "<d:response><d:href>https://cloud.example.org/dav/Notizen/a%C3%A4.json</d:href>\n"
            "<d:propstat><d:prop><d:getetag>\"e1\"</d:getetag><d:resourcetype/></d:prop>\n"
            "<d:status>HTTP/1.1 200 OK</d:status></d:propstat>\n"
            "<d:propstat><d:prop><d:getcontentlength/></d:prop>\n"
            "<d:status>HTTP/1.1 404 Not Found</d:status></d:propstat></d:response>\n"
            "<d:response><d:href>/dav/Notizen/tief/b.json</d:href><d:propstat><d:prop>\n"
            "<d:getetag>\"e2\"</d:getetag></d:prop><d:status>HTTP/1.1 200 "
            "OK</d:status></d:propstat></d:response>\n"
            "<d:response><d:href>/dav/anderswo/c.json</d:href><d:propstat><d:prop>\n"
            "<d:getetag>\"e3\"</d:getetag></d:prop><d:status>HTTP/1.1 200 "
            "OK</d:status></d:propstat></d:response>\n"
            "</d:multistatus>";
        QTest::newRow("nextcloud") << nextcloud << QStringList{QStringLiteral("aä.json|\"e1\"")};

        const QByteArray defaultNamespace =
            "<multistatus xmlns=\"DAV:\">\n"
            "<response><href>/dav/Notizen/n.json</href><propstat><prop><getetag>\"n\"</getetag>\n"
            "<resourcetype/></prop><status>HTTP/1.1 200 OK</status></propstat></response>\n"
            "<response><href>/dav/Notizen/ohne.json</href><propstat><prop>\n"
            "<getlastmodified>Thu, 31 Dec 2026 10:00:00 GMT</getlastmodified>\n"
            "<getcontentlength>12</getcontentlength></prop><status>HTTP/1.1 200 "
            "OK</status></propstat>\n"
            "<propstat><prop><getetag/></prop><status>HTTP/1.1 404 Not "
            "Found</status></propstat></response>\n"
            "</multistatus>";
        QTest::newRow("default namespace, one without an ETag")
            << defaultNamespace
            << QStringList{QStringLiteral("n.json|\"n\""),
                           QStringLiteral("ohne.json|Thu, 31 Dec 2026 10:00:00 GMT-12")};

        const QByteArray otherNamespace =
            "<D:multistatus xmlns:D=\"DAV:\" xmlns:X=\"urn:x\">\n"
            "<D:response><D:href>/dav/Notizen/x.json</"
            "D:href><D:propstat><D:prop><X:getetag>\"no\"</X:getetag>\n"
            "<D:getetag>\"yes\"</D:getetag></D:prop><D:status>HTTP/1.1 200 "
            "OK</D:status></D:propstat>\n"
            "</D:response></D:multistatus>";
        QTest::newRow("same local name in another namespace")
            << otherNamespace << QStringList{QStringLiteral("x.json|\"yes\"")};

        const QByteArray empty =
            "<D:multistatus xmlns:D=\"DAV:\"><D:response>\n"
            "<D:href>/dav/Notizen/</D:href><D:propstat><D:prop><D:resourcetype><D:collection/>\n"
            "</D:resourcetype></D:prop><D:status>HTTP/1.1 200 "
            "OK</D:status></D:propstat></D:response>\n"
            "</D:multistatus>";
        QTest::newRow("empty folder") << empty << QStringList{};
    }
    void parseListing()
    {
        QFETCH(QByteArray, xml);
        QFETCH(QStringList, expected);
        QList<SyncFile> files;
        QString error;
        QVERIFY2(WebDavTarget::parseListing(
                     xml, QUrl(QStringLiteral("https://cloud.example.org/dav/Notizen/")), &files,
                     &error),
                 qPrintable(error));
        QStringList got;
        for (const SyncFile& file : files) {
            got.append(file.name + QLatin1Char('|') + file.version);
        }
        got.sort();
        expected.sort();
        QCOMPARE(got, expected);
    }

    void parseListingRejects_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::newRow("html page") << QByteArray("<html><body>Index of /</body></html>");
        QTest::newRow("cut off") << QByteArray(
            "<D:multistatus xmlns:D=\"DAV:\"><D:response><D:href>/dav/Notizen/a.json</D:href>");
        QTest::newRow("not xml") << QByteArray("{\"files\": []}");
        QTest::newRow("multistatus outside DAV:")
            << QByteArray("<multistatus xmlns=\"urn:other\"></multistatus>");
    }
    void parseListingRejects()
    {
        QFETCH(QByteArray, xml);
        QList<SyncFile> files{{QStringLiteral("stale"), QStringLiteral("1")}};
        QString error;
        QVERIFY(!WebDavTarget::parseListing(
            xml, QUrl(QStringLiteral("https://cloud.example.org/dav/Notizen/")), &files, &error));
        QVERIFY(files.isEmpty());
        QVERIFY(!error.isEmpty());
    }

    void storeListFetchRemove()
    {
        auto dav = target();
        const QByteArray body = "{\"format\": \"tavlin-note\", \"text\": \"Einkaufen 🛒\"}";
        const SyncWrite created = storeTo(*dav, QStringLiteral("a.json"), body, QString());
        QCOMPARE_KIND(created.failure, SyncFailure::Kind::None);
        QCOMPARE(fileBytes(diskPath(QStringLiteral("a.json"))), body);

        const SyncListing listing = listOf(*dav);
        QCOMPARE_KIND(listing.failure, SyncFailure::Kind::None);
        QCOMPARE(namesIn(listing), QStringList{QStringLiteral("a.json")});
        QVERIFY(!versionIn(listing, QStringLiteral("a.json"))->isEmpty());

        const SyncFetch fetched = fetchOf(*dav, QStringLiteral("a.json"));
        QCOMPARE_KIND(fetched.failure, SyncFailure::Kind::None);
        QCOMPARE(fetched.body, body);
        QVERIFY(!fetched.version.isEmpty());

        // Once the file is older than a second its ETag is strong and a conditional write on it
        // goes through.
        QString version;
        QVERIFY(QTest::qWaitFor(
            [&] {
                version = versionIn(listOf(*dav), QStringLiteral("a.json")).value_or(QString());
                return !version.startsWith(QLatin1String("W/"));
            },
            5000));
        const QByteArray changed = "{\"text\": \"Einkaufen erledigt\"}";
        const SyncWrite updated = storeTo(*dav, QStringLiteral("a.json"), changed, version);
        QCOMPARE_KIND(updated.failure, SyncFailure::Kind::None);
        QCOMPARE(fileBytes(diskPath(QStringLiteral("a.json"))), changed);

        // The version before the write is stale now: neither a write nor a removal on it.
        const SyncWrite stale =
            storeTo(*dav, QStringLiteral("a.json"), "{\"text\": \"alt\"}", version);
        QCOMPARE_KIND(stale.failure, SyncFailure::Kind::Precondition);
        QCOMPARE(stale.failure.status, 412);
        QCOMPARE(fileBytes(diskPath(QStringLiteral("a.json"))), changed);
        QCOMPARE_KIND(removeFrom(*dav, QStringLiteral("a.json"), version).failure,
                      SyncFailure::Kind::Precondition);
        QVERIFY(QFile::exists(diskPath(QStringLiteral("a.json"))));

        QVERIFY(QTest::qWaitFor(
            [&] {
                version = versionIn(listOf(*dav), QStringLiteral("a.json")).value_or(QString());
                return !version.startsWith(QLatin1String("W/"));
            },
            5000));
        QVERIFY(version != QString());
        QCOMPARE_KIND(removeFrom(*dav, QStringLiteral("a.json"), version).failure,
                      SyncFailure::Kind::None);
        QVERIFY(!QFile::exists(diskPath(QStringLiteral("a.json"))));
        QVERIFY(listOf(*dav).files.isEmpty());
        QCOMPARE_KIND(removeFrom(*dav, QStringLiteral("a.json"), version).failure,
                      SyncFailure::Kind::NotFound);
    }

    void newFileWhereOneExists()
    {
        auto dav = target();
        QVERIFY(m_server.writeFile(m_folder, QStringLiteral("b.json"), "von drüben"));
        const SyncWrite write = storeTo(*dav, QStringLiteral("b.json"), "von hier", QString());
        QCOMPARE_KIND(write.failure, SyncFailure::Kind::Precondition);
        QCOMPARE(fileBytes(diskPath(QStringLiteral("b.json"))), QByteArray("von drüben"));
    }

    // Apache hands out a weak ETag (W/"...") for a file changed within the last second, since
    // another change in the same second would keep the same modification time; If-Match
    // compares strongly, so a write on a weak ETag always answers 412, even when the file is
    // exactly that version. A second later the same file lists the strong form of that tag.
    void weakETagOfAFreshFile()
    {
        auto dav = target();
        QCOMPARE_KIND(storeTo(*dav, QStringLiteral("w.json"), "eins", QString()).failure,
                      SyncFailure::Kind::None);
        const QString weak = versionIn(listOf(*dav), QStringLiteral("w.json")).value_or(QString());
        QVERIFY2(weak.startsWith(QLatin1String("W/\"")), qPrintable(weak));

        const SyncWrite onWeak = storeTo(*dav, QStringLiteral("w.json"), "zwei", weak);
        QCOMPARE_KIND(onWeak.failure, SyncFailure::Kind::Precondition);
        QCOMPARE(fileBytes(diskPath(QStringLiteral("w.json"))), QByteArray("eins"));

        QTest::qWait(1100);
        const QString strong =
            versionIn(listOf(*dav), QStringLiteral("w.json")).value_or(QString());
        QCOMPARE(strong, weak.mid(2));
        QCOMPARE_KIND(storeTo(*dav, QStringLiteral("w.json"), "zwei", strong).failure,
                      SyncFailure::Kind::None);
        QCOMPARE(fileBytes(diskPath(QStringLiteral("w.json"))), QByteArray("zwei"));
    }

    void namesArePercentEncoded_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("spaces and umlauts") << QStringLiteral("Grüße an Jörg.json");
        QTest::newRow("url delimiters") << QStringLiteral("a#b?c;d.json");
        QTest::newRow("percent") << QStringLiteral("100% sicher %20.json");
        QTest::newRow("plus and ampersand") << QStringLiteral("x+y & z=1.json");
        QTest::newRow("emoji") << QStringLiteral("Notiz 🗒️.json");
        QTest::newRow("conflict copy")
            << QStringLiteral("3f2a.sync-conflict-20261231-101010-ABCDEFG.json");
    }
    void namesArePercentEncoded()
    {
        QFETCH(QString, name);
        auto dav = target();
        QCOMPARE_KIND(storeTo(*dav, name, "inhalt", QString()).failure, SyncFailure::Kind::None);
        QCOMPARE(QDir(m_server.folderPath(m_folder)).entryList(QDir::Files), QStringList{name});
        QCOMPARE(namesIn(listOf(*dav)), QStringList{name});
        QCOMPARE(fetchOf(*dav, name).body, QByteArray("inhalt"));
        QCOMPARE_KIND(removeFrom(*dav, name, QString()).failure, SyncFailure::Kind::None);
        QVERIFY(QDir(m_server.folderPath(m_folder)).entryList(QDir::Files).isEmpty());
    }

    void listingLeavesOutFolders()
    {
        QVERIFY(m_server.makeFolder(m_folder + QStringLiteral("/unter")));
        QVERIFY(m_server.writeFile(m_folder + QStringLiteral("/unter"), QStringLiteral("tief.json"),
                                   "x"));
        QVERIFY(m_server.writeFile(m_folder, QStringLiteral("fremd.txt"), "nicht von uns"));
        auto dav = target();
        const SyncListing listing = listOf(*dav);
        QCOMPARE_KIND(listing.failure, SyncFailure::Kind::None);
        QCOMPARE(namesIn(listing), QStringList{QStringLiteral("fremd.txt")});
    }

    void missingThings_data()
    {
        QTest::addColumn<QString>("request");
        QTest::addColumn<int>("status");
        QTest::newRow("list a missing folder") << "list" << 404;
        QTest::newRow("store into a missing folder") << "store" << 409;
        QTest::newRow("fetch a missing file") << "fetch" << 404;
        QTest::newRow("remove a missing file") << "remove" << 404;
    }
    void missingThings()
    {
        QFETCH(QString, request);
        QFETCH(int, status);
        const bool inMissingFolder =
            request == QLatin1String("list") || request == QLatin1String("store");
        WebDavTarget dav(m_server.url(inMissingFolder ? QStringLiteral("gibtsnicht") : m_folder),
                         m_server.user(), m_server.password());
        dav.setTrustedFingerprints({m_server.fingerprint()});
        SyncFailure failure;
        if (request == QLatin1String("list")) {
            failure = listOf(dav).failure;
        } else if (request == QLatin1String("store")) {
            failure = storeTo(dav, QStringLiteral("n.json"), "x", QString()).failure;
        } else if (request == QLatin1String("fetch")) {
            failure = fetchOf(dav, QStringLiteral("n.json")).failure;
        } else {
            failure = removeFrom(dav, QStringLiteral("n.json"), QStringLiteral("\"1-2\"")).failure;
        }
        QCOMPARE_KIND(failure, SyncFailure::Kind::NotFound);
        QCOMPARE(failure.status, status);
        QVERIFY(!QFile::exists(m_server.folderPath(QStringLiteral("gibtsnicht"))));
    }

    void wrongPassword_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::newRow("wrong password") << "anna"
                                        << "falsch";
        QTest::newRow("unknown user") << "bernd"
                                      << "Sommer 2026:ja";
        QTest::newRow("no user") << ""
                                 << "";
    }
    void wrongPassword()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        WebDavTarget dav(m_server.url(m_folder), user, password);
        dav.setTrustedFingerprints({m_server.fingerprint()});
        const qsizetype before = m_server.answeredRequests().size();
        const SyncListing listing = listOf(dav);
        QCOMPARE_KIND(listing.failure, SyncFailure::Kind::Authentication);
        QCOMPARE(listing.failure.status, 401);
        QVERIFY(!listing.failure.detail.contains(QLatin1String("falsch")));
        // One request without the password, at most one with it: never asked in a loop.
        const qsizetype sent = m_server.answeredRequests().size() - before;
        QVERIFY2(sent >= 1 && sent <= 2, qPrintable(QString::number(sent)));
        // The same target keeps answering each request once, and a right password works.
        QCOMPARE_KIND(storeTo(dav, QStringLiteral("x.json"), "x", QString()).failure,
                      SyncFailure::Kind::Authentication);
        QVERIFY(!QFile::exists(diskPath(QStringLiteral("x.json"))));
        QCOMPARE_KIND(listOf(*target()).failure, SyncFailure::Kind::None);
    }

    void certificate_data()
    {
        QTest::addColumn<bool>("trustServer");
        QTest::addColumn<bool>("trustOther");
        QTest::newRow("nothing trusted") << false << false;
        QTest::newRow("another certificate trusted") << false << true;
        QTest::newRow("its certificate trusted") << true << false;
    }
    void certificate()
    {
        QFETCH(bool, trustServer);
        QFETCH(bool, trustOther);
        WebDavTarget dav(m_server.url(m_folder), m_server.user(), m_server.password());
        QList<QByteArray> trusted;
        if (trustOther) {
            trusted.append(QByteArray(32, '\x42'));
        }
        if (trustServer) {
            trusted.append(m_server.fingerprint());
        }
        dav.setTrustedFingerprints(trusted);
        const qsizetype before = m_server.answeredRequests().size();
        const SyncFailure failure = storeTo(dav, QStringLiteral("c.json"), "x", QString()).failure;
        if (trustServer) {
            QCOMPARE_KIND(failure, SyncFailure::Kind::None);
            QVERIFY(QFile::exists(diskPath(QStringLiteral("c.json"))));
            return;
        }
        QCOMPARE_KIND(failure, SyncFailure::Kind::UntrustedCertificate);
        QCOMPARE(failure.certificateFingerprint, m_server.fingerprint());
        const QSslCertificate certificate =
            QSslCertificate::fromPath(m_server.certificatePath()).value(0);
        QVERIFY(failure.certificateDescription.contains(QLatin1String("localhost")));
        QVERIFY(failure.certificateDescription.contains(
            certificate.expiryDate().toLocalTime().toString(QStringLiteral("dd.MM.yyyy"))));
        QVERIFY(failure.certificateDescription.contains(
            certificate.effectiveDate().toLocalTime().toString(QStringLiteral("dd.MM.yyyy"))));
        // Nothing reached the server, the password not at all.
        QCOMPARE(m_server.answeredRequests().size(), before);
        QVERIFY(!QFile::exists(diskPath(QStringLiteral("c.json"))));

        // Accepted by the user: the same target goes through.
        dav.setTrustedFingerprints({failure.certificateFingerprint});
        QCOMPARE_KIND(storeTo(dav, QStringLiteral("c.json"), "x", QString()).failure,
                      SyncFailure::Kind::None);
        QVERIFY(QFile::exists(diskPath(QStringLiteral("c.json"))));
    }

    // A name that is not local over plain http is refused before anything is sent: the proxy
    // every request would go through sees no connection. The same request allowed by the user
    // does reach it.
    void plainHttpToARemoteName_data()
    {
        QTest::addColumn<bool>("allowed");
        QTest::newRow("refused") << false;
        QTest::newRow("allowed by the user") << true;
    }
    void plainHttpToARemoteName()
    {
        QFETCH(bool, allowed);
        QTcpServer proxy;
        QVERIFY(proxy.listen(QHostAddress::LocalHost));
        int connections = 0;
        connect(&proxy, &QTcpServer::newConnection, &proxy, [&] {
            while (QTcpSocket* socket = proxy.nextPendingConnection()) {
                ++connections;
                socket->write("HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n"
                              "Connection: close\r\n\r\n");
                socket->disconnectFromHost();
            }
        });
        QNetworkProxy::setApplicationProxy(QNetworkProxy(
            QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), proxy.serverPort()));
        const auto restore =
            qScopeGuard([] { QNetworkProxy::setApplicationProxy(QNetworkProxy()); });

        WebDavTarget dav(
            QUrl(QStringLiteral("http://cloud.example.org/remote.php/dav/files/anna/")),
            QStringLiteral("anna"), QStringLiteral("geheim"));
        dav.setPlainHttpAllowed(allowed);
        const SyncListing listing = listOf(dav);
        if (allowed) {
            QCOMPARE_KIND(listing.failure, SyncFailure::Kind::Server);
            QCOMPARE(listing.failure.status, 502);
            QCOMPARE(connections, 1);
        } else {
            QCOMPARE_KIND(listing.failure, SyncFailure::Kind::PlainHttp);
            QCOMPARE_KIND(storeTo(dav, QStringLiteral("a.json"), "x", QString()).failure,
                          SyncFailure::Kind::PlainHttp);
            QTest::qWait(100);
            QCOMPARE(connections, 0);
        }
    }

    void plainHttpToThisComputer()
    {
        WebDavTarget dav(m_server.plainUrl(m_folder), m_server.user(), m_server.password());
        QCOMPARE_KIND(storeTo(dav, QStringLiteral("p.json"), "klar", QString()).failure,
                      SyncFailure::Kind::None);
        QCOMPARE(namesIn(listOf(dav)), QStringList{QStringLiteral("p.json")});
    }

    void serverStoppedAndStartedAgain()
    {
        auto dav = target();
        QCOMPARE_KIND(storeTo(*dav, QStringLiteral("s.json"), "vorher", QString()).failure,
                      SyncFailure::Kind::None);
        m_server.stop();
        QCOMPARE_KIND(listOf(*dav).failure, SyncFailure::Kind::Offline);
        QCOMPARE_KIND(storeTo(*dav, QStringLiteral("t.json"), "dazwischen", QString()).failure,
                      SyncFailure::Kind::Offline);
        QString error;
        QVERIFY2(m_server.start(&error), qPrintable(error));
        const SyncListing listing = listOf(*dav);
        QCOMPARE_KIND(listing.failure, SyncFailure::Kind::None);
        QCOMPARE(namesIn(listing), QStringList{QStringLiteral("s.json")});
    }

    // A server that takes the connection and never answers: each request ends with
    // Kind::Timeout. At most six are sent at once; the others wait their turn, and their time
    // counts from when they are sent, so every one of them reaches the server.
    void silentServer()
    {
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        QList<QTcpSocket*> open;
        int accepted = 0;
        int mostAtOnce = 0;
        connect(&silent, &QTcpServer::newConnection, &silent, [&] {
            while (QTcpSocket* socket = silent.nextPendingConnection()) {
                ++accepted;
                open.append(socket);
                connect(socket, &QTcpSocket::disconnected, socket, [&open, socket] {
                    open.removeOne(socket);
                    socket->deleteLater();
                });
                mostAtOnce = std::max(mostAtOnce, int(open.size()));
            }
        });
        QUrl url;
        url.setScheme(QStringLiteral("http"));
        url.setHost(QStringLiteral("127.0.0.1"));
        url.setPort(silent.serverPort());
        url.setPath(QStringLiteral("/notes/"));
        WebDavTarget dav(url, QStringLiteral("anna"), QStringLiteral("geheim"));
        dav.setTimeout(400);

        const int requests = 9;
        QList<SyncFailure::Kind> kinds;
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < requests; ++i) {
            dav.fetch(QStringLiteral("%1.json").arg(QString::number(i)),
                      [&kinds](const SyncFetch& fetched) { kinds.append(fetched.failure.kind); });
        }
        QVERIFY(QTest::qWaitFor([&] { return kinds.size() == requests; }, 10000));
        QCOMPARE(kinds, QList<SyncFailure::Kind>(requests, SyncFailure::Kind::Timeout));
        QCOMPARE(accepted, requests);
        QCOMPARE(mostAtOnce, WebDavTarget::maxInFlight);
        // Two rounds of time-outs, not one per request.
        QVERIFY2(clock.elapsed() < 4000, qPrintable(QString::number(clock.elapsed())));
    }

    void answersComeLater_data()
    {
        QTest::addColumn<bool>("refused");
        QTest::newRow("a request sent") << false;
        QTest::newRow("a request refused at once") << true;
    }
    void answersComeLater()
    {
        QFETCH(bool, refused);
        WebDavTarget dav(refused ? QUrl(QStringLiteral("http://cloud.example.org/dav/"))
                                 : m_server.url(m_folder),
                         m_server.user(), m_server.password());
        dav.setTrustedFingerprints({m_server.fingerprint()});
        int answers = 0;
        dav.list([&](const SyncListing&) { ++answers; });
        dav.fetch(QStringLiteral("x.json"), [&](const SyncFetch&) { ++answers; });
        QCOMPARE(answers, 0);
        QTRY_COMPARE(answers, 2);
        QTest::qWait(50);
        QCOMPARE(answers, 2);
    }

    // After abort() and after the target is gone, no request under way (or waiting) answers;
    // the target takes new requests after abort().
    void abortAndDestruction_data()
    {
        QTest::addColumn<bool>("destroy");
        QTest::newRow("abort") << false;
        QTest::newRow("destroyed") << true;
    }
    void abortAndDestruction()
    {
        QFETCH(bool, destroy);
        auto dav = target();
        auto answered = std::make_shared<int>(0);
        for (int i = 0; i < 12; ++i) {
            dav->store(QStringLiteral("%1.json").arg(QString::number(i)), "x", QString(),
                       [answered](const SyncWrite&) { ++*answered; });
        }
        dav->list([answered](const SyncListing&) { ++*answered; });
        QTest::qWait(5); // some of them on the way
        if (destroy) {
            dav.reset();
        } else {
            dav->abort();
        }
        auto other = target();
        QCOMPARE_KIND(listOf(destroy ? *other : *dav).failure, SyncFailure::Kind::None);
        QTest::qWait(300);
        QCOMPARE(*answered, 0);
    }

    void manyAtOnce()
    {
        auto dav = target();
        const int count = 40;
        QList<SyncFailure::Kind> kinds;
        for (int i = 0; i < count; ++i) {
            dav->store(QStringLiteral("m%1.json").arg(QString::number(i)), QByteArray::number(i),
                       QString(), [&kinds](const SyncWrite& w) { kinds.append(w.failure.kind); });
        }
        QVERIFY(QTest::qWaitFor([&] { return kinds.size() == count; }, 20000));
        QCOMPARE(kinds, QList<SyncFailure::Kind>(count, SyncFailure::Kind::None));
        const SyncListing listing = listOf(*dav);
        QCOMPARE(listing.files.size(), count);
        QCOMPARE(fetchOf(*dav, QStringLiteral("m17.json")).body, QByteArray("17"));
    }

    // What each answer of a server means, for every kind of request.
    void statusMapping_data()
    {
        QTest::addColumn<QByteArray>("statusLine");
        QTest::addColumn<int>("kind");
        const auto row = [](const char* name, const char* line, SyncFailure::Kind kind) {
            QTest::newRow(name) << QByteArray(line) << static_cast<int>(kind);
        };
        row("403", "HTTP/1.1 403 Forbidden", SyncFailure::Kind::Forbidden);
        row("404", "HTTP/1.1 404 Not Found", SyncFailure::Kind::NotFound);
        row("409", "HTTP/1.1 409 Conflict", SyncFailure::Kind::NotFound);
        row("412", "HTTP/1.1 412 Precondition Failed", SyncFailure::Kind::Precondition);
        row("507", "HTTP/1.1 507 Insufficient Storage", SyncFailure::Kind::InsufficientStorage);
        row("500", "HTTP/1.1 500 Internal Server Error", SyncFailure::Kind::Server);
        row("503", "HTTP/1.1 503 Service Unavailable", SyncFailure::Kind::Server);
        row("405", "HTTP/1.1 405 Method Not Allowed", SyncFailure::Kind::Server);
        row("redirect not followed",
            "HTTP/1.1 301 Moved Permanently\r\n"
            "Location: http://example.org/elsewhere/",
            SyncFailure::Kind::Server);
    }
    void statusMapping()
    {
        QFETCH(QByteArray, statusLine);
        QFETCH(int, kind);
        const int status = statusLine.split(' ').value(1).toInt();
        CannedServer server(statusLine.split('\r').constFirst(),
                            statusLine.contains('\n')
                                ? statusLine.mid(statusLine.indexOf('\n') + 1) + "\r\n"
                                : QByteArray());
        WebDavTarget dav(server.url(), QStringLiteral("anna"), QStringLiteral("geheim"));
        const QList<SyncFailure> failures = {
            listOf(dav).failure,
            fetchOf(dav, QStringLiteral("a.json")).failure,
            storeTo(dav, QStringLiteral("a.json"), "x", QStringLiteral("\"1\"")).failure,
            removeFrom(dav, QStringLiteral("a.json"), QStringLiteral("\"1\"")).failure,
        };
        for (const SyncFailure& failure : failures) {
            QCOMPARE_KIND(failure, static_cast<SyncFailure::Kind>(kind));
            QCOMPARE(failure.status, status);
        }
        QCOMPARE(server.requests, failures.size());
    }

    // A server that refuses every password: asked once per request, then the request ends.
    void refusedPasswordIsNotOfferedAgain()
    {
        CannedServer server("HTTP/1.1 401 Unauthorized", "WWW-Authenticate: Basic realm=\"x\"\r\n");
        WebDavTarget dav(server.url(), QStringLiteral("anna"), QStringLiteral("geheim"));
        const SyncFailure failure = listOf(dav).failure;
        QCOMPARE_KIND(failure, SyncFailure::Kind::Authentication);
        QCOMPARE(failure.status, 401);
        QCOMPARE(server.requests, 2); // without, then with the password
        QVERIFY(server.lastHead.contains("Authorization: Basic " +
                                         QByteArray("anna:geheim").toBase64()));
        QVERIFY(!failure.detail.contains(QLatin1String("geheim")));
    }

    void descriptionWithoutPassword()
    {
        WebDavTarget dav(QUrl(QStringLiteral("https://anna:geheim@cloud.example.org/dav/Notizen")),
                         QStringLiteral("anna"), QStringLiteral("geheim"));
        QCOMPARE(dav.description(), QStringLiteral("https://cloud.example.org/dav/Notizen/"));
        QCOMPARE(dav.folder().userInfo(), QString());
    }
};

TAVLIN_CORE_TEST_MAIN(TestWebDavTarget)
#include "tst_webdavtarget.moc"
