#pragma once

#include <QCoreApplication>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariant>
#include <functional>
#include <optional>
#include <span>

struct sqlite3;
struct sqlite3_stmt;

// What a stored value holds, as the store's type column keeps it: 1 text, 4 a 32-bit number; 2
// (text with variables) and 7 (a list of texts) are read and written as text.
enum class RegType : int { String = 1, ExpandString = 2, DWord = 4, MultiString = 7 };

// The SQLite file that stands in for the registry: a tree of keys, each with named values, all
// names compared without letter case and listed in the order they were created.
//
// One connection stays open for the life of the object (or until close()), so that a save of
// many values is one quick transaction; the file is opened at the first operation, and nothing is
// written to it before it has passed its checks (not even the log that SQLite would otherwise copy
// into it when the connection closes). What the opening finds decides what happens to the file:
// - a damaged file is set aside whole, exactly as found, with its log files; every note that can
//   still be read from it comes into a fresh store;
// - a file that cannot be reached now (a full disk, an I/O error, a lock held by someone else, a
//   missing permission, a folder that cannot be made) is left where it is, untouched: it is read
//   without writing where that is possible, else this run starts with an empty store in memory;
//   either way every write is refused until ensureWritable() finds the file writable again;
// - a store of a newer program version is left alone and refused.
// Each time the owner is told what the user is to be told.
class StoreDatabase {
    Q_DECLARE_TR_FUNCTIONS(StoreDatabase)

public:
    struct Value {
        int type = 0;
        QVariant data; // QString for text, qint64 for numbers
    };

    // What the user is to be told when the file could not be used at opening: it was set aside,
    // or it could not even be moved and stays as it was while this run keeps its notes in memory.
    struct OpenFailure {
        QString title;
        QString text;
    };

    // The store in the file at path (empty: the user's store, defaultPath()).
    explicit StoreDatabase(const QString& path = QString());
    // Where the user's store lives.
    static QString defaultPath();
    // Closes the connection; the next operation opens the file again.
    void close();

    QString path() const { return m_path; }

    // How the store in the file can be used since it was last opened.
    enum class Access {
        Writable, // read and written: the normal case (also a fresh store after a set-aside)
        ReadOnly, // read, but every write is refused (openProblem() says why)
        Volatile, // nothing could be read: an empty store in memory stands in, and writes are
                  // refused as well
    };
    Access access() const { return m_access; }
    // True when nothing of the file could be read and an empty store in memory stands in.
    bool isVolatile() const { return m_access == Access::Volatile; }
    // Why the file cannot be written (the cause, as the user is told it); empty while writable.
    QString openProblem() const { return m_openProblem; }
    // Opens the store if it is not open yet; true when it can be written. A store that is not
    // writable looks whether its file can be written now and, if so, is opened again as at the
    // start (access() then says how it went): the owner, which still holds everything the store
    // showed and every change since, writes it all. Only a store that showed all its file held
    // (read-only) or that had no file is opened again: a file that could not be read at all, or
    // that a newer version wrote, would lose its notes to that write, so its store stays
    // refused for the run. False while writes are refused (lastError(): why).
    bool ensureWritable();
    // How many notes came back from a damaged file that the last opening set aside; none when it
    // set nothing aside.
    std::optional<int> notesSalvaged() const { return m_notesSalvaged; }
    // Whether there are copies of the store a damaged one can be replaced with: the message about
    // a damaged store then points to them.
    void setBackupsAvailable(std::function<bool()> available)
    {
        m_backupsAvailable = std::move(available);
    }
    // Called when an opening finds the file unusable, before the operation that opened it goes
    // on (the first operation after construction or close()). Without a handler the message goes
    // to the error output.
    void setOpenFailureHandler(std::function<void(const OpenFailure&)> handler)
    {
        m_openFailureHandler = std::move(handler);
    }

