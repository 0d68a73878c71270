/*
 * Speaks WebDAV over QNetworkAccessManager to list, read, write and delete the files of one
 * folder. Each operation builds a Request whose callback turns a general Answer into the
 * operation's own result, and hands it to enqueue(). From there it is either refused at once or
 * waits until startNext() sends it, with at most maxInFlight running together. finished() sorts
 * the outcome into a SyncFailure kind, passes it to answerLater() and starts the next waiting
 * request. The handlers for login and TLS errors work on the same in-flight entry, so what they
 * note there decides the outcome in finished(). abort() raises a generation number, which also
 * silences answers that are already queued.
 */
#include "sync/webdavtarget.h"

#include <QAuthenticator>
#include <QCryptographicHash>
#include <QHostAddress>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslError>
#include <QStringList>
#include <QTimer>
#include <QXmlStreamReader>

namespace {

const QString davNamespace = QStringLiteral("DAV:");

// What one response of a multistatus says about one resource, from its propstats that
// succeeded.
struct DavEntry {
    // Kept as the server sent it, still percent-encoded; parseListing() resolves and decodes it.
    QString href;
    bool collection = false;
    QString etag;
    // The time and the length are only needed to make up a version when the server gives no ETag.
    // They are compared as text and not parsed.
    QString modified;
    QString length;
};

// Compares the namespace and not the prefix, since servers are free to write "d:", "D:" or no
// prefix at all for the same element.
bool isDav(const QXmlStreamReader& xml, QStringView name)
{
    return xml.namespaceUri() == davNamespace && xml.name() == name;
}

// "HTTP/1.1 200 OK" → 200.
int statusOfLine(const QString& line)
{
    // A line without a second word, or with one that isn't a number, gives 0, which readPropstat()
    // treats as failed.
    const QStringList parts = line.simplified().split(QLatin1Char(' '));
    return parts.size() >= 2 ? parts.at(1).toInt() : 0;
}

void readProp(QXmlStreamReader& xml, DavEntry& props)
{
    // readNextStartElement() returns false at the end tag of the current element, so every branch
    // has to consume its child completely, or the loop would end too early or run on at the wrong
    // depth. readElementText() raises a reader error when it meets a nested element;
    // parseListing() then rejects the whole listing.
    while (xml.readNextStartElement()) {
        if (isDav(xml, u"getetag")) {
            props.etag = xml.readElementText().trimmed();
        } else if (isDav(xml, u"getlastmodified")) {
            props.modified = xml.readElementText().trimmed();
        } else if (isDav(xml, u"getcontentlength")) {
            props.length = xml.readElementText().trimmed();
        } else if (isDav(xml, u"resourcetype")) {
            while (xml.readNextStartElement()) {
                if (isDav(xml, u"collection")) {
                    props.collection = true;
                }
                xml.skipCurrentElement();
            }
        } else {
            xml.skipCurrentElement();
        }
    }
}

void readPropstat(QXmlStreamReader& xml, DavEntry& entry)
{
    // The status may come after the properties it applies to, so these are collected aside and
    // merged only once the whole propstat has been read. With no status element the 0 stays and
    // the block is dropped.
    DavEntry props;
    int status = 0;
    while (xml.readNextStartElement()) {
        if (isDav(xml, u"prop")) {
            readProp(xml, props);
        } else if (isDav(xml, u"status")) {
            status = statusOfLine(xml.readElementText());
        } else {
            xml.skipCurrentElement();
        }
    }
    // A propstat that failed (e.g. 404 for a property the server does not keep) says nothing.
    if (status < 200 || status > 299) {
        return;
    }
    // A response may hold several propstats, so values are merged: an empty one doesn't wipe out
    // what an earlier block gave, and once a collection it stays one.
    entry.collection = entry.collection || props.collection;
    if (!props.etag.isEmpty()) {
        entry.etag = props.etag;
    }
    if (!props.modified.isEmpty()) {
        entry.modified = props.modified;
    }
    if (!props.length.isEmpty()) {
        entry.length = props.length;
    }
}

void readResponse(QXmlStreamReader& xml, DavEntry& entry)
{
    while (xml.readNextStartElement()) {
        if (isDav(xml, u"href")) {
            entry.href = xml.readElementText().trimmed();
        } else if (isDav(xml, u"propstat")) {
            readPropstat(xml, entry);
        } else {
            xml.skipCurrentElement();
        }
    }
}

// The closing slash makes the prefix test in parseListing() stop at a folder boundary: "/notes/"
// doesn't match "/notes-old/a.json", while "/notes" would.
QString decodedFolderPath(const QUrl& url)
{
    QString path = url.path(QUrl::FullyDecoded);
    if (!path.endsWith(QLatin1Char('/'))) {
        path += QLatin1Char('/');
    }
    return path;
}

// Sorts errors of requests that got no HTTP status: these mean the server or the proxy couldn't be
// reached. Other errors end up as Kind::Server in finished().
bool isOfflineError(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::UnknownProxyError:
        return true;
    default:
        return false;
    }
}

