#pragma once

#include "platform/hostlookup.h"

#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QTimer>

// A name service of a few names, so tests need no DNS. Names not in the table do not resolve.
// Answers come from the event loop (as the real lookup's do) unless immediate is set.
class FakeHostLookup final : public Platform::HostLookupService {
public:
    FakeHostLookup() { Platform::setHostLookupService(this); }
    ~FakeHostLookup() override { Platform::setHostLookupService(nullptr); }

    void lookup(const QString& name, QObject* context,
                std::function<void(const QString& address)> done) override
    {
        asked.append(name);
        const QString answer = addresses.value(name.toLower());
        if (immediate) {
            done(answer);
            return;
        }
        QTimer::singleShot(delayMs, context, [done, answer]() { done(answer); });
    }

    QHash<QString, QString> addresses; // lower-case name -> dotted address
    QStringList asked;
    bool immediate = false;
    int delayMs = 0;
};
