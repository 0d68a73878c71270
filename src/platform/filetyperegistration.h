#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QProcess;
class QTimer;

// Makes the desktop open export files (.tvl) with the program: the file type's description, the
// program's desktop entry (open = import, the action "Print notes..." = print) and its icon.
//
// Where the system already names the program (a package put its entry among the desktop's
// system folders, $XDG_DATA_DIRS), that registration is the program's: nothing is written into
// the user's $XDG_DATA_HOME, which would shadow the system's files and outlive the package. The
// copies an earlier start wrote there are removed where they are still exactly what the program
// writes; a file the user changed (a menu editor writes there) stays.
//
// A program started from anywhere else (a build or a portable folder) writes the files below
// $XDG_DATA_HOME at every normal start where they differ, so they follow the program when it
// moves; a file there that the program did not write, or that the user changed, stays as it is.
//
// Then the user's MIME and desktop databases are brought up to date with update-mime-database
// and update-desktop-database where they are installed and where the database is missing or
// older than what it is made from (a database made from nothing but the removed copies is
// removed too). Nothing of it is reported: the program starts all the same when a file cannot be
// written or a tool is missing, fails or hangs (it is ended after a time-out).
class FileTypeRegistration : public QObject {
    Q_OBJECT

public:
    explicit FileTypeRegistration(QString programPath, QObject* parent = nullptr);
    ~FileTypeRegistration() override;

    // Writes or removes the files at once and starts the tools one after the other; returns at
    // once. finished() follows when the last tool has ended (also when there is none to run).
    void start();
    bool isFinished() const { return m_finished; }
    // False when one of the files could not be written or removed.
    bool filesWritten() const { return m_filesWritten; }
    // How long one tool may run (default 10 s).
    void setToolTimeout(int ms) { m_toolTimeoutMs = ms; }

    // True when the first system entry of the program's desktop id ("tavlin.desktop") in the
    // desktop's system data folders starts this very program (its Exec and TryExec name it, also
    // through links), with the file type's description beside it.
    static bool isRegisteredBySystem(const QString& programPath);

    static QString mimePackagePath();
    static QString applicationEntryPath();
    // The program icon's copies: one per drawn size, and the scalable one.
    static QStringList iconPaths();

signals:
    void finished();

private:
    // What this start did to the files.
    struct Changes {
        bool ok = true;                // every file is as it should be
        bool mimePackage = false;      // the file type's description was written or removed
        bool applicationEntry = false; // the desktop entry was written or removed
    };
    Changes writeFiles();
    Changes removeEarlierCopies();
    void addTool(const QString& toolName, const QString& folder);
    void runNextTool();
    void toolEnded();

    QString m_programPath;
    QList<QStringList> m_tools; // program and arguments, still to run
    QProcess* m_process = nullptr;
    QTimer* m_timeout = nullptr;
    int m_toolTimeoutMs = 10000;
    bool m_filesWritten = false;
    bool m_finished = false;
};

// The call of a normal start: registers in the background; the object deletes itself when done.
FileTypeRegistration* registerFileType(const QString& programPath, QObject* parent);
