#pragma once

#include <QList>
#include <QObject>
#include <QRect>

class QScreen;
class QTimer;

// Tells when the screens have changed: one was added or removed, or one changed its size or the
// part of it that panels leave free. Several changes in a row (a monitor plugged in changes
// every screen's geometry) give one report, once they have settled.
class ScreenWatcher : public QObject {
    Q_OBJECT

public:
    // How long changes must rest before they are reported.
    static constexpr int SettleMs = 300;

    explicit ScreenWatcher(QObject* parent = nullptr);

    // The free areas (without panels) of all screens, in logical pixels.
    static QList<QRect> availableGeometries();
    // The free area of the primary screen, where new windows go.
    static QRect primaryFreeArea();

Q_SIGNALS:
    void screensChanged(const QList<QRect>& availableGeometries);

private:
    void watch(QScreen* screen);
    void changed();

    QTimer* m_settle;
};
