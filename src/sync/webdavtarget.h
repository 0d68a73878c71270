#pragma once

#include "sync/synctarget.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QQueue>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;
class QSslError;
class QAuthenticator;

// A WebDAV folder (Nextcloud, ownCloud, Apache's mod_dav, a NAS) as the place the notes are kept
// in step with. A listing is one PROPFIND of depth 1 asking for the ETags; a file is fetched with
// GET, written whole with one PUT (If-Match: the version it replaces, If-None-Match: * for a new
// one) and removed with DELETE (If-Match). The version of a file is its ETag exactly as the
// server gives it, a weak one with its "W/".
//
// The password answers the server's first request for it, once per request: a server that asks
// again has refused it (Kind::Authentication), so a wrong password never loops. HTTPS is checked
// against the system's certificates; a certificate they do not vouch for is used only when its
// SHA-256 fingerprint is among the trusted ones, else the request fails with
// Kind::UntrustedCertificate naming the fingerprint, so the user can be asked. Plain http:// is
// only used for a local address (isLocalAddress()) or when allowed; otherwise every request fails
// with Kind::PlainHttp before anything is sent, password included.
//
// At most six requests are under way at once; the others wait in order. Each has a time-out that
// counts from when it is sent and restarts whenever bytes move.
class WebDavTarget final : public SyncTarget {
    Q_OBJECT

public:
    static constexpr int maxInFlight = 6;
    static constexpr int defaultTimeoutMs = 30000;

    WebDavTarget(const QUrl& folder, const QString& user, const QString& password,
                 QObject* parent = nullptr);
    ~WebDavTarget() override;

    // The folder as requests address it (with a trailing slash, without user or password).
    QUrl folder() const { return m_folder; }

    // SHA-256 fingerprints (raw bytes) of certificates the user accepted although the system
    // does not vouch for them.
    void setTrustedFingerprints(const QList<QByteArray>& fingerprints);
    // Whether plain http:// may be used for an address that is not local.
    void setPlainHttpAllowed(bool allowed);
    // How long a request may go without any bytes moving (milliseconds).
    void setTimeout(int ms);

    // Whether an address names this computer or the local network: localhost (and *.localhost),
    // 127/8, ::1, the private ranges 10/8, 172.16/12, 192.168/16, fc00::/7, link-local
    // (169.254/16, fe80::/10) and *.local names. Names are not looked up.
    static bool isLocalAddress(const QUrl& url);

    QString description() const override;
    void list(std::function<void(const SyncListing&)> done) override;
    void fetch(const QString& name, std::function<void(const SyncFetch&)> done) override;
    void store(const QString& name, const QByteArray& body, const QString& ifMatch,
               std::function<void(const SyncWrite&)> done) override;
    void remove(const QString& name, const QString& ifMatch,
                std::function<void(const SyncWrite&)> done) override;
    void abort() override;

    // Reads a PROPFIND answer (a DAV multistatus) for the folder at folderPath (decoded, with a
    // trailing slash): the files directly in it, without the folder itself and without
    // sub-folders. False (and *error) when the answer is not such XML.
    static bool parseListing(const QByteArray& xml, const QUrl& requestUrl, QList<SyncFile>* files,
                             QString* error);

private:
    struct Answer {
        int status = 0;
        QByteArray body;
        QByteArray etag;
        SyncFailure failure;
    };
    struct Request {
        QByteArray verb;
        QUrl url;
        QList<std::pair<QByteArray, QByteArray>> headers;
        QByteArray body;
        std::function<void(const Answer&)> done;
    };
    struct InFlight;

    QUrl fileUrl(const QString& name) const;
    // Why no request may be sent to the folder (Kind::None: it may).
    SyncFailure refusal() const;
    void enqueue(Request request);
    void startNext();
    void finished(QNetworkReply* reply);
    void answerLater(std::function<void(const Answer&)> done, const Answer& answer);
    void onAuthenticationRequired(QNetworkReply* reply, QAuthenticator* authenticator);
    void onSslErrors(QNetworkReply* reply, const QList<QSslError>& errors);

    QUrl m_folder;
    QString m_user;
    QString m_password;
    QList<QByteArray> m_trusted;
    bool m_plainHttpAllowed = false;
    int m_timeoutMs = defaultTimeoutMs;
    QNetworkAccessManager* m_network = nullptr;
    QQueue<Request> m_waiting;
    QHash<QNetworkReply*, std::shared_ptr<InFlight>> m_inFlight;
    // Counts abort() calls: an answer queued before one is dropped.
    quint64 m_generation = 0;
};
