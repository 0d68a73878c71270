#pragma once

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>

// The real program on a real X server, seen and driven from outside as a user would: xdotool
// for the pointer, the keyboard and the windows, ImageMagick's import for what the screen shows.
namespace XSession {

// How long a window may take to come or go (a program starting under sanitizers is slow).
constexpr int WindowTimeout = 20000;

struct ToolRun {
    int exitCode = -1; // -1: crashed or did not end
    QString output;    // both channels
    bool ok() const { return exitCode == 0; }
};

// Runs a tool to its end and returns its exit code and what it printed on both channels.
ToolRun runTool(const QString& program, const QStringList& args,
                const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment(),
                int timeoutMs = 30000);

// Runs xdotool and returns what it printed (empty when it failed or found nothing).
QString xdo(const QStringList& args);
void keys(const QStringList& names);
void type(const QString& text);

QRect windowGeometry(const QString& id);

// The program's windows on screen: the tray icons (small and square; trayIcon is the last of
// them), the note windows (no caption of their own) and the rest (dialogs, message boxes,
// menus), by caption and by id.
struct Windows {
    QString trayIcon;
    QStringList trayIcons; // the program's own and those of notes minimized into the tray
    QStringList notes;
    QStringList captions;
    QStringList others; // the windows of the captions
};
Windows windowsAmong(const QStringList& ids);
QStringList visibleProgramWindowIds();
inline Windows programWindows()
{
    return windowsAmong(visibleProgramWindowIds());
}

// The visible window with exactly this caption, of any program (the file dialogs belong to the
// program, but are found the same way).
QStringList windowsNamed(const QString& caption);
inline QString windowNamed(const QString& caption)
{
    return windowsNamed(caption).value(0);
}
// Gives the window the keyboard and waits until the window manager has handed it over.
bool activate(const QString& id, int timeoutMs = WindowTimeout);
// Waits for the window and gives it the keyboard; empty when it did not come.
QString awaitWindow(const QString& caption);
bool windowGone(const QString& caption);

// Whose tray menu: its icon and the windows the menu will be one more of (by default those of
// any instance of the program on screen).
struct TrayOwner {
    std::function<QString()> trayIcon = [] { return programWindows().trayIcon; };
    std::function<QStringList()> windows = visibleProgramWindowIds;
};
// Waits for the tray icon and opens its menu with the right button; true once the menu is on
// screen and has the keyboard.
bool openTrayMenu(const TrayOwner& owner = {});
// Chooses an item of the open tray menu counted upwards from the last one (Up from no chosen
// item goes to the last one), then presses the keys of then.
void chooseFromTheEnd(int up, const QStringList& then = {QStringLiteral("Return")});
// "Notiz-Austausch" (the fifth item from the end of the tray menu) and its item at index.
bool chooseExchangeItem(int index, const TrayOwner& owner = {});

// A drag as a hand does it: press, a first step past the drag distance, then further steps,
// giving the window manager time to take the gesture over.
void drag(QPoint from, QPoint by);
// Where a dragged window ends: the window manager takes the gesture over once the pointer has
// moved past the drag distance, so the window trails the pointer by about that much.
bool near(QPoint actual, QPoint expected);
// Drags the window by a point of it (its text) until its top-left corner is near the target;
// where the window manager missed the start of a drag, the drag is tried again, as a hand does.
bool moveWindowTo(const QString& id, QPoint target);
// Pulls the corner grip until the bottom-right corner is near the target.
bool resizeWindowTo(const QString& id, QPoint bottomRight);

// The whole screen as the X server shows it, also saved to the file for a look afterwards.
QImage screenshot(const QString& savedAs);
// The share of the rectangle's pixels in exactly this colour.
double shareOf(const QImage& image, const QRect& area, QColor colour);
// The colour a note of a stored colour value is painted in on a screen of 24 bits (the X server
// of scripts/with-xserver).
QColor painted(qint32 color);

} // namespace XSession
