/*
 * Drives the program under test on a real desktop session and observes it from outside, over
 * D-Bus. A DesktopProgram stores notes, starts the executable with the session's display and bus
 * variables, and kills it at the end. RemoteDesktop injects pointer and keyboard input through
 * Mutter, and its input methods need a start() that succeeded, since they address the session and
 * stream kept there. The free functions find the program's tray items by process id, read their
 * menus, and look up where a named control stands on the accessibility bus. Calls block with a
 * time limit, and failures come back as a false, empty or null result, mostly with a text for the
 * test's message.
 */
#include "support/desktopsession.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QStandardPaths>
#include <QTest>

#include "notes/notestore.h"
#include "support/xsession.h"

#include <csignal>
#include <unistd.h>

namespace DesktopSession {

namespace {

// Both Mutter services use their bus name as the name of their manager interface too, so callOn()
// gets the same constant twice.
const QString MutterRemoteDesktop = QStringLiteral("org.gnome.Mutter.RemoteDesktop");
const QString MutterScreenCast = QStringLiteral("org.gnome.Mutter.ScreenCast");
const QString RemoteSession = QStringLiteral("org.gnome.Mutter.RemoteDesktop.Session");
const QString CastSession = QStringLiteral("org.gnome.Mutter.ScreenCast.Session");
constexpr int LeftButton = 0x110; // BTN_LEFT of linux/input-event-codes.h

// Blocks for up to ten seconds. A failure or timeout arrives as an error message in the reply, so
// callers check the reply's type before they use its arguments.
QDBusMessage callOn(const QString& service, const QString& path, const QString& interface,
                    const QString& method, const QVariantList& args = {})
{
    QDBusMessage m = QDBusMessage::createMethodCall(service, path, interface, method);
    m.setArguments(args);
    return QDBusConnection::sessionBus().call(m, QDBus::Block, 10000);
}

// Empty for a reply that is no error, so a caller can assign the result without asking first.
QString errorOf(const QDBusMessage& reply)
{
    return reply.type() == QDBusMessage::ErrorMessage
               ? reply.errorName() + QStringLiteral(": ") + reply.errorMessage()
               : QString();
}

// An invalid QVariant means failure. The error text is written only then, so a success leaves the
// caller's string as it was.
QVariant property(const QString& service, const QString& path, const QString& interface,
                  const QString& name, QString* error = nullptr)
{
    const QDBusMessage reply =
        callOn(service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
               QStringLiteral("Get"), {interface, name});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        if (error) {
            *error = errorOf(reply);
        }
        return {};
    }
    // Get wraps the value in a D-Bus variant, which has to be unwrapped before callers can convert
    // it.
    return qvariant_cast<QDBusVariant>(reply.arguments().constFirst()).variant();
}

// Reads one node of a dbusmenu layout: id, properties, then the children. Reading moves the
// argument forward, so the steps must follow the order of the wire format exactly.
MenuItem readMenuItem(const QDBusArgument& arg)
{
    MenuItem item;
    arg.beginStructure();
    arg >> item.id >> item.properties;
    arg.beginArray();
    while (!arg.atEnd()) {
        // Each child is a variant around a structure of the same shape, hence the detour through
        // QDBusVariant before the recursion.
        QDBusVariant child;
        arg >> child;
        item.children.append(readMenuItem(qvariant_cast<QDBusArgument>(child.variant())));
    }
    arg.endArray();
    arg.endStructure();
    return item;
}

} // namespace

// Names the desktop the suite runs on, empty when the variable is unset. The screenshot code
// compares it with "kwin" and with the prefix "gnome-shell".
QString desktop()
{
    return qEnvironmentVariable("TAVLIN_DESKTOP");
}

// Takes the place in pixels, while the note counts 15 units to the pixel: (100, 40) becomes left
// 1500 and top 600. The fixed size of 3000 by 1800 is 200 by 120 pixels. placeOf() turns the place
// back.
NoteData DesktopProgram::note(const QString& text, QPoint at, bool foreground)
{
    NoteData d;
    d.text = text;
    d.creationTime = QStringLiteral("03.05.2024, 09:15:00");
    d.color = NoteColor::Yellow;
    d.foreground = foreground;
    d.left = at.x() * 15.0;
    d.top = at.y() * 15.0;
    d.width = 3000;
    d.height = 1800;
    return d;
}

