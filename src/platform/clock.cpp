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
    return locale.toString(when.date(), QLocale::ShortFormat) + QStringLiteral(", ") +
           locale.toString(when.time(), QLocale::LongFormat);
}

QString creationTimeText()
{
    return creationTimeText(now());
}

} // namespace Platform
