/*
 * Turns a host name or dotted address into IPv4 text, either by callback or by waiting. Both ways
 * share one path: trim, answer empty or literal input on the spot, and pass only real names to the
 * installed service. The waiting form wraps the callback form in a local event loop with a time
 * limit.
 */
#include "platform/hostlookup.h"

#include <QEventLoop>
#include <QHostAddress>
#include <QHostInfo>
#include <QPointer>
#include <QTimer>
#include <memory>

namespace Platform {
namespace {

class QtHostLookup final : public HostLookupService {
public:
    void lookup(const QString& name, QObject* context,
                std::function<void(const QString& address)> done) override
    {
        QHostInfo::lookupHost(name, context, [done](const QHostInfo& info) {
            QString first;
            if (info.error() == QHostInfo::NoError) {
                // Addresses of other protocols are skipped, so a name that has only IPv6 addresses
                // gives the empty text, just like a failed lookup.
                for (const QHostAddress& a : info.addresses()) {
                    if (a.protocol() == QAbstractSocket::IPv4Protocol) {
                        first = a.toString();
                        break;
                    }
                }
            }
            done(first);
        });
    }
};

HostLookupService*& installed()
{
    static HostLookupService* service = nullptr;
    return service;
}

HostLookupService& service()
{
    static QtHostLookup real;
    return installed() ? *installed() : real;
}

// A dotted IPv4 address is its own answer; the name service is not asked.
QString literalIPv4(const QString& text)
{
    QHostAddress a;
    // An IPv6 literal parses too, but is not accepted here and goes on to the service as if it
    // were a name.
    if (a.setAddress(text) && a.protocol() == QAbstractSocket::IPv4Protocol) {
        return a.toString();
    }
    return {};
}

} // namespace

void setHostLookupService(HostLookupService* s)
{
    installed() = s;
}

void lookupHostAddress(const QString& address, QObject* context,
                       std::function<void(const QString& address)> done)
{
    const QString name = address.trimmed();
    if (name.isEmpty()) {
        // This answer and the literal one below run the callback before the function returns, so
        // callers must be ready for that.
        done(QString());
        return;
    }
    const QString literal = literalIPv4(name);
    if (!literal.isEmpty()) {
        done(literal);
        return;
    }
    service().lookup(name, context, std::move(done));
}

QString resolveHostAddress(const QString& address)
{
    // The answer goes to a receiver that lives only as long as this call, so a late answer
    // after the time-out is dropped.
    QObject receiver;
    QEventLoop loop;
    // The optional tells "no answer yet" from "answered with the empty text".
    auto result = std::make_shared<std::optional<QString>>();
    lookupHostAddress(address, &receiver, [result, &loop](const QString& found) {
        *result = found;
        loop.quit();
    });
    // An answer that came during the call has already used up its quit(), which does nothing on a
    // loop not yet running; entering the loop then would wait out the whole time limit.
    if (!result->has_value()) {
        QTimer timeout;
        timeout.setSingleShot(true);
        QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
        timeout.start(HostLookupTimeoutMs);
        loop.exec();
    }
    // After a time-out the optional is still unset and the empty text is returned.
    return result->value_or(QString());
}

} // namespace Platform
