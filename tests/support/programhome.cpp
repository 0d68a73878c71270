/*
 * Runs the real executable in a temporary home and reads back what it stored or sent. The
 * environment points the program at the same folders from which the notes are later loaded, and
 * socket data is cut into lines through a buffer the caller keeps between calls.
 */
#include "support/programhome.h"

#include "notes/notestore.h"

#include <QProcess>
#include <QTcpSocket>
#include <QTest>

QProcessEnvironment ProgramHome::env() const
{
    // Inserting replaces inherited values, so the test process's own XDG folders don't reach the
    // program.
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
    e.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    e.insert(QStringLiteral("XDG_CACHE_HOME"), dir.filePath(QStringLiteral("cache")));
    e.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
    e.insert(QStringLiteral("TAVLIN_SPLASH_MS"), QStringLiteral("1"));
    e.insert(QStringLiteral("TAVLIN_PORT"), port);
    if (screen == Screen::X11) {
        e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    } else {
        e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        e.remove(QStringLiteral("DISPLAY"));
    }
    return e;
}

void ProgramHome::start(QProcess& process, const QStringList& args) const
{
    process.setProcessEnvironment(env());
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral(TAVLIN_EXECUTABLE), args);
}

QList<NoteData> storedNotes(const ProgramHome& home)
{
    NoteStore store(home.storePath());
    QList<NoteData> out;
    for (const NoteEntry& e : store.load()) {
        out.append(e.data);
    }
    return out;
}

QByteArray readCrLfLine(QTcpSocket& socket, QByteArray& buffer, int timeoutMs)
{
    [[maybe_unused]] const bool complete = QTest::qWaitFor(
        [&] {
            buffer += socket.readAll();
            return buffer.contains("\r\n");
        },
        timeoutMs);
    // The buffer decides, not the wait's result: from "a", CR LF, "b" this returns "a" and leaves
    // "b" for the next call. After a timeout a partial line stays buffered.
    const qsizetype end = buffer.indexOf("\r\n");
    if (end < 0) {
        return {};
    }
    QByteArray line = buffer.left(end);
    buffer.remove(0, end + 2);
    return line;
}
