#pragma once

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

struct sqlite3;
class QTimer;
class StoreDatabase;

// Copies of the note store in the folder "backups" beside it, one file each:
// store-YYYY-MM-DD-HHMMSS.sqlite (a second copy within the same second gets "-2", "-3", ...).
//
// A copy is made through SQLite's online backup, so it is consistent even while the program
// holds the store open, and it is a complete store of its own (no journal beside it) that
// passes SQLite's integrity check; a copy that does not is removed at once, so it never takes
// the place of a good one. Of the copies, those of the last 7 days that have copies are kept,
// and of the 4 weeks before them one each (the newest of its week); older ones are deleted
// after every new copy.
class StoreBackup {
    Q_DECLARE_TR_FUNCTIONS(StoreBackup)

public:
    static constexpr int KeepDays = 7;
    static constexpr int KeepWeeks = 4;

    struct Info {
        QString filePath;
        QDateTime made;
        // Notes in the copy ("Note*" keys of the program's branch); -1 when it cannot be read.
        int noteCount = -1;
    };

    explicit StoreBackup(const QString& storePath);

    QString storePath() const { return m_storePath; }
    QString folder() const;
    QString lastError() const { return m_lastError; }

    static QString fileNameFor(const QDateTime& made, int sequence = 1);
    // The time a copy was made, from its file name; none for other files.
    static std::optional<QDateTime> madeFromFileName(const QString& fileName);

    // The times of the copies there are, oldest first.
    QList<QDateTime> existingTimes() const;
    // The copies with their note counts: those holding notes first, each part newest first.
    QList<Info> list() const;

    // A daily copy is due when none was made on the day of `now`.
    static bool isDue(const QDateTime& now, const QList<QDateTime>& existing);
    // The copies that retention deletes: all but those of the KeepDays most recent days that
    // have copies, and the newest copy of each of the KeepWeeks most recent (ISO) weeks before.
    static QList<QDateTime> expendable(const QList<QDateTime>& existing);

    // Copies the store file (nothing when it does not exist yet, nor when it holds fewer notes
    // than notesNeeded() while a copy with notes exists: empty result, no error), or an open
    // connection, then applies retention. Returns the path of the new copy, or empty with
    // lastError() set.
    QString makeBackup(const QDateTime& now);
    QString makeBackup(sqlite3* source, const QDateTime& now);
    // How many notes the store must hold to be worth a copy while a copy with notes exists: at
    // least one, and after a damaged store was set aside more than came back from it (the
    // rescued rest is no better than the copies made before; a copy of it would only push them
    // down until the user has added something).
    void setNotesNeeded(std::function<int()> needed) { m_notesNeeded = std::move(needed); }
    int notesNeeded() const { return m_notesNeeded ? qMax(1, m_notesNeeded()) : 1; }
    // makeBackup when a daily copy is due, else nothing (empty result, no error).
    QString makeDailyBackupIfDue(const QDateTime& now);
    // Deletes the copies retention lets go.
    void prune();

    // Puts a copy back: first the current store is copied (and without that copy nothing is
    // restored), then the chosen copy is written over the store through the backup interface.
    // Afterwards the program must open the store anew (cached keys are stale) and load its
    // notes again. The variant with a connection writes into that connection's database.
    bool restore(const QString& backupFile, const QDateTime& now);
    bool restore(sqlite3* target, const QString& backupFile, const QDateTime& now);

    // The number of notes in a store file, read-only; -1 when it is no readable store.
    static int noteCount(const QString& file);
    // True when the file is a store this program can open: intact, with its tables and schema.
    static bool isUsableStore(const QString& file, QString* why = nullptr);

    // The program version that last ran on the store ("HKCU\Software\Tavlin", value
    // "ProgramVersion", outside the branch every save rewrites). A copy is due before the first
    // save of a program version other than the one that last ran.
    static bool versionBackupDue(StoreDatabase& store, const QString& programVersion);
    static bool rememberVersion(StoreDatabase& store, const QString& programVersion);

private:
    static int notesIn(sqlite3* db);
    bool hasCopyWithNotes() const;
    QString newBackupPath(const QDateTime& now) const;
    QString copyInto(sqlite3* source, const QDateTime& now, bool applyRetention);

    QString m_storePath;
    QString m_lastError;
    std::function<int()> m_notesNeeded;
};

// Makes the daily copy at start and, while the program runs on past midnight, on the next day,
// with the time from the program's clock. Between two checks nothing wakes the program: one
// single-shot timer runs to the next moment a copy can be due, the start of the next day.
class BackupSchedule : public QObject {
    Q_OBJECT

public:
    explicit BackupSchedule(StoreBackup& backup, QObject* parent = nullptr);
    // Makes a copy if one is due now, then checks again when the next day has begun.
    void start();
    // Milliseconds from `now` until a second into the next day (local time): the check that
    // follows finds that day without a copy. At least a second, so a timer that fired a little
    // early (the clock was set back) does not run in a tight loop.
    static qint64 msUntilNextCheck(const QDateTime& now);

Q_SIGNALS:
    // A copy has been made, or one could not be made (error text).
    void backupMade(const QString& filePath);
    void backupFailed(const QString& error);

private:
    void check();

    StoreBackup& m_backup;
    QTimer* m_timer;
};