    // Keys are addressed by root name and the list of key names below it.
    std::optional<qint64> findKey(const QString& root, const QStringList& names);
    std::optional<qint64> createKey(const QString& root, const QStringList& names);
    // The sub-key of an existing key, created when missing.
    std::optional<qint64> createChildKey(qint64 parent, const QString& name)
    {
        return childKey(parent, name, true);
    }
    bool deleteKey(qint64 id);
    QStringList subKeyNames(qint64 id);
    qsizetype subKeyCount(qint64 id);
    // The names of the sub-keys that begin with prefix (ASCII), the letters A to Z without letter
    // case (as names compare here), in the store's order.
    QStringList subKeyNamesStartingWith(qint64 id, const QString& prefix);
    struct SubKey {
        qint64 id;
        QString name;
    };
    QList<SubKey> subKeys(qint64 id);
    QStringList valueNames(qint64 id);
    bool setValue(qint64 key, const QString& name, RegType type, const QVariant& data);
    std::optional<Value> value(qint64 key, const QString& name);
    // A value with its name.
    struct NamedValue {
        QString name;
        Value value;
    };
    // The values of every sub-key of a key, by the sub-key's id, read by one statement; the
    // values of one sub-key in no particular order (for reading a whole branch at once).
    QHash<qint64, QList<NamedValue>> subKeyValues(qint64 id);
    // Values of one key, each named in plain ASCII that outlives the call (a literal): the same
    // as setValue for each in turn, written by one statement (a note's values, when notes are
    // written).
    struct AsciiNamedValue {
        const char* name;
        RegType type;
        qint64 number = 0;             // for a number
        const QString* text = nullptr; // for a text
    };
    bool setAsciiNamedValues(qint64 key, std::span<const AsciiNamedValue> values);
    bool deleteValue(qint64 key, const QString& name);

    // Whether the commits that follow return only once they are on the disk (the log synced:
    // the default), or hand their pages to the system without waiting for the disk and leave the
    // sync to the copy of the log into the file, which follows once the store has been quiet for
    // a moment (a window moved, where a wait per step would only cost time; a killed program
    // loses nothing of it, a power cut at most the last moment's places). Changed between
    // transactions only.
    void setDurableCommits(bool durable);
    bool hasDurableCommits() const { return m_durableCommits; }
    // How many durable commits this object has made (each one that wrote anything waited for a
    // sync of the log): what a burst of saves costs the disk.
    quint64 durableCommitCount() const { return m_durableCommitCount; }

    // Transactions nest: only the outermost begin/commit reaches SQLite.
    bool begin();
    bool commit();
    void rollback();
    QString lastError() const { return m_lastError; }

    // Changes with every write, rollback and reopening: equal counts mean the store holds what
    // it held when the count was read.
    quint64 changeCount() const { return m_changes; }
    // Changes whenever the store may hold what no write through this object put there: the
    // connection closed (another program, a backup restored, may have written the file) or
    // opened again, a transaction undone. While it stays, whoever follows its own writes into a
    // part of the store that only it writes knows what that part holds.
    quint64 reloadCount() const { return m_reloads; }

    ~StoreDatabase();
    StoreDatabase(const StoreDatabase&) = delete;
    StoreDatabase& operator=(const StoreDatabase&) = delete;

private:
    // What the opening found, when the file could not be used.
    enum class Verdict { Good, Damaged, Unavailable, Newer };

