#pragma once

#include <QByteArray>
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

// A note's creation-time text: the date in the short date format of the user's regional setting
// for times (LC_ALL, LC_TIME or LANG, as the C library takes them), ", ", the time in its time
// format. Without a regional setting (the C or POSIX locale of a fresh system, or a locale that
// is not installed) the German form of the interface: "31.12.2026, 16:06:24". It is shown and
// stored as text and never parsed again.
QString creationTimeText(const QDateTime& when);
QString creationTimeText();
// The same for the locale of that name ("de_DE.UTF-8", "C").
QString creationTimeText(const QDateTime& when, const QByteArray& localeName);
// The locale name the C library takes for times from the environment.
QByteArray timeLocaleName();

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
