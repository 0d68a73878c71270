#include "platform/clock.h"

#include <QByteArray>
#include <QStringDecoder>

#include <clocale>
#include <ctime>
#include <langinfo.h>

namespace Platform {
namespace {

class SystemClock final : public ClockService {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    qint64 secondsSinceEpoch() const override { return QDateTime::currentSecsSinceEpoch(); }
};

const ClockService* current = nullptr;

const ClockService& activeClock()
{
    static const SystemClock systemClock;
    return current ? *current : systemClock;
}

} // namespace

QDateTime now()
{
    return activeClock().now();
}

qint64 secondsSinceEpoch()
{
    return activeClock().secondsSinceEpoch();
}

void setClockService(ClockService* service)
{
    current = service;
}

QString creationTimeText(const QDateTime& when)
{
    return creationTimeText(when, timeLocaleName());
}

QByteArray timeLocaleName()
{
    // The order in which the C library picks the locale of a category.
    for (const char* variable : {"LC_ALL", "LC_TIME", "LANG"}) {
        const QByteArray value = qgetenv(variable);
        if (!value.isEmpty()) {
            return value;
        }
    }
    return QByteArrayLiteral("C");
}

QString creationTimeText(const QDateTime& when, const QByteArray& localeName)
{
    // The C library's formats of the locale, not Qt's: Qt shortens the year of most short
    // date formats to two digits, which the desktop's own clock and file lists do not.
    const bool neutral = localeName == "C" || localeName == "POSIX" || localeName.startsWith("C.");
    locale_t locale = neutral ? locale_t(nullptr)
                              : newlocale(LC_TIME_MASK, localeName.constData(), locale_t(nullptr));
    if (!locale) {
        // No regional setting (or one that is not installed, which the C library treats as
        // none): the German form of the interface.
        return when.toString(QStringLiteral("dd.MM.yyyy, HH:mm:ss"));
    }
    const QByteArray format =
        QByteArray(nl_langinfo_l(D_FMT, locale)) + ", " + QByteArray(nl_langinfo_l(T_FMT, locale));
    const QDate date = when.date();
    const QTime time = when.time();
    std::tm parts{};
    parts.tm_year = date.year() - 1900;
    parts.tm_mon = date.month() - 1;
    parts.tm_mday = date.day();
    parts.tm_wday = date.dayOfWeek() % 7;
    parts.tm_yday = date.dayOfYear() - 1;
    parts.tm_hour = time.hour();
    parts.tm_min = time.minute();
    parts.tm_sec = time.second();
    parts.tm_isdst = -1;
    char buffer[256];
    const size_t length = strftime_l(buffer, sizeof buffer, format.constData(), &parts, locale);
    QStringDecoder decoder(nl_langinfo_l(CODESET, locale));
    freelocale(locale);
    const QByteArray bytes(buffer, qsizetype(length));
    if (length == 0) {
        return when.toString(QStringLiteral("dd.MM.yyyy, HH:mm:ss"));
    }
    return decoder.isValid() ? QString(decoder(bytes)) : QString::fromLocal8Bit(bytes);
}

QString creationTimeText()
{
    return creationTimeText(now());
}

QString CreationTimeStamps::now()
{
    const qint64 second = secondsSinceEpoch();
    if (second != m_second) {
        m_text = creationTimeText(Platform::now());
        m_second = second;
    }
    return m_text;
}

} // namespace Platform
