/*
 * Turns the application's and the screens' change signals into one delayed report. Each signal
 * ends in changed(), which restarts a single-shot timer; its timeout emits the free areas as they
 * are at that moment, not as they were at the first change.
 */
#include "rescue/screenwatcher.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

ScreenWatcher::ScreenWatcher(QObject* parent) : QObject(parent), m_settle(new QTimer(this))
{
    m_settle->setSingleShot(true);
    m_settle->setInterval(SettleMs);
    connect(m_settle, &QTimer::timeout, this,
            [this] { Q_EMIT screensChanged(availableGeometries()); });
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    // Without a GUI application there are no screens to follow, and the watcher stays silent.
    if (!app) {
        return;
    }
    connect(app, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
        watch(screen);
        changed();
    });
    connect(app, &QGuiApplication::screenRemoved, this, &ScreenWatcher::changed);
    connect(app, &QGuiApplication::primaryScreenChanged, this, &ScreenWatcher::changed);
    for (QScreen* screen : QGuiApplication::screens()) {
        watch(screen);
    }
}

void ScreenWatcher::watch(QScreen* screen)
{
    // UniqueConnection keeps a screen passed here twice from being connected twice.
    connect(screen, &QScreen::geometryChanged, this, &ScreenWatcher::changed, Qt::UniqueConnection);
    connect(screen, &QScreen::availableGeometryChanged, this, &ScreenWatcher::changed,
            Qt::UniqueConnection);
}

void ScreenWatcher::changed()
{
    // Starting a running timer begins its wait again: changes at 0, 100 and 250 ms give one report
    // at 550 ms.
    m_settle->start();
}

QList<QRect> ScreenWatcher::availableGeometries()
{
    QList<QRect> areas;
    for (const QScreen* screen : QGuiApplication::screens()) {
        areas.append(screen->availableGeometry());
    }
    return areas;
}

QRect ScreenWatcher::primaryFreeArea()
{
    const QScreen* primary = QGuiApplication::primaryScreen();
    return primary ? primary->availableGeometry() : QRect();
}
