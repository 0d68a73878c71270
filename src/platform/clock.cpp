#include "platform/clock.h"

#include <QLocale>

namespace Platform {
namespace {

class SystemClock final : public ClockService {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

const ClockService* current = nullptr;

} // namespace

QDateTime now()
{
    static const SystemClock systemClock;
    return (current ? current : &systemClock)->now();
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

} // namespace Platform
