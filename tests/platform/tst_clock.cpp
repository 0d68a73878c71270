/*
 * Checks the text made for a creation time under different regional settings, and that a replaced
 * clock fixes the time the platform code reads. The locales are built once into a temporary folder
 * that LOCPATH names, and rows that need them are skipped where this fails. Tests put settings
 * into the process environment and leave it to cleanup() to take them out again. The stamp and
 * clock tests compare with creationTimeText() of a known time, so they hold under any setting.
 */
#include "platform/clock.h"
#include "support/coretestenv.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

class tst_Clock : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Two regional settings made for this run only (the machine may have none but C).
    void initTestCase()
    {
        QVERIFY(m_locales.isValid());
        for (const char* name : {"de_DE", "en_US"}) {
            const QString target = m_locales.filePath(QLatin1String(name) + ".UTF-8");
            const int made =
                QProcess::execute(QStringLiteral("localedef"),
                                  {QStringLiteral("-i"), QLatin1String(name), QStringLiteral("-f"),
                                   QStringLiteral("UTF-8"), target});
            // A tool that cannot be started gives a negative code, so it counts as a failure too.
            // One failure clears the flag for both locales, and a later success does not set it
            // again.
            m_haveLocales = m_haveLocales && made == 0 && QFileInfo(target).isDir();
        }
        qputenv("LOCPATH", QFile::encodeName(m_locales.path()));
    }

    void cleanup()
    {
        // Qt Test calls this after each data row, so a LANG set by one row cannot decide the next.
        // LOCPATH is left alone because later rows still need it.
        for (const char* variable : {"LC_ALL", "LC_TIME", "LANG"}) {
            qunsetenv(variable);
        }
    }

    void creationTimeFollowsTheRegionalSetting_data()
    {
        QTest::addColumn<QByteArray>("lcAll");
        QTest::addColumn<QByteArray>("lcTime");
        QTest::addColumn<QByteArray>("lang");
        QTest::addColumn<bool>("needsLocales");
        QTest::addColumn<QString>("expected");
        const QString german = QStringLiteral("18.12.2026, 09:05:07");
        const QString american = QStringLiteral("12/18/2026, 09:05:07 AM");
        QTest::newRow("nothing set")
            << QByteArray() << QByteArray() << QByteArray() << false << german;
        QTest::newRow("LANG=C") << QByteArray() << QByteArray() << QByteArray("C") << false
                                << german;
        QTest::newRow("LC_ALL=POSIX")
            << QByteArray("POSIX") << QByteArray() << QByteArray() << false << german;
        QTest::newRow("LANG=C.UTF-8")
            << QByteArray() << QByteArray() << QByteArray("C.UTF-8") << false << german;
        QTest::newRow("not installed")
            << QByteArray() << QByteArray() << QByteArray("xx_YY.UTF-8") << false << german;
        QTest::newRow("LC_TIME=de_DE")
            << QByteArray() << QByteArray("de_DE.UTF-8") << QByteArray() << true << german;
        QTest::newRow("LANG=en_US")
            << QByteArray() << QByteArray() << QByteArray("en_US.UTF-8") << true << american;
        QTest::newRow("LC_TIME before LANG") << QByteArray() << QByteArray("en_US.UTF-8")
                                             << QByteArray("de_DE.UTF-8") << true << american;
        // German is also the text when en_US is missing, so without the locales this row would
        // pass without proving that LC_ALL=C wins over LC_TIME.
        QTest::newRow("LC_ALL before LC_TIME")
            << QByteArray("C") << QByteArray("en_US.UTF-8") << QByteArray() << true << german;
        QTest::newRow("LC_ALL=de_DE before LANG") << QByteArray("de_DE.UTF-8") << QByteArray()
                                                  << QByteArray("en_US.UTF-8") << true << german;
    }
    void creationTimeFollowsTheRegionalSetting()
    {
        QFETCH(QByteArray, lcAll);
        QFETCH(QByteArray, lcTime);
        QFETCH(QByteArray, lang);
        QFETCH(bool, needsLocales);
        QFETCH(QString, expected);
        if (needsLocales && !m_haveLocales) {
            QSKIP("localedef could not make the locales");
        }
        const std::pair<const char*, QByteArray> settings[] = {
            {"LC_ALL", lcAll}, {"LC_TIME", lcTime}, {"LANG", lang}};
        for (const auto& [variable, value] : settings) {
            // An empty column means the variable stays unset, which differs from setting it to an
            // empty text.
            if (!value.isEmpty()) {
                qputenv(variable, value);
            }
        }
        const QDateTime when(QDate(2026, 12, 18), QTime(9, 5, 7));
        QCOMPARE(Platform::creationTimeText(when), expected);
    }

    // The afternoon in the German form has 24 hours, the year all four digits.
    void theGermanFormOfTheLastSecondOfTheYear()
    {
        qputenv("LANG", "C");
        QCOMPARE(Platform::creationTimeText(QDateTime(QDate(2026, 12, 31), QTime(16, 6, 24))),
                 QStringLiteral("31.12.2026, 16:06:24"));
    }

    void stampsInARowFollowTheClock()
    {
        // From 23:59:58.900, 50 ms stay in the second, 100 ms reach 23:59:59, 1100 ms reach
        // midnight of the 19th, 2100 ms the second after, and 86400 s the same time a day later.
        const QDateTime start(QDate(2026, 12, 18), QTime(23, 59, 58, 900));
        FakeClock clock(start);
        Platform::CreationTimeStamps stamps;
        QCOMPARE(stamps.now(), Platform::creationTimeText(start));
        clock.time = start.addMSecs(50); // the same second
        QCOMPARE(stamps.now(), Platform::creationTimeText(start));
        for (const qint64 later : {100, 1100, 2100, 86400 * 1000}) {
            clock.time = start.addMSecs(later);
            QCOMPARE(stamps.now(), Platform::creationTimeText(clock.time));
        }
        clock.time = start.addSecs(-3600); // the clock set back
        // A stamp renewed only when time moves forward would still show the later text here.
        QCOMPARE(stamps.now(), Platform::creationTimeText(clock.time));
    }

    void theClockSeamFixesTheTime()
    {
        const QDateTime fixed(QDate(2001, 2, 3), QTime(4, 5, 6));
        FakeClock clock(fixed);
        QCOMPARE(Platform::now(), fixed);
        QCOMPARE(Platform::creationTimeText(), Platform::creationTimeText(fixed));
    }

private:
    QTemporaryDir m_locales;
    // Starts as true because initTestCase() only ever narrows it with "and".
    bool m_haveLocales = true;
};

TAVLIN_CORE_TEST_MAIN(tst_Clock)
#include "tst_clock.moc"
