#pragma once

#include "notes/notedata.h"
#include "support/programhome.h"

#include <QImage>
#include <QList>
#include <QMap>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>

// The real program inside a real desktop session (scripts/with-gnome-shell, scripts/with-kwin),
// seen and driven from outside over the session's own interfaces: the compositor's input
// (org.gnome.Mutter.RemoteDesktop), the notification area (StatusNotifierItem and its exported
// menu) and the X windows of its XWayland.
namespace DesktopSession {

// Which session the suite runs in (TAVLIN_DESKTOP, set by the scripts): "gnome-shell",
// "gnome-shell-appindicator", "kwin"; empty outside of them.
QString desktop();

// The real program with a store of its own in the session: started as the desktop starts it
// (its displays and buses, no platform chosen for it), killed with SIGKILL so that only what it
// saved on the way counts.
class DesktopProgram {
public:
    DesktopProgram() = default;
    // A failed test case leaves a screenshot of what the program showed (saveScreenshotOfFailure).
    ~DesktopProgram();
    DesktopProgram(const DesktopProgram&) = delete;
    DesktopProgram& operator=(const DesktopProgram&) = delete;

    ProgramHome home{ProgramHome::Screen::X11};

    // Stored before the start, as a note at a place in pixels (15 twips each).
    static NoteData note(const QString& text, QPoint at, bool foreground = false);
    bool store(const QList<NoteData>& notes, QString* error = nullptr);
    QList<NoteData> stored() const { return storedNotes(home); }

    // Starts an instance with the further environment (an empty value removes a variable).
    bool start(const QMap<QString, QString>& extra = {});
    // A second start while the first runs: it hands over to the first and ends.
    bool startSecond(const QMap<QString, QString>& extra = {});
    void kill();
    qint64 pid() const { return m_process.processId(); }
    bool runs() const { return m_process.state() == QProcess::Running; }
    QProcessEnvironment environment(const QMap<QString, QString>& extra) const;

private:
    QProcess m_process;
};

// Where the stored note stands, in pixels.
QPoint placeOf(const NoteData& note);

// A pointer and a keyboard of the compositor (mutter's remote desktop): events it handles as a
// user's, also for the grabs of a window move. Absolute places need a screen-cast stream of the
// monitor (PipeWire), as remote-desktop clients use.
class RemoteDesktop {
public:
    RemoteDesktop() = default;
    ~RemoteDesktop();
    RemoteDesktop(const RemoteDesktop&) = delete;
    RemoteDesktop& operator=(const RemoteDesktop&) = delete;

    // Opens the session; false (and why in error) where the compositor refused it.
    bool start(QString* error);
    bool isStarted() const { return !m_session.isEmpty(); }

    bool moveTo(QPoint at);
    bool press(bool down);
    bool click(QPoint at);
    // Press, a first step past the drag distance, then further steps to from + by, release: as a
    // hand does it, with time for the window manager to take the gesture over.
    bool drag(QPoint from, QPoint by);
    bool key(quint32 keysym);
    // Clicks until done() holds, a few times at most: a window that has just appeared may still
    // be on its way in (the shell animates it) and miss the first click, as a hand tries again.
    bool clickUntil(QPoint at, const std::function<bool()>& done);

    QString lastError() const { return m_lastError; }

private:
    bool call(const QString& method, const QVariantList& args);

    QString m_session;
    QString m_screenCast;
    QString m_stream;
    QString m_lastError;
};

// Everything KWin shows, as org.kde.KWin.ScreenShot2 gives it (the session lets any caller
// take it); a null image when it cannot (why in error).
QImage kwinScreenshot(QString* error);

// Where a test case failed: what the screen showed then, saved as
// <build>/Testing/<suite>-<test function>.png for a look afterwards (gnome-screenshot on GNOME,
// KWin's org.kde.KWin.ScreenShot2).
void saveScreenshotOfFailure();

// A StatusNotifierItem on the session bus: the name of its owner and its object.
struct StatusItem {
    QString service;
    QString path;
    bool operator==(const StatusItem&) const = default;
};
// The items registered with the session's StatusNotifierWatcher that the process owns.
QList<StatusItem> statusItemsOf(qint64 pid);
// Activate(x, y), as the shell sends it for a click on the icon.
bool activate(const StatusItem& item, QString* error);

// An item of a menu exported over com.canonical.dbusmenu, with its properties as sent.
struct MenuItem {
    int id = 0;
    QVariantMap properties;
    QList<MenuItem> children;
    QString label() const; // without the mnemonic marker
    bool isSeparator() const;
    bool isVisible() const;
    QString describe() const; // its properties, for a report
};
// The menu of the item, asked for as a tray host does once it is about to be shown.
bool exportedMenu(const StatusItem& item, MenuItem* root, QString* error);

// Where a control of the process's windows is on screen, found by the start of its accessible
// name (its text) over the session's accessibility bus (AT-SPI, as screen readers find them),
// each name of the list within the control of the one before; the process runs with
// QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1. An empty rectangle when there is none (why in error).
QRect accessibleExtents(qint64 pid, const QStringList& names, QString* error);

} // namespace DesktopSession
