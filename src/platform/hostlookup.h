#pragma once

#include <QObject>
#include <QString>
#include <functional>

namespace Platform {

// Looking a host name up in the name service, IPv4 only, through one seam so tests need no DNS.
class HostLookupService {
public:
    virtual ~HostLookupService() = default;
    // Starts the lookup of a name (already trimmed, not empty) and calls done with the first
    // IPv4 address found as dotted decimal text, or the empty text when the name does not
    // resolve. done runs on the thread of context, once, and never after context is gone;
    // it may run before lookup() returns.
    virtual void lookup(const QString& name, QObject* context,
                        std::function<void(const QString& address)> done) = 0;
};

// How long resolveHostAddress waits for the name service before it counts a name as unknown.
inline constexpr int HostLookupTimeoutMs = 10000;

// The address as the name service knows it: leading and trailing spaces removed, a dotted IPv4
// address as itself, a name as its first IPv4 address in dotted decimal; the empty text when
// it does not resolve (or the lookup takes longer than HostLookupTimeoutMs). Waits on a local
// event loop, so windows, timers and sockets stay live meanwhile.
QString resolveHostAddress(const QString& address);

// The same without waiting: done gets the result (see HostLookupService::lookup).
void lookupHostAddress(const QString& address, QObject* context,
                       std::function<void(const QString& address)> done);

// Installs a service; nullptr brings back the real one (QHostInfo). The caller keeps ownership.
void setHostLookupService(HostLookupService* service);

} // namespace Platform