// Only asked for a status outside 200 to 299. As redirects aren't followed, a 301 arrives here too
// and falls to Kind::Server.
SyncFailure::Kind kindOfStatus(int status)
{
    switch (status) {
    case 401:
        return SyncFailure::Kind::Authentication;
    case 403:
        return SyncFailure::Kind::Forbidden;
    case 404:
    case 409: // a PUT into a folder that is not there
        return SyncFailure::Kind::NotFound;
    case 412:
        return SyncFailure::Kind::Precondition;
    case 507:
        return SyncFailure::Kind::InsufficientStorage;
    default:
        return SyncFailure::Kind::Server;
    }
}

} // namespace

// One request on its way, held in m_inFlight under its reply. The handlers leave their findings
// here because finished() is the one place that turns them into an answer.
struct WebDavTarget::InFlight {
    Request request;
    // Counted per request, so that each one may offer the user name and password once.
    int authenticationAsks = 0;
    // Tells an abort by the timer from other ways a reply can end.
    bool timedOut = false;
    // Set when the server showed a certificate that neither the system nor the user trusts.
    SyncFailure certificateFailure;
};

WebDavTarget::WebDavTarget(const QUrl& folder, const QString& user, const QString& password,
                           QObject* parent)
    : SyncTarget(parent),
      m_folder(folder.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment)),
      m_user(user), m_password(password), m_network(new QNetworkAccessManager(this))
{
    // fileUrl() appends names directly, so without the slash "/notes" and "a.json" would become
    // "/notesa.json". The path is taken encoded and set in StrictMode so that escapes already in
    // it, such as "%20", aren't encoded a second time.
    if (!m_folder.path().endsWith(QLatin1Char('/'))) {
        m_folder.setPath(m_folder.path(QUrl::FullyEncoded) + QLatin1Char('/'), QUrl::StrictMode);
    }
    // Both are answered directly: the authenticator and the decision about the errors are read
    // when the handler returns.
    connect(m_network, &QNetworkAccessManager::authenticationRequired, this,
            &WebDavTarget::onAuthenticationRequired);
    connect(m_network, &QNetworkAccessManager::sslErrors, this, &WebDavTarget::onSslErrors);
}

WebDavTarget::~WebDavTarget()
{
    // abort() comes first so that no reply answers while the object goes away. The manager is
    // deleted here and not left to ~QObject, which would run only after members like m_inFlight
    // are gone.
    abort();
    delete m_network;
    m_network = nullptr;
}

// The entries are raw SHA-256 bytes, not hex text, because onSslErrors() compares them with the
// digest directly.
void WebDavTarget::setTrustedFingerprints(const QList<QByteArray>& fingerprints)
{
    m_trusted = fingerprints;
}

