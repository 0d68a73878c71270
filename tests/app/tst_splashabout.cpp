#include "app/frmabout.h"
#include "app/frmsplash.h"
#include "platform/programsettings.h"
#include "platform/windowgeometry.h"
#include "support/testenv.h"

#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

namespace {

frmSplash* openSplash()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* s = qobject_cast<frmSplash*>(w)) {
            return s;
        }
    }
    return nullptr;
}

} // namespace

class tst_SplashAbout : public QObject {
    Q_OBJECT

private:
    FakeScreen m_screen{24, 15, 15};

private Q_SLOTS:
    void cleanup()
    {
        qunsetenv("TAVLIN_SPLASH_MS");
        if (frmAbout* box = AboutBox()) {
            delete box;
        }
    }

    void splashDuration_data()
    {
        QTest::addColumn<QByteArray>("env");
        QTest::addColumn<bool>("set");
        QTest::addColumn<int>("ms");
        QTest::newRow("unset") << QByteArray() << false << 2500;
        QTest::newRow("set by a test") << QByteArray("40") << true << 40;
        QTest::newRow("zero") << QByteArray("0") << true << 0;
        QTest::newRow("empty") << QByteArray("") << true << 2500;
        QTest::newRow("negative") << QByteArray("-5") << true << 2500;
        QTest::newRow("not a number") << QByteArray("bald") << true << 2500;
    }
    void splashDuration()
    {
        QFETCH(QByteArray, env);
        QFETCH(bool, set);
        QFETCH(int, ms);
        if (set) {
            qputenv("TAVLIN_SPLASH_MS", env);
        }
        QCOMPARE(frmSplash::DisplayMilliseconds(), ms);
        frmSplash splash;
        QCOMPARE(splash.tmrHide->interval(), ms);
        QVERIFY(splash.tmrHide->isActive()); // running from the moment it is loaded
        QVERIFY(splash.tmrHide->isSingleShot());
    }

    void splashLooksAsDesigned()
    {
        frmSplash splash;
        QCOMPARE(splash.windowTitle(), QStringLiteral("Bitte warten..."));
        QCOMPARE(splash.lblMessage->text(), QStringLiteral("Tavlin wird gestartet..."));
        QCOMPARE(splash.lblMessage->geometry().topLeft(), TwipsToPixels(1110, 375, 1, 1).topLeft());
        QCOMPARE(splash.lblMessage->width(), TwipsToPixels(1770, 1).width());
        QCOMPARE(splash.size(), TwipsToPixels(3270, 945));
        QVERIFY(!splash.imgIcon->pixmap().isNull());
        QVERIFY(splash.imgIcon->x() < splash.lblMessage->x());
        QCOMPARE(splash.windowFlags() & Qt::WindowType_Mask, Qt::Tool); // no task-bar button
        const QRect screen = splash.screen()->geometry();
        QCOMPARE(splash.pos(), CentredTopLeft(screen, splash.size()));
    }

    void splashHoldsUntilItsTimerFires()
    {
        qputenv("TAVLIN_SPLASH_MS", "30");
        bool shownModal = false;
        bool timerRunning = false;
        QPointer<frmSplash> seen;
        QTimer::singleShot(0, [&] {
            seen = openSplash();
            shownModal = seen && seen->isVisible() && seen->isModal();
            timerRunning = seen && seen->tmrHide->isActive();
        });
        ShowSplash();
        QVERIFY(shownModal);
        QVERIFY(timerRunning);
        QVERIFY(seen.isNull()); // unloaded once it closed
        QCOMPARE(openSplash(), nullptr);
    }

    void splashIgnoresEscapeAndClose()
    {
        qputenv("TAVLIN_SPLASH_MS", "100");
        bool stillThere = false;
        QTimer::singleShot(0, [&] {
            frmSplash* s = openSplash();
            QTest::keyClick(s, Qt::Key_Escape);
            s->close();
            stillThere = s->isVisible() && s->tmrHide->isActive();
        });
        ShowSplash();
        QVERIFY(stillThere);
    }

    void centring_data()
    {
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<QSize>("window");
        QTest::addColumn<QPoint>("topLeft");
        QTest::newRow("even") << QRect(0, 0, 1024, 768) << QSize(224, 68) << QPoint(400, 350);
        QTest::newRow("odd rest rounds down")
            << QRect(0, 0, 1025, 769) << QSize(218, 63) << QPoint(403, 353);
        QTest::newRow("second screen")
            << QRect(1920, 0, 1280, 1024) << QSize(445, 409) << QPoint(1920 + 417, 307);
        QTest::newRow("larger than the screen")
            << QRect(0, 0, 640, 480) << QSize(800, 600) << QPoint(-80, -60);
    }
    void centring()
    {
        QFETCH(QRect, screen);
        QFETCH(QSize, window);
        QFETCH(QPoint, topLeft);
        QCOMPARE(CentredTopLeft(screen, window), topLeft);
    }