// The screenshot has to come before the kill, or the program's windows would be gone from the
// picture.
DesktopProgram::~DesktopProgram()
{
    if (runs() && QTest::currentTestFailed()) {
        saveScreenshotOfFailure();
    }
    kill();
}

// Goes through NoteStore on the path inside this object's home, so the notes land in the store of
// the test's own folders. The store is loaded before it is saved.
bool DesktopProgram::store(const QList<NoteData>& notes, QString* error)
{
    NoteStore store(home.storePath());
    store.load();
    return store.save(notes, error);
}

// Builds the environment in three layers: the test's own home, then the variables that lead to the
// running session, then the caller's extras.
QProcessEnvironment DesktopProgram::environment(const QMap<QString, QString>& extra) const
{
    QProcessEnvironment env = home.env();
    const QProcessEnvironment session = QProcessEnvironment::systemEnvironment();
    for (const char* name :
         {"DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS",
          "DBUS_SYSTEM_BUS_ADDRESS", "XDG_CURRENT_DESKTOP", "XDG_SESSION_TYPE"}) {
        const QString key = QString::fromLatin1(name);
        if (session.contains(key)) {
            env.insert(key, session.value(key));
        } else {
            // What the session lacks must not survive from the home's environment, or the program
            // could be led to a display or bus that this session does not have.
            env.remove(key);
        }
    }
    // The program chooses its platform itself, as it does for a user of the desktop.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    // The extras come last and so win over everything above, QT_QPA_PLATFORM included. An empty
    // value removes the variable: {"WAYLAND_DISPLAY", ""} starts the program without it.
    for (auto it = extra.cbegin(); it != extra.cend(); ++it) {
        if (it.value().isEmpty()) {
            env.remove(it.key());
        } else {
            env.insert(it.key(), it.value());
        }
    }
    return env;
}

// True means that the process was launched, not that a window is up; the test has to wait for that
// itself.
bool DesktopProgram::start(const QMap<QString, QString>& extra)
{
    m_process.setProcessEnvironment(environment(extra));
    m_process.setProcessChannelMode(QProcess::ForwardedChannels);
    m_process.start(QStringLiteral(TAVLIN_EXECUTABLE), {});
    return m_process.waitForStarted(10000);
}

// Unlike start(), waits for the process to end, for up to 30 seconds. Only a crash or a timeout
// counts as failure; the exit code is not looked at. A process still running then is killed as the
// local QProcess goes out of scope.
bool DesktopProgram::startSecond(const QMap<QString, QString>& extra)
{
    QProcess second;
    second.setProcessEnvironment(environment(extra));
    second.setProcessChannelMode(QProcess::ForwardedChannels);
    second.start(QStringLiteral(TAVLIN_EXECUTABLE), {});
    return second.waitForFinished(30000) && second.exitStatus() == QProcess::NormalExit;
}

// SIGKILL gives the program no chance to save or clean up, so what is on disk afterwards is what
// it had written by itself.
void DesktopProgram::kill()
{
    // The check matters beyond saving work: without a process the id is 0, and ::kill() with 0
    // would signal the test's own process group.
    if (m_process.state() != QProcess::NotRunning) {
        ::kill(static_cast<pid_t>(m_process.processId()), SIGKILL);
        // Collects the ended process, so runs of the same object do not overlap.
        m_process.waitForFinished(10000);
    }
}

// The inverse of the conversion in DesktopProgram::note(), rounded to the nearest pixel: a left of
// 1500 gives 100, and 1508 gives 101.
QPoint placeOf(const NoteData& note)
{
    return {qRound(note.left / 15), qRound(note.top / 15)};
}

// m_session is set only at the end of a successful start(), so there is nothing to stop when it is
// empty.
RemoteDesktop::~RemoteDesktop()
{
    if (!m_session.isEmpty()) {
        call(QStringLiteral("Stop"), {});
    }
}