void WebDavTarget::setPlainHttpAllowed(bool allowed)
{
    m_plainHttpAllowed = allowed;
}

// Read when a request is sent, so it doesn't change the timer of one already running. It limits
// the silence between two signs of progress, not the whole transfer: with 30000 ms, a download
// that reports progress every 20 seconds isn't cut off.
void WebDavTarget::setTimeout(int ms)
{
    m_timeoutMs = ms;
}

bool WebDavTarget::isLocalAddress(const QUrl& url)
{
    QString host = url.host().toLower();
    // A full host name may end in a dot; "localhost." has to be treated like "localhost".
    if (host.endsWith(QLatin1Char('.'))) {
        host.chop(1);
    }
    if (host.isEmpty()) {
        return false;
    }
    if (host == QLatin1String("localhost") || host.endsWith(QLatin1String(".localhost")) ||
        host.endsWith(QLatin1String(".local"))) {
        return true;
    }
    QHostAddress address;
    if (!address.setAddress(host)) {
        return false; // a name: not looked up, a resolver may say anything
    }
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4); // also for ::ffff:a.b.c.d
    // The masks compare the leading bits of the address. For 172.16 to 172.31 these are the first
    // 12: a host starting 172.20 begins with 0xac14, which the mask turns into 0xac10, a match;
    // 172.32 begins with 0xac20, stays so and isn't local. The two 16-bit masks stand for 192.168
    // and for the link-local 169.254.
    if (isV4) {
        return (v4 >> 24) == 127 || (v4 >> 24) == 10 || (v4 & 0xfff00000u) == 0xac100000u ||
               (v4 & 0xffff0000u) == 0xc0a80000u || (v4 & 0xffff0000u) == 0xa9fe0000u;
    }
    return address.isLoopback() || address.isLinkLocal() || address.isUniqueLocalUnicast();
}

QString WebDavTarget::description() const
{
    return m_folder.toString(QUrl::RemoveUserInfo);
}

QUrl WebDavTarget::fileUrl(const QString& name) const
{
    QUrl url = m_folder;
    // Every character of the name that is not plainly safe is percent-encoded ("/", "#", "?",
    // spaces, umlauts as UTF-8), so the name stays one path segment of exactly these characters.
    url.setPath(m_folder.path(QUrl::FullyEncoded) +
                    QString::fromLatin1(QUrl::toPercentEncoding(name)),
                QUrl::StrictMode);
    return url;
}

// Checks the folder address before anything is sent; Kind::None in the result means go ahead. A
// malformed address is tested first, so the question about plain http only comes up for a usable
// one.
SyncFailure WebDavTarget::refusal() const
{
    SyncFailure failure;
    const QString scheme = m_folder.scheme().toLower();
    if (!m_folder.isValid() || m_folder.host().isEmpty() ||
        (scheme != QLatin1String("https") && scheme != QLatin1String("http"))) {
        failure.kind = SyncFailure::Kind::NotFound;
        failure.detail = QStringLiteral("not a WebDAV address: %1").arg(description());
    } else if (scheme == QLatin1String("http") && !m_plainHttpAllowed &&
               !isLocalAddress(m_folder)) {
        failure.kind = SyncFailure::Kind::PlainHttp;
        failure.detail = QStringLiteral("plain http to %1 is not allowed").arg(m_folder.host());
    }
    return failure;
}

