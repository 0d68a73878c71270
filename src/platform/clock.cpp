#include "platform/clock.h"

#include <QLocale>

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
    const QLocale locale = QLocale::system();
    // The system's time format with seconds, as a clock shows it: Qt's long format also names
    // the time zone, which a note's time stamp does not carry.
    QString timeFormat = locale.timeFormat(QLocale::LongFormat);
    timeFormat.remove(QLatin1Char('t'));
    return locale.toString(when.date(), QLocale::ShortFormat) + QStringLiteral(", ") +
           locale.toString(when.time(), timeFormat.trimmed());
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
