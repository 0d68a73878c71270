/*
 * Acts on X windows by starting a separate xdotool process for each action or query and reading
 * the text it prints; no state is kept between calls, and windows are known only by their id
 * strings. Queries build on each other: a search yields ids, and names and geometries then sort
 * them or tell where to press the mouse. The window manager answers late, so actions on windows
 * are mostly followed by polling until the effect shows or time runs out. The menu functions send
 * blind key presses, so the menu must be open and hold the keyboard first.
 */
#include "support/xsession.h"

#include "notes/notedata.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTest>

namespace XSession {

ToolRun runTool(const QString& program, const QStringList& args, const QProcessEnvironment& env,
                int timeoutMs)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    // Also false when the program could not be started, so that case gives the same result as a
    // timeout.
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return {-1, QStringLiteral("(did not end)")};
    }
    // An exit code means something only after a normal exit; a crash is mapped to -1.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAll()).trimmed()};
}

// Only standard output is returned, so an error message cannot be taken for a window id. A nonzero
// exit code is not reported.
QString xdo(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral("xdotool"), args);
    if (!p.waitForFinished(15000)) {
        p.kill();
        p.waitForFinished();
        return {};
    }
    if (p.exitStatus() != QProcess::NormalExit) {
        return {};
    }
    return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
}

void keys(const QStringList& names)
{
    xdo(QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("40")} +
        names);
}

void type(const QString& text)
{
    xdo({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("15"), text});
}

QRect windowGeometry(const QString& id)
{
    const QString out = xdo({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), id});
    // Moving an edge keeps the size and setting a size keeps the top-left corner, so the order of
    // the lines does not matter: X=100 and WIDTH=300 give left 100, right 399. Without output the
    // rectangle stays null.
    QRect r;
    for (const QString& line : out.split(u'\n')) {
        const QString key = line.section(u'=', 0, 0);
        const int value = line.section(u'=', 1).toInt();
        if (key == QLatin1String("X")) {
            r.moveLeft(value);
        } else if (key == QLatin1String("Y")) {
            r.moveTop(value);
        } else if (key == QLatin1String("WIDTH")) {
            r.setWidth(value);
        } else if (key == QLatin1String("HEIGHT")) {
            r.setHeight(value);
        }
    }
    return r;
}

Windows windowsAmong(const QStringList& ids)
{
    Windows w;
    for (const QString& id : ids) {
        const QString name = xdo({QStringLiteral("getwindowname"), id});
        const QRect g = windowGeometry(id);
        // Size is tested before the name, or an icon without a name would count as a note.
        if (g.width() <= 32 && g.height() <= 32) {
            w.trayIcon = id;
            w.trayIcons.append(id);
        } else if (name.isEmpty() || name == QLatin1String("Tavlin")) {
            w.notes.append(id);
        } else {
            // Appended in pairs: captions and others share their indexes.
            w.captions.append(name);
            w.others.append(id);
        }
    }
    return w;
}

QStringList visibleProgramWindowIds()
{
    // Skipping empty parts makes no output an empty list, not a list of one empty string;
    // openTrayMenu compares the sizes.
    return xdo({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                QStringLiteral("--classname"), QStringLiteral("^tavlin$")})
        .split(u'\n', Qt::SkipEmptyParts);
}

QStringList windowsNamed(const QString& caption)
{
    // xdotool reads the name as a pattern; unescaped, the dots of a caption ending in "..." would
    // match any character.
    return xdo({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                QLatin1Char('^') + QRegularExpression::escape(caption) + QLatin1Char('$')})
        .split(u'\n', Qt::SkipEmptyParts);
}

bool activate(const QString& id, int timeoutMs)
{
    // timeoutMs limits only the polling below; this call has the limit of xdo.
    xdo({QStringLiteral("windowactivate"), QStringLiteral("--sync"), id});
    // The window manager hands the focus over asynchronously.
    return QTest::qWaitFor([&] { return xdo({QStringLiteral("getactivewindow")}) == id; },
                           timeoutMs);
}

QString awaitWindow(const QString& caption)
{
    QString id;
    if (!QTest::qWaitFor([&] { return !(id = windowNamed(caption)).isEmpty(); }, WindowTimeout)) {
        return {};
    }
    // The id is returned even when the focus did not arrive.
    [[maybe_unused]] const bool active = activate(id, 5000);
    return id;
}

bool windowGone(const QString& caption)
{
    return QTest::qWaitFor([&] { return windowNamed(caption).isEmpty(); }, WindowTimeout);
}