void WebDavTarget::list(std::function<void(const SyncListing&)> done)
{
    Request request;
    request.verb = "PROPFIND";
    request.url = m_folder;
    // Depth 1 asks for the folder and its direct children. The folder's own entry comes back as
    // well and is left out by parseListing().
    request.headers = {{"Depth", "1"}, {"Content-Type", "application/xml; charset=utf-8"}};
    request.body = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                   "<d:propfind xmlns:d=\"DAV:\"><d:prop><d:resourcetype/><d:getetag/>"
                   "<d:getlastmodified/><d:getcontentlength/></d:prop></d:propfind>\n";
    // Captured as a copy because the hrefs in the answer are resolved against the address that was
    // asked.
    const QUrl requestUrl = m_folder;
    request.done = [done = std::move(done), requestUrl](const Answer& answer) {
        SyncListing listing;
        listing.failure = answer.failure;
        // finished() lets every status from 200 to 299 pass as success, so a plain 200 with an
        // HTML page has to be caught here.
        if (!listing.failure.failed() && answer.status != 207) {
            // A server that is not WebDAV (or a folder without it) answers a PROPFIND like a GET.
            listing.failure.kind = SyncFailure::Kind::Server;
            listing.failure.status = answer.status;
            listing.failure.detail =
                QStringLiteral("the folder answered a listing with status %1, not a WebDAV "
                               "multistatus")
                    .arg(QString::number(answer.status));
        } else if (!listing.failure.failed()) {
            QString error;
            if (!parseListing(answer.body, requestUrl, &listing.files, &error)) {
                listing.failure.kind = SyncFailure::Kind::Server;
                listing.failure.status = answer.status;
                listing.failure.detail = QStringLiteral("unreadable listing: %1").arg(error);
            }
        }
        done(listing);
    };
    enqueue(std::move(request));
}

void WebDavTarget::fetch(const QString& name, std::function<void(const SyncFetch&)> done)
{
    Request request;
    request.verb = "GET";
    request.url = fileUrl(name);
    request.done = [done = std::move(done)](const Answer& answer) {
        SyncFetch fetched;
        fetched.failure = answer.failure;
        if (!fetched.failure.failed()) {
            fetched.body = answer.body;
            // The version comes from the same answer as the body, so the two belong together even
            // if the file was changed since the last listing.
            fetched.version = QString::fromLatin1(answer.etag);
        }
        done(fetched);
    };
    enqueue(std::move(request));
}

void WebDavTarget::store(const QString& name, const QByteArray& body, const QString& ifMatch,
                         std::function<void(const SyncWrite&)> done)
{
    Request request;
    request.verb = "PUT";
    request.url = fileUrl(name);
    request.body = body;
    const QByteArray type = name.endsWith(QLatin1String(".json"), Qt::CaseInsensitive)
                                ? QByteArrayLiteral("application/json; charset=utf-8")
                                : QByteArrayLiteral("application/octet-stream");
    request.headers = {{"Content-Type", type}};
    // The server itself checks the condition, so nothing can slip in between a check and the
    // write. "If-None-Match: *" lets the PUT through only while no file of that name exists,
    // "If-Match" only while the file still has the given ETag. A condition that doesn't hold comes
    // back as 412, which kindOfStatus() maps to Kind::Precondition.
    if (ifMatch.isEmpty()) {
        request.headers.append(std::pair<QByteArray, QByteArray>("If-None-Match", "*"));
    } else {
        request.headers.append(std::pair<QByteArray, QByteArray>("If-Match", ifMatch.toLatin1()));
    }
    request.done = [done = std::move(done)](const Answer& answer) {
        SyncWrite written;
        written.failure = answer.failure;
        if (!written.failure.failed()) {
            // Apache gives none with a PUT; a server that does names the new version.
            written.version = QString::fromLatin1(answer.etag);
        }
        done(written);
    };
    enqueue(std::move(request));
}

void WebDavTarget::remove(const QString& name, const QString& ifMatch,
                          std::function<void(const SyncWrite&)> done)
{
    Request request;
    request.verb = "DELETE";
    request.url = fileUrl(name);
    if (!ifMatch.isEmpty()) {
        request.headers = {{"If-Match", ifMatch.toLatin1()}};
    }
    request.done = [done = std::move(done)](const Answer& answer) {
        SyncWrite written;
        written.failure = answer.failure;
        done(written);
    };
    enqueue(std::move(request));
}