// The order is fixed by what each step needs: the remote session yields an id, the id ties a
// screen cast to it, the cast yields the stream, and only then is the session started. The error
// pointer must not be null.
bool RemoteDesktop::start(QString* error)
{
    QDBusMessage reply =
        callOn(MutterRemoteDesktop, QStringLiteral("/org/gnome/Mutter/RemoteDesktop"),
               MutterRemoteDesktop, QStringLiteral("CreateSession"));
    if (reply.type() != QDBusMessage::ReplyMessage) {
        *error = QStringLiteral("no remote-desktop session: ") + errorOf(reply);
        return false;
    }
    const QString session = qvariant_cast<QDBusObjectPath>(reply.arguments().value(0)).path();
    // property() has already filled in the error if this call failed.
    const QString id =
        property(MutterRemoteDesktop, session, RemoteSession, QStringLiteral("SessionId"), error)
            .toString();
    if (id.isEmpty()) {
        return false;
    }
    // A screen cast of the monitor in the same session: absolute places are given in its stream.
    reply = callOn(MutterScreenCast, QStringLiteral("/org/gnome/Mutter/ScreenCast"),
                   MutterScreenCast, QStringLiteral("CreateSession"),
                   {QVariantMap{{QStringLiteral("remote-desktop-session-id"), id}}});
    if (reply.type() != QDBusMessage::ReplyMessage) {
        *error = QStringLiteral("no screen-cast session: ") + errorOf(reply);
        return false;
    }
    m_screenCast = qvariant_cast<QDBusObjectPath>(reply.arguments().value(0)).path();
    // The stream must be recorded before Start. The cast gets no start call of its own; it runs
    // with the remote-desktop session it is tied to.
    reply = callOn(MutterScreenCast, m_screenCast, CastSession, QStringLiteral("RecordMonitor"),
                   {QString(), QVariantMap()});
    if (reply.type() != QDBusMessage::ReplyMessage) {
        *error = QStringLiteral("no stream of the monitor: ") + errorOf(reply);
        return false;
    }
    // Kept as a plain string, because moveTo() passes it as the first argument of each absolute
    // motion.
    m_stream = qvariant_cast<QDBusObjectPath>(reply.arguments().value(0)).path();
    reply = callOn(MutterRemoteDesktop, session, RemoteSession, QStringLiteral("Start"));
    if (reply.type() != QDBusMessage::ReplyMessage) {
        *error = QStringLiteral("the remote-desktop session did not start (the stream needs "
                                "PipeWire): ") +
                 errorOf(reply);
        return false;
    }
    // Kept only now that everything worked: call() sends to this path, and the destructor takes it
    // as the sign that a Stop is due.
    m_session = session;
    // The stream reaches PipeWire shortly after the start; until then places cannot be mapped.
    QTest::qWait(500);
    return true;
}

// Remembers the reason of a failure in m_lastError. A success does not clear it, so the text means
// something only after a false result.
bool RemoteDesktop::call(const QString& method, const QVariantList& args)
{
    const QDBusMessage reply = callOn(MutterRemoteDesktop, m_session, RemoteSession, method, args);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        m_lastError = method + QStringLiteral(": ") + errorOf(reply);
        return false;
    }
    return true;
}

// Places are relative to the recorded monitor's stream. The conversion to double is needed, since
// QtDBus derives the call's signature from the argument types and the method takes doubles.
bool RemoteDesktop::moveTo(QPoint at)
{
    return call(QStringLiteral("NotifyPointerMotionAbsolute"),
                {m_stream, double(at.x()), double(at.y())});
}

bool RemoteDesktop::press(bool down)
{
    return call(QStringLiteral("NotifyPointerButton"), {LeftButton, down});
}

// Moves, presses and releases, with pauses so that the desktop and the program can take in the
// motion before the press, and the click before the next step.
bool RemoteDesktop::click(QPoint at)
{
    if (!moveTo(at)) {
        return false;
    }
    QTest::qWait(100);
    const bool clicked = press(true) && press(false);
    QTest::qWait(100);
    return clicked;
}