bool openTrayMenu(const TrayOwner& owner)
{
    // The icon's window is made anew when the notification area changes: find it now.
    QString trayIcon;
    if (!QTest::qWaitFor([&] { return !(trayIcon = owner.trayIcon()).isEmpty(); }, WindowTimeout)) {
        return false;
    }
    // Counted before the click, since the menu is recognised only as one window more; no other
    // window of the owner may open meanwhile.
    const qsizetype before = owner.windows().size();
    xdo({QStringLiteral("mousemove"), QStringLiteral("--window"), trayIcon, QStringLiteral("8"),
         QStringLiteral("8"), QStringLiteral("click"), QStringLiteral("3")});
    if (!QTest::qWaitFor([&] { return owner.windows().size() > before; }, WindowTimeout)) {
        return false;
    }
    QTest::qWait(150); // the menu takes the keyboard
    return true;
}

void chooseFromTheEnd(int up, const QStringList& then)
{
    keys(QStringList(up, QStringLiteral("Up")) + then);
}

bool chooseExchangeItem(int index, const TrayOwner& owner)
{
    if (!openTrayMenu(owner)) {
        return false;
    }
    // Right opens the submenu on its first item.
    QStringList then{QStringLiteral("Right")};
    // Index 2 sends five Up, Right, two Down and Return; index 0 needs no Down. The result tells
    // only that the menu opened, not that the item was reached.
    then += QStringList(index, QStringLiteral("Down"));
    then << QStringLiteral("Return");
    chooseFromTheEnd(5, then);
    return true;
}

void drag(QPoint from, QPoint by)
{
    auto at = [](QPoint p) { return QStringList{QString::number(p.x()), QString::number(p.y())}; };
    // The whole gesture is one xdotool call, so press, moves, pauses and release follow in order.
    QStringList steps = QStringList{QStringLiteral("mousemove")} + at(from);
    steps << QStringLiteral("mousedown") << QStringLiteral("1");
    steps << QStringLiteral("mousemove") << at(from + QPoint(12, 12)) << QStringLiteral("sleep")
          << QStringLiteral("0.25");
    for (int i = 1; i <= 4; ++i) {
        // Multiplying before dividing makes the last step land exactly on from + by; for 10
        // pixels, a quarter rounded first to 3 would end at 12.
        steps << QStringLiteral("mousemove") << at(from + by * i / 4) << QStringLiteral("sleep")
              << QStringLiteral("0.05");
    }
    steps << QStringLiteral("sleep") << QStringLiteral("0.2") << QStringLiteral("mouseup")
          << QStringLiteral("1");
    xdo(steps);
}

bool near(QPoint actual, QPoint expected)
{
    // A window trailing by 12 in both directions is 24 away and passes; 30 and 15 make 45 and
    // fail.
    return (actual - expected).manhattanLength() <= 40;
}

bool moveWindowTo(const QString& id, QPoint target)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Read anew at each attempt, so a repeated drag covers only the distance still left.
        const QRect g = windowGeometry(id);
        drag(g.topLeft() + QPoint(60, g.height() / 2), target - g.topLeft());
        if (QTest::qWaitFor([&] { return near(windowGeometry(id).topLeft(), target); }, 3000)) {
            return true;
        }
    }
    return false;
}

bool resizeWindowTo(const QString& id, QPoint bottomRight)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        const QRect g = windowGeometry(id);
        // A window at (100, 100) of 300 by 200 is gripped at (392, 280), just inside its corner.
        drag(g.topLeft() + QPoint(g.width() - 8, g.height() - 20), bottomRight - g.bottomRight());
        if (QTest::qWaitFor([&] { return near(windowGeometry(id).bottomRight(), bottomRight); },
                            3000)) {
            return true;
        }
    }
    return false;
}

QImage screenshot(const QString& savedAs)
{
    const ToolRun grab =
        runTool(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"),
                                           QStringLiteral("png:") + savedAs});
    if (!grab.ok()) {
        qWarning("import: %s", qPrintable(grab.output));
        return {};
    }
    // This format has no transparency, so pixels compare equal to the opaque colours in shareOf.
    return QImage(savedAs).convertToFormat(QImage::Format_RGB32);
}

double shareOf(const QImage& image, const QRect& area, QColor colour)
{
    // Parts outside the image count neither as hits nor in the total; a null image gives 0.
    const QRect r = area.intersected(image.rect());
    if (r.isEmpty()) {
        return 0;
    }
    qint64 hits = 0;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            hits += image.pixel(x, y) == colour.rgb() ? 1 : 0;
        }
    }
    return double(hits) / (double(r.width()) * r.height());
}

QColor painted(qint32 color)
{
    const qint32 shown = displayColor(color, 24);
    // Red is in the lowest byte: 0x0080FF gives red 255, green 128, blue 0.
    return QColor(shown & 0xFF, (shown >> 8) & 0xFF, (shown >> 16) & 0xFF);
}

} // namespace XSession