void WebDavTarget::abort()
{
    // Answers already queued by answerLater() carry the old number and are dropped when their turn
    // comes.
    ++m_generation;
    m_waiting.clear();
    // Emptied before the replies are aborted, so a handler that still runs finds no entry and
    // returns. Disconnecting first keeps the finished() signal that abort() causes from reaching
    // this object.
    const auto inFlight = std::exchange(m_inFlight, {});
    for (auto it = inFlight.begin(); it != inFlight.end(); ++it) {
        QNetworkReply* reply = it.key();
        disconnect(reply, nullptr, this, nullptr);
        reply->abort();
        reply->deleteLater();
    }
}

void WebDavTarget::enqueue(Request request)
{
    // Checked anew for each request, so a changed plain http permission counts from the next call
    // on. A refused request takes no slot, but its answer still goes through the event loop, so
    // the callback doesn't run inside the caller's own call.
    const SyncFailure refused = refusal();
    if (refused.failed()) {
        Answer answer;
        answer.failure = refused;
        answerLater(std::move(request.done), answer);
        return;
    }
    m_waiting.enqueue(std::move(request));
    startNext();
}

void WebDavTarget::startNext()
{
    // Fills every free slot. It runs after each new request and after each finished one, which is
    // what keeps the queue moving.
    while (m_inFlight.size() < maxInFlight && !m_waiting.isEmpty()) {
        auto flight = std::make_shared<InFlight>();
        flight->request = m_waiting.dequeue();
        const Request& request = flight->request;

        QNetworkRequest networkRequest(request.url);
        // A redirect is answered as what it is: following one could lead from https to http or
        // to another host.
        networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                                    QNetworkRequest::ManualRedirectPolicy);
        networkRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                                    QNetworkRequest::AlwaysNetwork);
        for (const auto& [header, value] : request.headers) {
            networkRequest.setRawHeader(header, value);
        }
        QNetworkReply* reply =
            m_network->sendCustomRequest(networkRequest, request.verb, request.body);
        // The entry must be in place before control returns to the event loop, because all the
        // handlers look the request up by its reply.
        m_inFlight.insert(reply, flight);

        // A child of the reply, so it is deleted along with it.
        auto* timer = new QTimer(reply);
        timer->setSingleShot(true);
        timer->setInterval(m_timeoutMs);
        connect(timer, &QTimer::timeout, this, [this, reply] {
            // A timeout for a request that has already been taken out of m_inFlight is ignored.
            // The flag must be set before abort(), because abort() makes the reply emit
            // finished(), and that reads it.
            if (const auto it = m_inFlight.constFind(reply); it != m_inFlight.constEnd()) {
                it.value()->timedOut = true;
                reply->abort();
            }
        });
        // Every sign of progress starts the interval again, so a large file on a slow line isn't
        // cut off while data still moves.
        connect(reply, &QNetworkReply::uploadProgress, timer, qOverload<>(&QTimer::start));
        connect(reply, &QNetworkReply::downloadProgress, timer, qOverload<>(&QTimer::start));
        connect(reply, &QNetworkReply::finished, this, [this, reply] { finished(reply); });
        timer->start();
    }
}

