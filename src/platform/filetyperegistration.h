#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QProcess;
class QTimer;

// Makes the desktop open export files (.tvl) with the program: the file type's description, the
// program's desktop entry (open = import, the action "Notizen drucken..." = print) and its icon,
// all below the user's $XDG_DATA_HOME, written again at every normal start where they differ, so
// they follow the program when it moves. Then the user's MIME and desktop databases are brought
// up to date with update-mime-database and update-desktop-database where they are installed and
// where the database is missing or older than what it is made from. Nothing of it is
// reported: the program starts all the same when a file cannot be written or a tool is missing,
// fails or hangs (it is ended after a time-out).
class FileTypeRegistration : public QObject {
    Q_OBJECT

public:
    explicit FileTypeRegistration(QString programPath, QObject* parent = nullptr);
    ~FileTypeRegistration() override;

    // Writes the files at once and starts the tools one after the other; returns at once.
    // finished() follows when the last tool has ended (also when there is none to run).
    void start();
    bool isFinished() const { return m_finished; }
    // False when one of the files could not be written.
    bool filesWritten() const { return m_filesWritten; }
    // How long one tool may run (default 10 s).
    void setToolTimeout(int ms) { m_toolTimeoutMs = ms; }

    static QString mimePackagePath();
    static QString applicationEntryPath();

signals:
    void finished();

private:
    // What writing the files did at this start.
    struct Written {
        bool ok = true;                // every file is as it should be
        bool mimePackage = false;      // the file type's description was written
        bool applicationEntry = false; // the desktop entry was written
    };
    Written writeFiles();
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