// For clicks that may get lost while a window is still settling. Each of the three attempts waits
// up to 3 seconds for the condition, so a failure takes nearly ten seconds. The click may be
// repeated, so it should not be one whose second press undoes the first.
bool RemoteDesktop::clickUntil(QPoint at, const std::function<bool()>& done)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (!click(at)) {
            // The input call itself failed, so m_lastError already holds the reason and another
            // attempt is not made.
            return false;
        }
        if (QTest::qWaitFor(done, 3000)) {
            return true;
        }
    }
    m_lastError = QStringLiteral("three clicks at %1,%2 had no effect").arg(at.x()).arg(at.y());
    return false;
}

// The second argument is the distance to go, not the target point.
bool RemoteDesktop::drag(QPoint from, QPoint by)
{
    if (!moveTo(from)) {
        return false;
    }
    QTest::qWait(150);
    if (!press(true)) {
        return false;
    }
    QTest::qWait(100);
    // A first small move with the button held takes the pointer past the distance below which a
    // toolkit still sees a click; the pause after it lets the drag begin.
    bool ok = moveTo(from + QPoint(12, 12));
    QTest::qWait(250);
    // Eight steps from the start point, not from the nudge: from (100, 100) by (80, 40) goes to
    // (110, 105) first and ends at (180, 140). Multiplying before dividing makes the last step
    // land exactly on the target.
    for (int i = 1; ok && i <= 8; ++i) {
        ok = moveTo(from + by * i / 8);
        QTest::qWait(40);
    }
    QTest::qWait(200);
    // The release stands first in the condition so that it is sent even when a move failed;
    // otherwise the button would stay down for whatever follows.
    return press(false) && ok;
}

// Takes an X11 keysym rather than a key code, so the caller need not know the keyboard layout. The
// release is sent only if the press was accepted.
bool RemoteDesktop::key(quint32 keysym)
{
    const bool ok = call(QStringLiteral("NotifyKeyboardKeysym"), {keysym, true}) &&
                    call(QStringLiteral("NotifyKeyboardKeysym"), {keysym, false});
    QTest::qWait(100);
    return ok;
}

// KWin writes the raw pixels into a pipe, while its reply describes their size and format. Returns
// a null image on failure; the error pointer must not be null.
QImage kwinScreenshot(QString* error)
{
    int fds[2];
    if (::pipe(fds) != 0) {
        *error = QStringLiteral("no pipe");
        return {};
    }
    // QDBusUnixFileDescriptor duplicates the descriptor, so this process still owns its write end
    // after the call. It has to be closed before reading, or readAll() would wait for an end of
    // data that cannot come.
    const QDBusMessage reply =
        callOn(QStringLiteral("org.kde.KWin"), QStringLiteral("/org/kde/KWin/ScreenShot2"),
               QStringLiteral("org.kde.KWin.ScreenShot2"), QStringLiteral("CaptureWorkspace"),
               {QVariantMap(), QVariant::fromValue(QDBusUnixFileDescriptor(fds[1]))});
    ::close(fds[1]);
    QFile pipe;
    // Once the open succeeds, the QFile closes the read end. On the failure path nothing has taken
    // it over, so it is closed by hand.
    if (reply.type() != QDBusMessage::ReplyMessage ||
        !pipe.open(fds[0], QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fds[0]);
        *error = errorOf(reply);
        return {};
    }
    const QByteArray data = pipe.readAll();
    const QVariantMap layout = qdbus_cast<QVariantMap>(reply.arguments().value(0));
    const int width = layout.value(QStringLiteral("width")).toInt();
    const int height = layout.value(QStringLiteral("height")).toInt();
    const int stride = layout.value(QStringLiteral("stride")).toInt();
    const auto format = QImage::Format(layout.value(QStringLiteral("format")).toInt());
    // Keys missing from the reply read as 0 and are caught here, as is a picture cut short:
    // 1920x1080 with a stride of 7680 needs 8294400 bytes. The product is computed as qsizetype so
    // that it does not overflow an int.
    if (width <= 0 || height <= 0 || data.size() < qsizetype(stride) * height) {
        *error = QStringLiteral("%1 bytes for %2x%3").arg(data.size()).arg(width).arg(height);
        return {};
    }
    return QImage(reinterpret_cast<const uchar*>(data.constData()), width, height, stride, format)
        .convertToFormat(QImage::Format_RGB32);
}

