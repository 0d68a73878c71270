#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

namespace Platform {

// The clock behind every creation time, so tests can fix the time.
class ClockService {
public:
    virtual ~ClockService() = default;
    virtual QDateTime now() const = 0;
    // The same moment as whole seconds since 1970 (UTC); the system clock gives them without the
    // conversion to local time that now() makes.
    virtual qint64 secondsSinceEpoch() const { return now().toSecsSinceEpoch(); }
};

QDateTime now();
qint64 secondsSinceEpoch();
void setClockService(ClockService* service);

// A note's creation-time text: the date in the system's short date format, ", ", the time in the
// system's time format. It is shown and stored as text and never parsed again.
QString creationTimeText(const QDateTime& when);
QString creationTimeText();

// Creation times for notes stamped one after another (a transfer of many notes): the text
// changes once a second, so it is made once a second.
class CreationTimeStamps {
public:
    QString now();

private:
    std::optional<qint64> m_second; // of m_text
    QString m_text;
};

} // namespace Platform
