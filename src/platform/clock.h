#pragma once

#include <QDateTime>
#include <QString>

namespace Platform {

// The clock behind every creation time, so tests can fix the time.
class ClockService {
public:
    virtual ~ClockService() = default;
    virtual QDateTime now() const = 0;
};

QDateTime now();
void setClockService(ClockService* service);

// A note's creation-time text: the date in the system's short date format, ", ", the time in the
// system's time format. It is shown and stored as text and never parsed again.
QString creationTimeText(const QDateTime& when);
QString creationTimeText();

} // namespace Platform