// Names the picture after the test executable and the test function, so the rows of a data-driven
// test share one file and the last failure remains.
void saveScreenshotOfFailure()
{
    QString file = QStringLiteral(TAVLIN_BINARY_DIR "/Testing/") +
                   QFileInfo(QCoreApplication::applicationFilePath()).fileName() +
                   QLatin1Char('-') + QString::fromLatin1(QTest::currentTestFunction()) +
                   QStringLiteral(".png");
    file.replace(u' ', u'_');
    QDir().mkpath(QFileInfo(file).absolutePath());
    QString error;
    if (desktop() == QLatin1String("kwin")) {
        const QImage shot = kwinScreenshot(&error);
        if (!shot.isNull() && shot.save(file)) {
            qInfo("screen at the failure: %s", qPrintable(file));
        } else {
            qInfo("no screenshot of the failure: %s", qPrintable(error));
        }
        return;
    }
    // On GNOME the picture depends on an installed tool; without it, or on another desktop, the
    // failure is reported without a picture.
    if (!desktop().startsWith(QLatin1String("gnome-shell")) ||
        QStandardPaths::findExecutable(QStringLiteral("gnome-screenshot")).isEmpty()) {
        return;
    }
    const XSession::ToolRun shot =
        XSession::runTool(QStringLiteral("gnome-screenshot"), {QStringLiteral("-f"), file});
    // If the tool failed, its own output is printed in place of the file name.
    qInfo("screen at the failure: %s", qPrintable(shot.ok() ? file : shot.output));
}

// The watcher lists the items of all programs, so each one's owner is looked up on the bus and
// compared with the process id. If the watcher does not answer, the list is empty.
QList<StatusItem> statusItemsOf(qint64 pid)
{
    const QStringList registered = property(QStringLiteral("org.kde.StatusNotifierWatcher"),
                                            QStringLiteral("/StatusNotifierWatcher"),
                                            QStringLiteral("org.kde.StatusNotifierWatcher"),
                                            QStringLiteral("RegisteredStatusNotifierItems"))
                                       .toStringList();
    QList<StatusItem> out;
    for (const QString& entry : registered) {
        // "service/object/path", "service@/object/path" (the AppIndicator extension), or the
        // service alone for the default object.
        const qsizetype at = entry.indexOf(u'@');
        // The "@" is looked for first, as the path after it contains slashes too.
        // ":1.42/StatusNotifierItem" splits at index 5 and keeps the slash in the path;
        // ":1.42@/a/b" splits at the "@" and drops it.
        const qsizetype slash = at >= 0 ? at : entry.indexOf(u'/');
        StatusItem item{slash < 0 ? entry : entry.left(slash),
                        slash < 0 ? QStringLiteral("/StatusNotifierItem")
                                  : entry.mid(at >= 0 ? at + 1 : slash)};
        const QDBusMessage owner =
            callOn(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                   QStringLiteral("org.freedesktop.DBus"),
                   QStringLiteral("GetConnectionUnixProcessID"), {item.service});
        // An item whose service has left the bus in the meantime gets an error reply and is
        // skipped.
        if (owner.type() == QDBusMessage::ReplyMessage &&
            owner.arguments().value(0).toLongLong() == pid) {
            out.append(item);
        }
    }
    return out;
}

// Does what a tray host does on a click. Activate wants a screen position, and a fixed one is
// given. The error is overwritten in any case, with an empty text on success.
bool activate(const StatusItem& item, QString* error)
{
    const QDBusMessage reply =
        callOn(item.service, item.path, QStringLiteral("org.kde.StatusNotifierItem"),
               QStringLiteral("Activate"), {640, 400});
    *error = errorOf(reply);
    return reply.type() == QDBusMessage::ReplyMessage;
}