void WebDavTarget::finished(QNetworkReply* reply)
{
    // take() frees the slot and makes sure a request is answered once at most; a reply without an
    // entry was given up by abort().
    const std::shared_ptr<InFlight> flight = m_inFlight.take(reply);
    if (!flight) {
        return;
    }
    // Not deleted at once, since this runs inside a signal of the reply itself.
    reply->deleteLater();

    Answer answer;
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->isOpen()) { // an aborted reply is closed
        answer.body = reply->readAll();
    }
    answer.etag = reply->rawHeader("ETag");
    SyncFailure& failure = answer.failure;
    const QString what =
        QStringLiteral("%1 %2").arg(QString::fromLatin1(flight->request.verb),
                                    flight->request.url.toString(QUrl::RemoveUserInfo));
    // The order of these tests matters. A reply that stalled in its body may already carry status
    // 200, so the timeout is asked before the status; otherwise a cut body would pass as a
    // success. A rejected certificate ends the request without an HTTP status, and would be
    // reported as a mere network error if it weren't looked at before the error code.
    if (flight->timedOut) {
        failure.kind = SyncFailure::Kind::Timeout;
        failure.detail =
            QStringLiteral("%1: no answer within %2 ms").arg(what, QString::number(m_timeoutMs));
    } else if (flight->certificateFailure.failed()) {
        failure = flight->certificateFailure;
    } else if (answer.status >= 200 && answer.status <= 299) {
        // done
    } else if (answer.status != 0) {
        failure.kind = kindOfStatus(answer.status);
        failure.status = answer.status;
        failure.detail =
            QStringLiteral("%1: %2 %3")
                .arg(what, QString::number(answer.status),
                     reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString());
    } else if (reply->error() == QNetworkReply::TimeoutError) {
        failure.kind = SyncFailure::Kind::Timeout;
        failure.detail = QStringLiteral("%1: %2").arg(what, reply->errorString());
    } else {
        failure.kind =
            isOfflineError(reply->error()) ? SyncFailure::Kind::Offline : SyncFailure::Kind::Server;
        failure.detail = QStringLiteral("%1: %2").arg(what, reply->errorString());
    }
    // The answer is queued before the next request is started, and the callback runs only after
    // this function has returned, so it may call list(), store() or abort() freely.
    answerLater(std::move(flight->request.done), answer);
    startNext();
}

// The generation is captured when the answer is queued and compared when it is delivered: an
// answer queued under 4 is dropped if abort() has made it 5 in between. With this object as the
// context, Qt also drops the call once the object is destroyed.
void WebDavTarget::answerLater(std::function<void(const Answer&)> done, const Answer& answer)
{
    QMetaObject::invokeMethod(
        this,
        [this, generation = m_generation, done = std::move(done), answer] {
            if (generation == m_generation) {
                done(answer);
            }
        },
        Qt::QueuedConnection);
}

// Without a user name nothing is filled in either, so the request ends with its 401 and is
// reported as Kind::Authentication.
void WebDavTarget::onAuthenticationRequired(QNetworkReply* reply, QAuthenticator* authenticator)
{
    const auto it = m_inFlight.constFind(reply);
    if (it == m_inFlight.constEnd()) {
        return;
    }
    // Asked again for the same request: the server refused what was given. Leaving the
    // authenticator empty ends the request with its 401.
    if (++it.value()->authenticationAsks > 1 || m_user.isEmpty()) {
        return;
    }
    authenticator->setUser(m_user);
    authenticator->setPassword(m_password);
}

