#pragma once

#include "notes/notedata.h"

#include <QByteArray>
#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

class QProcess;
class QTcpSocket;

// Folders of its own for one run of the real executable: data, configuration, cache and the
// runtime folder (with the instance lock) below a temporary folder.
struct ProgramHome {
    enum class Screen { Offscreen, X11 };
    explicit ProgramHome(Screen s = Screen::Offscreen) : screen(s) {}

    QTemporaryDir dir;
    Screen screen;
    QString port = QStringLiteral("0"); // TAVLIN_PORT: 0 lets the system choose

    QProcessEnvironment env() const;
    QString storePath() const { return dir.filePath(QStringLiteral("data/Tavlin/store.sqlite")); }
    QString lockPath() const { return dir.filePath(QStringLiteral("tavlin.lock")); }
    // Starts the executable with this home's environment; its errors go to the test's output.
    void start(QProcess& process, const QStringList& args = {}) const;
};

// The notes the home's store holds, read as the program reads them (by a store object of its own).
QList<NoteData> storedNotes(const ProgramHome& home);

// The next CR LF line from a socket, collected in buffer; empty after timeoutMs without one.
QByteArray readCrLfLine(QTcpSocket& socket, QByteArray& buffer, int timeoutMs);