QString MenuItem::label() const
{
    // dbusmenu marks the mnemonic with an underscore; a doubled one stands for itself.
    QString text = properties.value(QStringLiteral("label")).toString();
    // Doubled underscores are parked as a control character while the single ones are removed:
    // "_Save__As" becomes "Save_As". In any other order both kinds would vanish.
    text.replace(QStringLiteral("__"), QStringLiteral("\x01"));
    text.remove(u'_');
    text.replace(u'\x01', u'_');
    return text;
}

bool MenuItem::isSeparator() const
{
    return properties.value(QStringLiteral("type")).toString() == QLatin1String("separator");
}

// dbusmenu leaves out properties that have their default value, so a missing "visible" means
// visible.
bool MenuItem::isVisible() const
{
    return properties.value(QStringLiteral("visible"), true).toBool();
}

// For failure messages. A value with no text form shows as nothing after the equals sign.
QString MenuItem::describe() const
{
    QStringList out;
    for (auto it = properties.cbegin(); it != properties.cend(); ++it) {
        out.append(it.key() + QLatin1Char('=') + it.value().toString());
    }
    return QStringLiteral("{%1}").arg(out.join(QStringLiteral(", ")));
}

// Follows the steps of a tray host: find the menu's object, announce the opening, then fetch the
// layout. The root is written only on success.
bool exportedMenu(const StatusItem& item, MenuItem* root, QString* error)
{
    const QString menuPath =
        qvariant_cast<QDBusObjectPath>(property(item.service, item.path,
                                                QStringLiteral("org.kde.StatusNotifierItem"),
                                                QStringLiteral("Menu"), error))
            .path();
    if (menuPath.isEmpty()) {
        // property() writes an error only when the call failed, so an empty text here means the
        // item answered without a path. Callers should pass in an empty string, as older text
        // would be kept.
        if (error->isEmpty()) {
            *error = QStringLiteral("the item exports no menu");
        }
        return false;
    }
    const QString dbusMenu = QStringLiteral("com.canonical.dbusmenu");
    // The host says the menu is about to open, and the program prepares it then.
    callOn(item.service, menuPath, dbusMenu, QStringLiteral("AboutToShow"), {0});
    // The arguments ask for everything: from the root item 0, to unlimited depth (-1), with no
    // filter on the properties. The reply holds a revision number first and the layout second. The
    // answer to AboutToShow is not checked, so a program that refuses it can still deliver its
    // layout.
    const QDBusMessage reply = callOn(item.service, menuPath, dbusMenu, QStringLiteral("GetLayout"),
                                      {0, -1, QStringList()});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < 2) {
        *error = QStringLiteral("GetLayout: ") + errorOf(reply);
        return false;
    }
    *root = readMenuItem(qvariant_cast<QDBusArgument>(reply.arguments().at(1)));
    return true;
}

namespace {

// How AT-SPI refers to an object: the bus name of the application that owns it, and the path
// within that application.
struct Accessible {
    QString service;
    QString path;
};

// An object that fails to answer yields an empty list, so a search treats it as one without
// children and goes on elsewhere.
QList<Accessible> childrenOf(const QDBusConnection& bus, const Accessible& node)
{
    QDBusMessage m = QDBusMessage::createMethodCall(node.service, node.path,
                                                    QStringLiteral("org.a11y.atspi.Accessible"),
                                                    QStringLiteral("GetChildren"));
    const QDBusMessage reply = bus.call(m, QDBus::Block, 5000);
    QList<Accessible> out;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return out;
    }
    const QDBusArgument arg = qvariant_cast<QDBusArgument>(reply.arguments().constFirst());
    arg.beginArray();
    while (!arg.atEnd()) {
        Accessible child;
        QDBusObjectPath path;
        // The reply is an array of pairs of bus name and object path; each pair has to be opened
        // and closed as a structure of its own.
        arg.beginStructure();
        arg >> child.service >> path;
        arg.endStructure();
        child.path = path.path();
        out.append(child);
    }
    arg.endArray();
    return out;
}