    void aboutTexts()
    {
        ShowAbout();
        frmAbout* box = AboutBox();
        QVERIFY(box);
        QVERIFY(box->isVisible());
        QVERIFY(!box->isModal());
        QCOMPARE(box->windowTitle(), QStringLiteral("Tavlin 1.6 - Info"));
        QCOMPARE(box->size(), TwipsToPixels(6675, 6135));
        QCOMPARE(box->lblTitle->text(), QStringLiteral("Tavlin"));
        QCOMPARE(box->lblTitle->font().pointSize(), 18);
        QCOMPARE(box->lblVersion->text(), QStringLiteral("Version 1.6.1"));
        QCOMPARE(box->lblVersion->font().pointSize(), 12);
        QCOMPARE(box->lblVersion->x(), TwipsToPixels(1080, 1).width());
        const std::pair<QLabel*, const char*> texts[] = {
            {box->lblDescription,
             "... hilft Ihnen, das Notizzettel-Chaos auf Ihrem Schreibtisch zu vermeiden."},
            {box->Label4, "Heften Sie einfach eine Tavlin-Notiz auf Ihren Bildschirm."},
            {box->Label5, "Sie können die Notizen"},
            {box->Label6, "- frei auf Ihrem Windows-Desktop anordnen,"},
            {box->Label7, "- Ihren Wünschen gemäß formatieren,"},
            {box->Label8, "- in eine Datei exportieren und wieder daraus importieren,"},
            {box->Label9, "- ausdrucken,"},
            {box->Label11, "- per E-Mail verschicken und"},
            {box->Label12, "- innerhalb eines Netzwerkes versenden."},
        };
        int lastTop = box->lblVersion->y();
        for (const auto& [label, text] : texts) {
            QCOMPARE(label->text(), QString::fromUtf8(text));
            QCOMPARE(label->x(), TwipsToPixels(720, 1).width());
            QVERIFY(label->y() > lastTop); // top to bottom in this order
            lastTop = label->y();
        }
        // The notices and addresses are settings.
        QCOMPARE(box->Label10->text(), ProgramSettings::DistributionNotice());
        QVERIFY(box->Label10->wordWrap());
        QCOMPARE(box->Label10->width(), TwipsToPixels(5700, 1).width());
        QCOMPARE(box->Label2->text(), ProgramSettings::RightsNotice());
        QCOMPARE(box->Label1->text(),
                 QStringLiteral("E-Mail: ") + ProgramSettings::ContactAddress());
        QCOMPARE(box->Label3->text(),
                 QStringLiteral("Homepage: ") + ProgramSettings::HomepageAddress());
        QVERIFY(!ProgramSettings::ContactAddress().isEmpty());
        QVERIFY(ProgramSettings::HomepageAddress().startsWith(QStringLiteral("https://")));
        QVERIFY(box->Line1->y() > box->Label12->y() && box->Line1->y() < box->Label10->y());
        QVERIFY(box->Line2->y() > box->Label3->y() && box->Line2->y() < box->cmdOK->y());
        QCOMPARE(box->Line1->frameShadow(), QFrame::Sunken);
        QCOMPARE(box->cmdOK->text(), QStringLiteral("&OK"));
        QCOMPARE(box->cmdOK->geometry(), TwipsToPixels(4995, 5520, 1380, 345));
        QVERIFY(box->cmdOK->isDefault());
        QVERIFY(!box->picIcon->pixmap().isNull());
        QCOMPARE(box->pos(), CentredTopLeft(box->screen()->geometry(), box->size()));
    }

    void aboutIsOneWindow()
    {
        ShowAbout();
        QPointer<frmAbout> first = AboutBox();
        ShowAbout();
        QCOMPARE(AboutBox(), first.data());
        QVERIFY(first->isVisible());
    }

    void aboutCloses_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("OK") << "ok";
        QTest::newRow("Enter") << "enter";
        QTest::newRow("Escape") << "escape";
        QTest::newRow("close box") << "close";
    }
    void aboutCloses()
    {
        QFETCH(QString, how);
        ShowAbout();
        QPointer<frmAbout> box = AboutBox();
        if (how == "ok") {
            QTest::mouseClick(box->cmdOK, Qt::LeftButton);
        } else if (how == "enter") {
            QTest::keyClick(box, Qt::Key_Return);
        } else if (how == "escape") {
            QTest::keyClick(box, Qt::Key_Escape);
        } else {
            QVERIFY(box->close());
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(box.isNull()); // unloaded
        QCOMPARE(AboutBox(), nullptr);
        ShowAbout(); // and loaded again on the next use
        QVERIFY(AboutBox());
    }
};

TAVLIN_TEST_MAIN(tst_SplashAbout)
#include "tst_splashabout.moc"