// Returning without ignoreSslErrors() lets Qt break off the connection. The reason is left in the
// in-flight entry, where finished() finds it.
void WebDavTarget::onSslErrors(QNetworkReply* reply, const QList<QSslError>& errors)
{
    const auto it = m_inFlight.constFind(reply);
    if (it == m_inFlight.constEnd()) {
        return;
    }
    QSslCertificate certificate = reply->sslConfiguration().peerCertificate();
    // The configuration may hold no peer certificate at this point; then the first one attached to
    // an error is used.
    if (certificate.isNull()) {
        for (const QSslError& error : errors) {
            if (!error.certificate().isNull()) {
                certificate = error.certificate();
                break;
            }
        }
    }
    const QByteArray fingerprint =
        certificate.isNull() ? QByteArray() : certificate.digest(QCryptographicHash::Sha256);
    // The test for an empty fingerprint keeps a connection without any certificate from matching
    // an empty entry in the list.
    if (!fingerprint.isEmpty() && m_trusted.contains(fingerprint)) {
        // The user accepted exactly this certificate, for whatever the system holds against it
        // (its own signature, a name that does not fit, an expired date).
        reply->ignoreSslErrors();
        return;
    }
    QStringList problems;
    for (const QSslError& error : errors) {
        problems.append(error.errorString());
    }
    SyncFailure& failure = it.value()->certificateFailure;
    failure.kind = SyncFailure::Kind::UntrustedCertificate;
    // Passed on raw, in the form setTrustedFingerprints() takes, so the caller can add it to the
    // accepted ones once the user agrees. It is empty when there was no certificate.
    failure.certificateFingerprint = fingerprint;
    failure.detail = QStringLiteral("%1: untrusted certificate (%2)")
                         .arg(m_folder.host(), problems.join(QStringLiteral("; ")));
    if (!certificate.isNull()) {
        const QLocale german(QLocale::German, QLocale::Germany);
        const QString format = QStringLiteral("dd.MM.yyyy HH:mm");
        failure.certificateDescription =
            tr("Ausgestellt für: %1\nAussteller: %2\nGültig von %3 bis %4\nProblem: %5")
                .arg(certificate.subjectDisplayName(), certificate.issuerDisplayName(),
                     german.toString(certificate.effectiveDate().toLocalTime(), format),
                     german.toString(certificate.expiryDate().toLocalTime(), format),
                     problems.join(QStringLiteral("; ")));
    } else {
        failure.certificateDescription = tr("Der Server zeigt kein Zertifikat.\nProblem: %1")
                                             .arg(problems.join(QStringLiteral("; ")));
    }
}

// Turns a multistatus into the plain files directly in the folder. For the folder "/dav/notes/",
// the href "/dav/notes/a%20b.json" gives the name "a b.json". The result is false for text that
// isn't a multistatus or is broken XML, and the file list is then empty; the error pointer may be
// null.
bool WebDavTarget::parseListing(const QByteArray& xmlText, const QUrl& requestUrl,
                                QList<SyncFile>* files, QString* error)
{
    files->clear();
    const QString folderPath = decodedFolderPath(requestUrl);
    QXmlStreamReader xml(xmlText);
    if (!xml.readNextStartElement() || !isDav(xml, u"multistatus")) {
        if (error) {
            *error = xml.hasError() ? xml.errorString() : QStringLiteral("not a DAV multistatus");
        }
        return false;
    }
    while (xml.readNextStartElement()) {
        if (!isDav(xml, u"response")) {
            xml.skipCurrentElement();
            continue;
        }
        DavEntry entry;
        readResponse(xml, entry);
        // Sub-folders, and the folder itself where it is marked as a collection, aren't note
        // files.
        if (entry.href.isEmpty() || entry.collection) {
            continue;
        }
        // An href is a path (or a whole address) with its characters percent-encoded, in
        // whatever case of hex digits the server likes.
        const QString path =
            requestUrl.resolved(QUrl(entry.href, QUrl::TolerantMode)).path(QUrl::FullyDecoded);
        // Both sides are fully decoded, so "%2d" and "%2D" or an escape the server didn't need
        // make no difference. Entries outside the folder are passed over without failing the
        // listing.
        if (!path.startsWith(folderPath)) {
            continue;
        }
        const QString name = path.mid(folderPath.size());
        if (name.isEmpty() || name.contains(QLatin1Char('/'))) {
            continue; // the folder itself, or something deeper
        }
        SyncFile file;
        file.name = name;
        // A server without ETags still changes the time or the size with the content.
        file.version = !entry.etag.isEmpty()
                           ? entry.etag
                           : (entry.modified.isEmpty() && entry.length.isEmpty()
                                  ? QString()
                                  : entry.modified + QLatin1Char('-') + entry.length);
        files->append(file);
    }
    // The loop also ends when the XML breaks off in the middle. The files read so far are thrown
    // away, because a partial listing would look as if the rest had been deleted on the server.
    if (xml.hasError()) {
        files->clear();
        if (error) {
            *error = xml.errorString();
        }
        return false;
    }
    return true;
}