// Asks on the given connection, as property() speaks only to the session bus and these objects
// live on the accessibility bus.
QString nameOf(const QDBusConnection& bus, const Accessible& node)
{
    QDBusMessage m = QDBusMessage::createMethodCall(
        node.service, node.path, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("Get"));
    m.setArguments({QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("Name")});
    const QDBusMessage reply = bus.call(m, QDBus::Block, 5000);
    return reply.type() == QDBusMessage::ReplyMessage
               ? qvariant_cast<QDBusVariant>(reply.arguments().value(0)).variant().toString()
               : QString();
}

// Depth first through the windows of one application; the first node whose name begins so.
bool findNamed(const QDBusConnection& bus, const Accessible& node, const QString& name, int depth,
               Accessible* found)
{
    // A button may show more than the command's name (an ellipsis, an arrow for its menu).
    if (nameOf(bus, node).remove(u'&').startsWith(name)) {
        *found = node;
        return true;
    }
    // The node itself was compared before this check, so a depth of 0 still looks at the node but
    // not at its children. The limit bounds the number of blocking calls in a deep tree.
    if (depth == 0) {
        return false;
    }
    for (const Accessible& child : childrenOf(bus, node)) {
        if (findNamed(bus, child, name, depth - 1, found)) {
            return true;
        }
    }
    return false;
}

} // namespace

// The names lead from the outer control to the inner one, and the result is the last one's
// rectangle in screen coordinates. With no names it is that of the application object itself.
QRect accessibleExtents(qint64 pid, const QStringList& names, QString* error)
{
    const QDBusMessage address =
        callOn(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
               QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
    if (address.type() != QDBusMessage::ReplyMessage) {
        *error = QStringLiteral("no accessibility bus: ") + errorOf(address);
        return {};
    }
    // The accessibility bus is separate from the session bus, and its address has to be asked for
    // first. QtDBus keeps connections by name, so later calls get this one again.
    const QDBusConnection bus = QDBusConnection::connectToBus(
        address.arguments().value(0).toString(), QStringLiteral("tavlin-test-a11y"));
    if (!bus.isConnected()) {
        *error = QStringLiteral("the accessibility bus refused the connection");
        return {};
    }
    const Accessible root{QStringLiteral("org.a11y.atspi.Registry"),
                          QStringLiteral("/org/a11y/atspi/accessible/root")};
    for (const Accessible& application : childrenOf(bus, root)) {
        // Asked on the accessibility bus, because the application's bus name is valid only there.
        QDBusMessage m = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixProcessID"));
        m.setArguments({application.service});
        const QDBusMessage owner = bus.call(m, QDBus::Block, 5000);
        if (owner.type() != QDBusMessage::ReplyMessage ||
            owner.arguments().value(0).toLongLong() != pid) {
            // If no application belongs to the process, the loop runs out and the result is the
            // same "nothing named" error as for a missing control.
            continue;
        }
        // Each name within the control of the one before it.
        Accessible found = application;
        bool all = true;
        for (const QString& name : names) {
            // The same variable is start and result. This works because the search writes it only
            // on a match and then returns through all levels without reading the start node again.
            // After a first miss the remaining names are not searched.
            all = all && findNamed(bus, found, name, 12, &found);
        }
        if (!all) {
            continue;
        }
        QDBusMessage extents = QDBusMessage::createMethodCall(
            found.service, found.path, QStringLiteral("org.a11y.atspi.Component"),
            QStringLiteral("GetExtents"));
        // The suffix makes the argument unsigned, as the method's signature demands; a plain 0
        // would be sent as a signed integer.
        extents.setArguments({0u}); // screen coordinates
        const QDBusMessage reply = bus.call(extents, QDBus::Block, 5000);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            *error = QStringLiteral("GetExtents: ") + errorOf(reply);
            return {};
        }
        const QDBusArgument arg = qvariant_cast<QDBusArgument>(reply.arguments().constFirst());
        int x = 0;
        int y = 0;
        int w = 0;
        int h = 0;
        arg.beginStructure();
        arg >> x >> y >> w >> h;
        arg.endStructure();
        return QRect(x, y, w, h);
    }
    *error = QStringLiteral("nothing named \"%1\" among the program's accessible objects")
                 .arg(names.join(QStringLiteral("\" in \"")));
    return {};
}

} // namespace DesktopSession
