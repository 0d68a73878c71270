#include "platform/screenposition.h"
#include "support/testenv.h"

#include <QWidget>

// Without an X server (here Qt's offscreen platform, which offers the X11 interface without a
// connection) nothing is asked and nothing is known: a move is then taken as reported.
class tst_ScreenPosition : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void withoutAnXServerNothingIsKnown()
    {
        QWidget window(nullptr, Qt::FramelessWindowHint | Qt::Tool);
        window.setGeometry(40, 30, 200, 100);
        QCOMPARE(windowPositionOnScreen(&window), std::nullopt);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(windowPositionOnScreen(&window), std::nullopt);
        QCOMPARE(windowGeometryOnScreen(&window), std::nullopt);
        QCOMPARE(windowPositionOnScreen(nullptr), std::nullopt);
        // Nor is the mouse: a move the window manager runs is then waited out.
        QCOMPARE(pointerButtons(), std::nullopt);
    }
};

TAVLIN_TEST_MAIN(tst_ScreenPosition)
#include "tst_screenposition.moc"
