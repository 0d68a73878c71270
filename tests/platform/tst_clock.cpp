/*
 * Checks the text built from a creation time, first for a given moment and then for the current
 * time, which FakeClock sets to chosen values.
 */
#include "platform/clock.h"
#include "support/coretestenv.h"

#include <QLocale>

class tst_Clock : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void creationTimeIsDateCommaTimeWithSecondsWithoutZone()
    {
        // Minute 5 and second 7 must appear with two digits, as 05 and 07.
        const QDateTime when(QDate(2026, 12, 18), QTime(9, 5, 7));
        const QString text = Platform::creationTimeText(when);
        const QLocale locale = QLocale::system();
        const QString date = locale.toString(when.date(), QLocale::ShortFormat);
        QVERIFY2(text.startsWith(date + QStringLiteral(", ")), qPrintable(text));
        const QString time = text.mid(date.size() + 2);
        QVERIFY2(time.contains(QStringLiteral("05")) && time.contains(QStringLiteral("07")),
                 qPrintable(time));
        QVERIFY2(!time.contains(when.timeZoneAbbreviation()), qPrintable(time));
        QCOMPARE(time, time.trimmed());
    }

    void stampsInARowFollowTheClock()
    {
        const QDateTime start(QDate(2026, 12, 18), QTime(23, 59, 58, 900));
        FakeClock clock(start);
        Platform::CreationTimeStamps stamps;
        QCOMPARE(stamps.now(), Platform::creationTimeText(start));
        clock.time = start.addMSecs(50); // the same second
        QCOMPARE(stamps.now(), Platform::creationTimeText(start));
        // From 23:59:58.900 these offsets reach the next second, midnight exactly, one second
        // after it, and the same time a day later. A stamp kept from an earlier call must be
        // renewed each time, date included.
        for (const qint64 later : {100, 1100, 2100, 86400 * 1000}) {
            clock.time = start.addMSecs(later);
            QCOMPARE(stamps.now(), Platform::creationTimeText(clock.time));
        }
        // Time may also run backwards, so a stored stamp must not be reused merely because the new
        // time is earlier.
        clock.time = start.addSecs(-3600); // the clock set back
        QCOMPARE(stamps.now(), Platform::creationTimeText(clock.time));
    }

    void theClockSeamFixesTheTime()
    {
        const QDateTime fixed(QDate(2001, 2, 3), QTime(4, 5, 6));
        FakeClock clock(fixed);
        QCOMPARE(Platform::now(), fixed);
        QCOMPARE(Platform::creationTimeText(), Platform::creationTimeText(fixed));
    }
};

TAVLIN_CORE_TEST_MAIN(tst_Clock)
#include "tst_clock.moc"