    sqlite3* db();
    bool open();
    // Opens and checks a file; on failure m_verdict says what kind it is. readOnly opens without
    // writing, for a file that cannot be written now.
    bool openFile(const QString& file, bool readOnly = false);
    bool initialise(bool readOnly);
    // After a file failed: an empty store stands in memory, refusing writes (ensureWritable()).
    void openInMemory();
    // Whether the file can be opened for writing now (lastError(): why not), without changing it.
    bool fileCanBeWritten();
    // What makes the open file's schema differ from the one this program writes; empty when it
    // is the same.
    QString schemaProblem();
    void closeConnection();
    // The files of the store as the opening found them, so that what is set aside is exactly
    // that: which log files were there, and the bytes of the shared-memory index (which SQLite
    // rewrites while it opens).
    struct FoundFiles {
        bool log = false;
        bool index = false;
        QByteArray indexBytes;
    };
    FoundFiles foundFiles() const;
    // Removes the log files that the opening made and were not there before.
    void removeMadeFiles(const FoundFiles& found) const;
    // Renames a damaged file aside with its log files, the fresh store takes its place and gets
    // what can still be read; what the user is to be told of it.
    OpenFailure setAside(const QString& reason, const FoundFiles& found);
    // The file cannot be used now, for the reason in m_lastError / m_lastCode; left as it is.
    OpenFailure unavailable(bool read);
    void reportOpenFailure(const OpenFailure& failure);
    sqlite3_stmt* statement(const char* sql);
    QStringList names(const char* sql, qint64 id);
    bool writeValue(qint64 key, const char* name, int nameSize, int type, const QVariant& data);
    // The statement that writes count values (placeholders ?1 to ?5 for the first: key, name,
    // type, data, seq; the next five for the second, and so on).
    sqlite3_stmt* valuesStatement(qsizetype count);
    sqlite3_stmt* upsertStatement(qint64 key, const char* name, int nameSize, int type);
    bool stepUpsert(sqlite3_stmt* st);
    bool exec(const char* sql);
    // The same for a statement that runs often (the transaction's own): prepared once.
    bool execCached(const char* sql);
    void noteError();
    // Rolls the open transaction back, keeping the error that made it fail.
    void undoTransaction();
    // After a commit: moves the log into the file once the store has been quiet for a moment,
    // or at once when the log has grown long.
    static int onCommitted(void* self, sqlite3* db, const char* name, int logPages);
    void checkpoint();
    // Copies the log into the file now, syncing both (see setDurableCommits).
    void checkpointNow(sqlite3* db);
    std::optional<qint64> childKey(qint64 parent, const QString& name, bool create);
    std::optional<qint64> rootKey(const QString& root);

    QString m_path;
    sqlite3* m_db = nullptr;
    Access m_access = Access::Writable;
    QString m_openProblem;
    // Whether a store that is not writable is opened again once its file can be written: nothing
    // the file holds would be lost by writing what the store showed (see ensureWritable()).
    bool m_reopenWhenWritable = false;
    bool m_durableCommits = true;
    quint64 m_durableCommitCount = 0;
    std::optional<int> m_notesSalvaged;
    Verdict m_verdict = Verdict::Good;
    int m_lastCode = 0;
    // The last failure told, so that opening again (to try once more) does not tell it again.
    QString m_toldFailure;
    bool m_openTried = false;
    int m_depth = 0;
    bool m_failed = false;
    QString m_lastError;
    quint64 m_reloads = 0;
    QHash<const char*, sqlite3_stmt*> m_statements;
    // The texts of valuesStatement() by number of values (the statement cache holds them by
    // address).
    QHash<qsizetype, QByteArray> m_valuesSql;
    QHash<QString, qint64> m_keyCache;
    quint64 m_changes = 0;
    qint64 m_nextSeq = 1;
    QTimer m_checkpointTimer;
    std::function<void(const OpenFailure&)> m_openFailureHandler;
    std::function<bool()> m_backupsAvailable;
};

// Runs the work between construction and commit() as one transaction; without commit() it is
// rolled back, so a failure leaves the store as it was.
class StoreTransaction {
public:
    explicit StoreTransaction(StoreDatabase& store) : m_store(store), m_active(store.begin()) {}
    ~StoreTransaction()
    {
        if (m_active) {
            m_store.rollback();
        }
    }
    bool commit()
    {
        if (!m_active) {
            return false;
        }
        m_active = false;
        return m_store.commit();
    }
    StoreTransaction(const StoreTransaction&) = delete;
    StoreTransaction& operator=(const StoreTransaction&) = delete;

private:
    StoreDatabase& m_store;
    bool m_active;
};
