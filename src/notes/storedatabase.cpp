#include "notes/storedatabase.h"

#include "notes/notestore.h"
#include "notes/registry.h"
#include "platform/clock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <algorithm>
#include <sqlite3.h>

namespace {

constexpr int SchemaVersion = 1;

// A commit appends to the write-ahead log and is safe from then on; copying the log into the
// file (a checkpoint, which waits for the disk) follows once the store has been quiet this long,
// so that a burst of saves (notes arriving one after another) does not wait for it. A log this
// many pages long is copied at once, so that it stays short even if the saves never stop.
constexpr int CheckpointQuietMs = 200;
// With SQLite's default page size of 4096 bytes this is a log of about 16 MB.
constexpr int CheckpointLogPages = 4000;

// A durable commit syncs the log before it returns. Any other commit hands its pages to the
// system and waits for no disk at all: a program killed right after it loses nothing, and only
// a power cut before the next checkpoint (which syncs the log first, see checkpointNow) can take
// it back. Even "NORMAL" would sync the log's header when a commit begins a log anew after a
// checkpoint, and on a busy disk that sync held the save of a note let go after a drag for
// longer than the user takes to end the program.
const char* synchronousPragma(bool durable)
{
    return durable ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=OFF";
}

// The backslash ends the number, so that it cannot run into a name beginning with a digit: parent
// 1 with "2A" gives "1\2a", parent 12 with "A" gives "12\a".
QString cacheKey(qint64 parent, const QString& name)
{
    return QString::number(parent) + u'\\' + name.toCaseFolded();
}

// The bytes belong to SQLite and last only until the next step or reset, so they are copied into
// the QString. The size is asked for after the pointer, because fetching the blob may convert the
// column first. NULL and zero-length data arrive as a null pointer with size 0 and become an empty
// string.
QString fromSqlite(sqlite3_stmt* st, int column)
{
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(st, column));
    const int size = sqlite3_column_bytes(st, column);
    return QString::fromUtf8(bytes, size);
}

void bindText(sqlite3_stmt* st, int index, const QString& text)
{
    // This buffer ends with the function while the statement is stepped later, hence
    // SQLITE_TRANSIENT, which makes SQLite take its own copy.
    const QByteArray utf8 = text.toUtf8();
    sqlite3_bind_text(st, index, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
}

// Resets a cached statement when the caller is done with it, whatever path it leaves by.
class StatementUse {
public:
    explicit StatementUse(sqlite3_stmt* st) : m_st(st) {}
    // A SELECT left after its first row, as in value(), would keep its read transaction open and
    // hold back the copying of the log. Clearing the bindings keeps an old parameter from reaching
    // the next use of the same statement.
    ~StatementUse()
    {
        if (m_st) {
            sqlite3_reset(m_st);
            sqlite3_clear_bindings(m_st);
        }
    }
    sqlite3_stmt* get() const { return m_st; }
    explicit operator bool() const { return m_st != nullptr; }
    // A copy would reset the statement a second time, possibly while another user is stepping
    // through it.
    StatementUse(const StatementUse&) = delete;
    StatementUse& operator=(const StatementUse&) = delete;

private:
    sqlite3_stmt* m_st;
};

} // namespace

// Only notes the path and prepares the timer; the file is not touched until db() is first called.
// The timer is single-shot, so each start() leads to one checkpoint at most.
StoreDatabase::StoreDatabase(const QString& path) : m_path(path.isEmpty() ? defaultPath() : path)
{
    m_checkpointTimer.setSingleShot(true);
    m_checkpointTimer.setInterval(CheckpointQuietMs);
    QObject::connect(&m_checkpointTimer, &QTimer::timeout, [this] { checkpoint(); });
}

QString StoreDatabase::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
           QStringLiteral("/store.sqlite");
}

// Clearing m_openTried lets the next use open the store again. closeConnection() alone does not do
// so, because open() calls it between its own attempts.
void StoreDatabase::close()
{
    closeConnection();
    m_openTried = false;
}

StoreDatabase::~StoreDatabase()
{
    closeConnection();
}

void StoreDatabase::closeConnection()
{
    for (sqlite3_stmt* st : std::as_const(m_statements)) {
        sqlite3_finalize(st);
    }
    m_statements.clear();
    m_keyCache.clear();
    ++m_changes;
    ++m_reloads;
    m_checkpointTimer.stop(); // closing the last connection copies the log itself
    if (m_db) {
        sqlite3_close(m_db);
        m_db = nullptr;
    }
    m_depth = 0;
    m_failed = false;
}

// Opens on first use. The flag is set before open(), so the attempt, with its messages to the
// user, is made once and not repeated by each later call until close() clears it.
sqlite3* StoreDatabase::db()
{
    if (!m_db && !m_openTried) {
        m_openTried = true;
        open();
    }
    return m_db;
}

namespace {

// What the user is told of a file that cannot be used now: the cause, and what to do about it.
struct Cause {
    QString what;
    QString remedy;
};

Cause causeOf(int code, const QString& folder)
{
    switch (code & 0xff) {
    case SQLITE_FULL:
        return {QCoreApplication::translate("StoreDatabase",
                                            "auf dem Datenträger ist kein Platz mehr frei"),
                QCoreApplication::translate(
                    "StoreDatabase",
                    "Schaffen Sie Platz auf dem Datenträger, etwa indem Sie nicht mehr benötigte "
                    "Dateien löschen.")};
    case SQLITE_IOERR:
        return {
            QCoreApplication::translate(
                "StoreDatabase", "beim Lesen oder Schreiben der Datei ist ein Fehler aufgetreten"),
            QCoreApplication::translate(
                "StoreDatabase",
                "Prüfen Sie, ob der Datenträger voll ist, ob er noch angeschlossen ist und ob "
                "er Fehler meldet.")};
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return {QCoreApplication::translate(
                    "StoreDatabase", "die Datei wird gerade von einem anderen Programm benutzt"),
                QCoreApplication::translate("StoreDatabase",
                                            "Beenden Sie das Programm, das die Datei benutzt.")};
    case SQLITE_READONLY:
        return {QCoreApplication::translate("StoreDatabase",
                                            "die Datei oder ihr Ordner ist schreibgeschützt"),
                QCoreApplication::translate("StoreDatabase",
                                            "Prüfen Sie, ob Sie im Ordner %1 schreiben dürfen und "
                                            "ob der Datenträger beschreibbar eingebunden ist.")
                    .arg(QDir::toNativeSeparators(folder))};
    default:
        return {QCoreApplication::translate("StoreDatabase",
                                            "die Datei oder ihr Ordner ist nicht zugänglich"),
                QCoreApplication::translate(
                    "StoreDatabase", "Prüfen Sie, ob %1 ein Ordner ist (keine Datei) und ob Sie "
                                     "darin lesen und schreiben dürfen.")
                    .arg(QDir::toNativeSeparators(folder))};
    }
}

// A file that SQLite cannot read as a database, or whose contents contradict themselves: the
// file itself is damaged. Any other failure (the disk, a lock, a permission) is not the file's.
bool isDamage(int code)
{
    switch (code & 0xff) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_FORMAT:
    case SQLITE_ERROR: // the schema of the file, e.g. a table it should have and has not
        return true;
    default:
        return false;
    }
}

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFileBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

} // namespace

bool StoreDatabase::open()
{
    m_access = Access::Writable;
    m_openProblem.clear();
    m_reopenWhenWritable = false;
    m_notesSalvaged.reset();
    const QString folder = QFileInfo(m_path).absolutePath();
    if (!QDir().mkpath(folder)) {
        // Nothing can be stored (a file stands where the folder should be, or it may not be
        // made), and there is nothing to set aside, nor anything to lose once it can be made.
        m_lastError = tr("der Ordner kann nicht angelegt werden");
        m_lastCode = SQLITE_CANTOPEN;
        m_reopenWhenWritable = true;
        const OpenFailure failure = unavailable(false);
        openInMemory();
        reportOpenFailure(failure);
        return m_db != nullptr;
    }
    const FoundFiles found = foundFiles();
    if (openFile(m_path)) {
        m_toldFailure.clear();
        return true;
    }
    const Verdict verdict = m_verdict;
    const QString reason = m_lastError;
    const int code = m_lastCode;
    // The connection checkpoints nothing when it closes: the file is still as it was found.
    closeConnection();
    removeMadeFiles(found);
    OpenFailure failure;
    if (verdict == Verdict::Damaged) {
        failure = setAside(reason, found);
    } else if (verdict == Verdict::Newer) {
        m_openProblem = reason;
        failure = {tr("Notizablage einer neueren Version"),
                   tr("Die Notizablage %1 wurde von einer neueren Version von Tavlin geschrieben "
                      "(%2).\r\nDie Datei bleibt unverändert. Diese Version beginnt ohne Notizen "
                      "und speichert nichts in ihr, damit der neueren Version nichts verloren "
                      "geht.\r\nStarten Sie die neuere Version von Tavlin, um Ihre Notizen zu "
                      "sehen.")
                       .arg(QDir::toNativeSeparators(m_path), reason)};
        openInMemory();
    } else {
        // Not the file's fault: it stays as it is. What it holds is shown if it can be read
        // without writing.
        const bool exists = QFileInfo::exists(m_path);
        bool read = exists && openFile(m_path, true);
        const bool heldByOther = (code & 0xff) == SQLITE_BUSY || (code & 0xff) == SQLITE_LOCKED;
        if (!read && exists && !heldByOther &&
            QFileInfo(m_path + QStringLiteral("-wal")).size() == 0) {
            // Reading the file needs its index, which cannot be made now. Without a log to read
            // with it, the file alone is all there is: read as a file that nothing changes (never
            // past the lock of a program that is writing it).
            closeConnection();
            removeMadeFiles(found);
            read = openFile(QString::fromUtf8(QUrl::fromLocalFile(m_path).toEncoded()) +
                                QStringLiteral("?immutable=1"),
                            true);
        }
        m_lastError = reason; // the cause is the first error, not that of the second try
        m_lastCode = code;
        if (read) {
            m_access = Access::ReadOnly;
        } else {
            closeConnection();
            removeMadeFiles(found);
        }
        // What is shown is all the file holds (or there is no file): writing it once the file
        // can be written loses nothing. A file that could not be read at all is never written
        // over with what this run has.
        m_reopenWhenWritable = read || !exists;
        failure = unavailable(read);
        if (!read) {
            openInMemory();
        }
    }
    reportOpenFailure(failure);
    return m_db != nullptr;
}

void StoreDatabase::openInMemory()
{
    closeConnection();
    m_access = Access::Volatile;
    openFile(QStringLiteral(":memory:"));
}

bool StoreDatabase::fileCanBeWritten()
{
    if (!QDir().mkpath(QFileInfo(m_path).absolutePath())) {
        m_lastError = tr("der Ordner %1 kann nicht angelegt werden")
                          .arg(QDir::toNativeSeparators(QFileInfo(m_path).absolutePath()));
        return false;
    }
    // A connection of its own that takes the write lock and lets it go again: it changes nothing,
    // and does not copy a log it finds into the file when it closes.
    sqlite3* probe = nullptr;
    int rc =
        sqlite3_open_v2(QFile::encodeName(m_path).constData(), &probe,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_db_config(probe, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        rc = sqlite3_exec(probe, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK) {
            sqlite3_exec(probe, "ROLLBACK", nullptr, nullptr, nullptr);
        }
    }
    // Another program writing it right now: the file can be written, only not at this moment.
    const bool writable = rc == SQLITE_OK || (rc & 0xff) == SQLITE_BUSY;
    if (!writable) {
        m_lastError = probe ? QString::fromUtf8(sqlite3_errmsg(probe))
                            : QString::fromUtf8(sqlite3_errstr(rc));
    }
    sqlite3_close(probe);
    return writable;
}

bool StoreDatabase::ensureWritable()
{
    if (!db()) {
        return false;
    }
    if (m_access == Access::Writable) {
        return true;
    }
    if (!m_reopenWhenWritable) {
        m_lastError = m_openProblem;
        return false;
    }
    if (m_depth > 0 || !fileCanBeWritten()) {
        return false;
    }
    // The file can be used again: opened as at the start, what stood in for it goes. An opening
    // that finds the same as before does not tell it again.
    close();
    if (!db()) {
        return false;
    }
    if (m_access != Access::Writable) {
        m_lastError = m_openProblem;
        return false;
    }
    return true;
}

void StoreDatabase::setDurableCommits(bool durable)
{
    if (durable == m_durableCommits || m_depth > 0) {
        return;
    }
    m_durableCommits = durable;
    if (m_db && m_access == Access::Writable) {
        execCached(synchronousPragma(durable));
    }
}

StoreDatabase::FoundFiles StoreDatabase::foundFiles() const
{
    FoundFiles found;
    found.log = QFileInfo::exists(m_path + QStringLiteral("-wal"));
    const QString index = m_path + QStringLiteral("-shm");
    found.index = QFileInfo::exists(index);
    if (found.index) {
        found.indexBytes = fileBytes(index);
    }
    return found;
}

void StoreDatabase::removeMadeFiles(const FoundFiles& found) const
{
    if (!found.log) {
        QFile::remove(m_path + QStringLiteral("-wal"));
    }
    if (!found.index) {
        QFile::remove(m_path + QStringLiteral("-shm"));
    }
}

StoreDatabase::OpenFailure StoreDatabase::unavailable(bool read)
{
    const QString folder = QFileInfo(m_path).absolutePath();
    const Cause cause = causeOf(m_lastCode, folder);
    m_openProblem = cause.what;
    const QString path = QDir::toNativeSeparators(m_path);
    if (read) {
        return {tr("Notizen können nicht gespeichert werden"),
                tr("Die Notizablage %1 kann gelesen, aber nicht beschrieben werden: %2 (%3).\r\n"
                   "Die Datei bleibt, wie sie ist. Tavlin zeigt die gespeicherten Notizen, "
                   "speichert aber nichts und meldet Absendern von Notizen einen Fehler, solange "
                   "das so ist. Es behält jede Änderung und speichert alles, sobald die Ablage "
                   "wieder beschrieben werden kann.\r\n%4")
                    .arg(path, cause.what, m_lastError, cause.remedy)};
    }
    if (m_reopenWhenWritable) {
        return {tr("Notizablage nicht verfügbar"),
                tr("Die Notizablage %1 kann nicht geöffnet werden: %2 (%3).\r\n"
                   "Tavlin beginnt ohne Notizen, speichert nichts und meldet Absendern von "
                   "Notizen einen Fehler, solange das so ist. Es behält jede Änderung und "
                   "speichert alles, sobald die Ablage wieder beschrieben werden kann.\r\n%4")
                    .arg(path, cause.what, m_lastError, cause.remedy)};
    }
    // The file is there but could not be read: what this run has must never replace it.
    return {tr("Notizablage nicht verfügbar"),
            tr("Die Notizablage %1 kann nicht geöffnet werden: %2 (%3).\r\n"
               "Die Datei bleibt, wie sie ist. Tavlin beginnt ohne Notizen und speichert in "
               "dieser Sitzung nichts, damit die Notizen in der Datei erhalten bleiben.\r\n"
               "%4 Starten Sie Tavlin danach neu.")
                .arg(path, cause.what, m_lastError, cause.remedy)};
}

bool StoreDatabase::openFile(const QString& file, bool readOnly)
{
    m_verdict = Verdict::Good;
    ++m_reloads;
    const int flags = (readOnly ? SQLITE_OPEN_READONLY | SQLITE_OPEN_URI
                                : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) |
                      SQLITE_OPEN_NOMUTEX; // one thread only
    const int rc = sqlite3_open_v2(QFile::encodeName(file).constData(), &m_db, flags, nullptr);
    if (rc != SQLITE_OK) {
        noteError();
        m_verdict = isDamage(m_lastCode) ? Verdict::Damaged : Verdict::Unavailable;
        return false;
    }
    sqlite3_extended_result_codes(m_db, 1);
    // Until the file has passed its checks, closing the connection must not copy a log found
    // beside it into the file: a log that does not belong to it would damage it for good.
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    if (!initialise(readOnly)) {
        return false;
    }
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    sqlite3_wal_hook(m_db, &StoreDatabase::onCommitted, this);
    // Values are listed in the order they were first written.
    sqlite3_stmt* seq = nullptr;
    sqlite3_prepare_v2(m_db, "SELECT coalesce(max(seq), 0) + 1 FROM vals", -1, &seq, nullptr);
    m_nextSeq = seq && sqlite3_step(seq) == SQLITE_ROW ? sqlite3_column_int64(seq, 0) : 1;
    sqlite3_finalize(seq);
    return true;
}

namespace {

// The statements that make the store, as they stand in its schema table.
constexpr const char* KeysTable = "CREATE TABLE keys ("
                                  " id INTEGER PRIMARY KEY,"
                                  " parent INTEGER,"
                                  " name TEXT NOT NULL COLLATE NOCASE)";
// SQL counts NULLs as different from each other in a unique index, so this keeps names unique
// below a parent but not among the roots, whose parent is NULL. childKey() therefore never inserts
// a root.
constexpr const char* KeysIndex = "CREATE UNIQUE INDEX keys_by_parent ON keys(parent, name)";
constexpr const char* ValsTable = "CREATE TABLE vals ("
                                  " key INTEGER NOT NULL,"
                                  " name TEXT NOT NULL COLLATE NOCASE,"
                                  " seq INTEGER NOT NULL,"
                                  " type INTEGER NOT NULL,"
                                  " data,"
                                  " PRIMARY KEY(key, name)) WITHOUT ROWID";

// A statement without letter case and white space, so that only its content counts.
QString normalisedSql(const QString& sql)
{
    QString out;
    for (const QChar c : sql) {
        if (!c.isSpace()) {
            out.append(c.toLower());
        }
    }
    return out;
}

} // namespace

QString StoreDatabase::schemaProblem()
{
    const QHash<QString, QString> expected = {
        {QStringLiteral("table keys"), normalisedSql(QString::fromLatin1(KeysTable))},
        {QStringLiteral("index keys_by_parent"), normalisedSql(QString::fromLatin1(KeysIndex))},
        {QStringLiteral("table vals"), normalisedSql(QString::fromLatin1(ValsTable))},
    };
    QHash<QString, QString> found;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(m_db, "SELECT type, name, sql FROM sqlite_master", -1, &st, nullptr) !=
        SQLITE_OK) {
        return QString::fromUtf8(sqlite3_errmsg(m_db));
    }
    while (sqlite3_step(st) == SQLITE_ROW) {
        found.insert(fromSqlite(st, 0) + u' ' + fromSqlite(st, 1),
                     normalisedSql(fromSqlite(st, 2)));
    }
    sqlite3_finalize(st);
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        if (!found.contains(it.key())) {
            return tr("in der Ablage fehlt %1").arg(it.key());
        }
        if (found.value(it.key()) != it.value()) {
            return tr("%1 der Ablage ist verändert").arg(it.key());
        }
    }
    for (auto it = found.cbegin(); it != found.cend(); ++it) {
        if (!expected.contains(it.key())) {
            return tr("die Ablage enthält fremde Teile (%1)").arg(it.key());
        }
    }
    return QString();
}

bool StoreDatabase::initialise(bool readOnly)
{
    // The first error decides what is wrong: the file itself, or what keeps it from being read.
    const auto failed = [this] {
        noteError();
        m_verdict = isDamage(m_lastCode) ? Verdict::Damaged : Verdict::Unavailable;
        return false;
    };
    const auto damaged = [this](const QString& why) {
        m_lastError = why;
        m_verdict = Verdict::Damaged;
        return false;
    };
    // The version first: a store that a newer program wrote is not this one's to judge.
    sqlite3_stmt* version = nullptr;
    if (sqlite3_prepare_v2(m_db, "PRAGMA user_version", -1, &version, nullptr) != SQLITE_OK) {
        return failed();
    }
    const bool versionRead = sqlite3_step(version) == SQLITE_ROW;
    const int userVersion = versionRead ? sqlite3_column_int(version, 0) : -1;
    if (!versionRead) {
        failed();
    }
    sqlite3_finalize(version);
    if (!versionRead) {
        return false;
    }
    if (userVersion > SchemaVersion) {
        m_lastError = tr("Version %1 der Ablage; diese Version von Tavlin kennt nur Version %2")
                          .arg(QString::number(userVersion), QString::number(SchemaVersion));
        m_verdict = Verdict::Newer;
        return false;
    }
    if (userVersion < 0) {
        return damaged(tr("unbekannte Version %1 der Ablage").arg(userVersion));
    }
    // A file that is no database, or a damaged one, fails this.
    sqlite3_stmt* check = nullptr;
    if (sqlite3_prepare_v2(m_db, "PRAGMA quick_check", -1, &check, nullptr) != SQLITE_OK) {
        return failed();
    }
    const bool stepped = sqlite3_step(check) == SQLITE_ROW;
    const QString verdict = stepped ? fromSqlite(check, 0) : QString();
    if (!stepped) {
        failed();
    }
    sqlite3_finalize(check);
    if (!stepped) {
        return false;
    }
    if (verdict != QLatin1String("ok")) {
        return damaged(verdict);
    }
    if (userVersion == SchemaVersion) {
        // Exactly our own schema must be there: the tables with their columns, the unique index
        // on key names and the primary key of values. A file with the right number but anything
        // else is not what this program writes, and is treated as damaged.
        const QString problem = schemaProblem();
        if (!problem.isEmpty()) {
            return damaged(problem);
        }
    }
    sqlite3_stmt* anyTable = nullptr;
    sqlite3_prepare_v2(m_db, "SELECT count(*) FROM sqlite_master", -1, &anyTable, nullptr);
    const int objects =
        anyTable && sqlite3_step(anyTable) == SQLITE_ROW ? sqlite3_column_int(anyTable, 0) : -1;
    sqlite3_finalize(anyTable);
    if (userVersion == 0 && objects != 0) {
        return damaged(tr("die Datei ist keine Tavlin-Ablage"));
    }
    if (readOnly || sqlite3_db_readonly(m_db, "main") == 1) {
        // Read, never written: only a store that is there already is of use.
        if (!readOnly || userVersion != SchemaVersion) {
            m_lastError = QString::fromUtf8(sqlite3_errstr(SQLITE_READONLY));
            m_lastCode = SQLITE_READONLY;
            m_verdict = Verdict::Unavailable;
            return false;
        }
        return true;
    }
    // WAL: a commit is one append, and a crash at any point leaves either the old or the new
    // state. Durable commits (synchronous=FULL) sync the log before they return, so that a
    // sender's "OK" and every "stored" the user sees follow a commit a power cut cannot take
    // back (setDurableCommits()). Sub-trees are deleted by deleteKey itself.
    if (!exec("PRAGMA journal_mode=WAL") || !exec(synchronousPragma(m_durableCommits))) {
        return failed();
    }
    if (userVersion == SchemaVersion) {
        return true;
    }
    const bool created =
        exec("BEGIN") && exec(KeysTable) && exec(KeysIndex) && exec(ValsTable) &&
        exec("INSERT INTO keys(parent, name) VALUES (NULL,'HKCR'),(NULL,'HKCU'),(NULL,'HKLM'),"
             "(NULL,'HKU'),(NULL,'HKCC'),(NULL,'HKDD')") &&
        exec("PRAGMA user_version=1") && exec("COMMIT");
    if (!created) {
        const QString error = m_lastError;
        const int code = m_lastCode;
        exec("ROLLBACK");
        m_lastError = error;
        m_lastCode = code;
        m_verdict = isDamage(code) ? Verdict::Damaged : Verdict::Unavailable;
    }
    return created;
}

namespace {

// What could be read from a damaged store.
struct Salvaged {
    int notes = 0;     // notes (keys of the notes' branch with values) that came back
    int lostNotes = 0; // note keys that were found but not one of whose values could be read
    bool fromFileAlone = false;
};

qint64 firstNumber(sqlite3* db, const char* sql, bool* ok)
{
    sqlite3_stmt* st = nullptr;
    *ok = sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK &&
          sqlite3_step(st) == SQLITE_ROW;
    const qint64 n = *ok ? sqlite3_column_int64(st, 0) : 0;
    sqlite3_finalize(st);
    return n;
}

// True when a store passes the checks of opening: intact, of our version.
bool passesCheck(sqlite3* db)
{
    sqlite3_stmt* st = nullptr;
    bool ok = sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &st, nullptr) == SQLITE_OK &&
              sqlite3_step(st) == SQLITE_ROW && fromSqlite(st, 0) == QLatin1String("ok");
    sqlite3_finalize(st);
    bool read = false;
    ok = ok && firstNumber(db, "PRAGMA user_version", &read) == SchemaVersion && read;
    return ok;
}

struct OldKey {
    qint64 id;
    std::optional<qint64> parent;
    QString name;
};

// Every key row that can still be read, in the order of their ids (a key's parent always comes
// before it). A part that cannot be read is stepped over one id at a time: the rows behind it
// are read again from where the table can be read.
QList<OldKey> readableKeys(sqlite3* db)
{
    QList<OldKey> keys;
    sqlite3_stmt* scan = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT id, parent, name FROM keys WHERE id > ?1 ORDER BY id", -1,
                           &scan, nullptr) != SQLITE_OK) {
        return keys;
    }
    bool known = false;
    const qint64 highest = firstNumber(db, "SELECT max(id) FROM keys", &known);
    constexpr qint64 MaxSteps = 200000; // a bound on the time spent in unreadable parts
    qint64 from = 0;
    for (qint64 steps = 0; steps < MaxSteps; ++steps) {
        sqlite3_reset(scan);
        sqlite3_bind_int64(scan, 1, from);
        int rc = SQLITE_ROW;
        while ((rc = sqlite3_step(scan)) == SQLITE_ROW) {
            const qint64 id = sqlite3_column_int64(scan, 0);
            if (id <= from) {
                break; // rows out of order: what follows cannot be trusted
            }
            std::optional<qint64> parent;
            if (sqlite3_column_type(scan, 1) != SQLITE_NULL) {
                parent = sqlite3_column_int64(scan, 1);
            }
            keys.append({id, parent, fromSqlite(scan, 2)});
            from = id;
        }
        if (rc == SQLITE_DONE || (known && from >= highest)) {
            break;
        }
        ++from;
    }
    sqlite3_finalize(scan);
    return keys;
}

// Copies what can be read from the store in `source` into `target`: every key whose place in
// the tree is known, with every value of it that can be read, in their order (a note only with
// its text).
Salvaged copyReadable(sqlite3* source, sqlite3* target)
{
    Salvaged out;
    const QList<OldKey> keys = readableKeys(source);
    QSet<qint64> parents;
    for (const OldKey& key : keys) {
        if (key.parent) {
            parents.insert(*key.parent);
        }
    }
    // The notes' branch, to count the notes.
    const Registry::KeyPathParts branch =
        Registry::splitKeyPath(QString::fromLatin1(NoteStore::ProgramKey));
    QHash<qint64, int> depth; // of the keys on the way to the notes' branch
    std::optional<qint64> branchId;

    sqlite3_stmt* root = nullptr;
    sqlite3_stmt* insertKey = nullptr;
    sqlite3_stmt* findKey = nullptr;
    sqlite3_stmt* values = nullptr;
    sqlite3_stmt* insertValue = nullptr;
    sqlite3_prepare_v2(target, "SELECT id FROM keys WHERE parent IS NULL AND name=?1", -1, &root,
                       nullptr);
    sqlite3_prepare_v2(target,
                       "INSERT INTO keys(parent, name) VALUES (?1, ?2) "
                       "ON CONFLICT(parent, name) DO NOTHING",
                       -1, &insertKey, nullptr);
    sqlite3_prepare_v2(target, "SELECT id FROM keys WHERE parent=?1 AND name=?2", -1, &findKey,
                       nullptr);
    sqlite3_prepare_v2(source, "SELECT name, type, data, seq FROM vals WHERE key=?1", -1, &values,
                       nullptr);
    sqlite3_prepare_v2(target,
                       "INSERT INTO vals(key, name, type, data, seq) VALUES (?1, ?2, ?3, ?4, ?5) "
                       "ON CONFLICT(key, name) DO NOTHING",
                       -1, &insertValue, nullptr);
    const bool prepared = root && insertKey && findKey && values && insertValue;
    QHash<qint64, qint64> newId;
    if (prepared && sqlite3_exec(target, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK) {
        for (const OldKey& key : keys) {
            // Where the key sits on the way to the notes' branch.
            const bool isRoot = !key.parent;
            if (isRoot && key.name.compare(branch.root, Qt::CaseInsensitive) == 0) {
                depth.insert(key.id, 0);
            } else if (key.parent && depth.contains(*key.parent)) {
                const int d = depth.value(*key.parent);
                if (d < branch.keys.size() &&
                    key.name.compare(branch.keys.at(d), Qt::CaseInsensitive) == 0) {
                    depth.insert(key.id, d + 1);
                    if (d + 1 == branch.keys.size()) {
                        branchId = key.id;
                    }
                }
            }
            const bool isNote = key.parent && branchId && *key.parent == *branchId &&
                                key.name.startsWith(QLatin1String("Note"), Qt::CaseSensitive);
            // The values this key still has.
            struct Value {
                QString name;
                int type;
                sqlite3_value* data;
                qint64 seq;
            };
            QList<Value> found;
            sqlite3_reset(values);
            sqlite3_bind_int64(values, 1, key.id);
            while (sqlite3_step(values) == SQLITE_ROW) {
                if (sqlite3_column_type(values, 0) == SQLITE_NULL) {
                    continue;
                }
                found.append({fromSqlite(values, 0), sqlite3_column_int(values, 1),
                              sqlite3_value_dup(sqlite3_column_value(values, 2)),
                              sqlite3_column_int64(values, 3)});
            }
            // A note is its text: one whose text is gone is not given back as an empty one.
            if (isNote && std::none_of(found.cbegin(), found.cend(), [](const Value& v) {
                    return v.name.compare(QLatin1String("Text"), Qt::CaseInsensitive) == 0;
                })) {
                for (const Value& v : std::as_const(found)) {
                    sqlite3_value_free(v.data);
                }
                found.clear();
                ++out.lostNotes;
                continue;
            }
            // A key with nothing in it and nothing below it holds nothing worth keeping.
            std::optional<qint64> id;
            if (found.isEmpty() && !parents.contains(key.id)) {
                id.reset();
            } else if (isRoot) {
                sqlite3_reset(root);
                bindText(root, 1, key.name);
                if (sqlite3_step(root) == SQLITE_ROW) {
                    id = sqlite3_column_int64(root, 0);
                }
            } else if (const auto parent = newId.constFind(*key.parent);
                       parent != newId.constEnd()) {
                sqlite3_reset(insertKey);
                sqlite3_bind_int64(insertKey, 1, *parent);
                bindText(insertKey, 2, key.name);
                sqlite3_step(insertKey);
                sqlite3_reset(findKey);
                sqlite3_bind_int64(findKey, 1, *parent);
                bindText(findKey, 2, key.name);
                if (sqlite3_step(findKey) == SQLITE_ROW) {
                    id = sqlite3_column_int64(findKey, 0);
                }
            }
            if (id) {
                newId.insert(key.id, *id);
                for (const Value& v : std::as_const(found)) {
                    sqlite3_reset(insertValue);
                    sqlite3_bind_int64(insertValue, 1, *id);
                    bindText(insertValue, 2, v.name);
                    sqlite3_bind_int(insertValue, 3, v.type);
                    sqlite3_bind_value(insertValue, 4, v.data);
                    sqlite3_bind_int64(insertValue, 5, v.seq);
                    sqlite3_step(insertValue);
                }
                if (isNote && !found.isEmpty()) {
                    ++out.notes;
                }
            } else if (isNote && !found.isEmpty()) {
                ++out.lostNotes;
            }
            for (const Value& v : std::as_const(found)) {
                sqlite3_value_free(v.data);
            }
        }
        if (sqlite3_exec(target, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
            sqlite3_exec(target, "ROLLBACK", nullptr, nullptr, nullptr);
            out.lostNotes += out.notes;
            out.notes = 0;
        }
    }
    for (sqlite3_stmt* st : {root, insertKey, findKey, values, insertValue}) {
        sqlite3_finalize(st);
    }
    return out;
}

// Reads what can be read from a store that was set aside (never writing to it: from a copy),
// into `target`. With a log beside it the file is read with the log, unless the file alone is
// sound: then it is the log that breaks it, and the file alone is read.
Salvaged salvage(const QString& kept, bool withLog, sqlite3* target)
{
    QTemporaryDir copies;
    if (!copies.isValid()) {
        return {};
    }
    const QString copy = copies.filePath(QStringLiteral("store.sqlite"));
    const QString alone = copies.filePath(QStringLiteral("alone.sqlite"));
    if (!QFile::copy(kept, copy) ||
        (withLog && (!QFile::copy(kept + QStringLiteral("-wal"), copy + QStringLiteral("-wal")) ||
                     !QFile::copy(kept, alone)))) {
        return {};
    }
    const auto openCopy = [](const QString& file) {
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READWRITE,
                            nullptr) != SQLITE_OK) {
            sqlite3_close(db);
            return static_cast<sqlite3*>(nullptr);
        }
        return db;
    };
    Salvaged out;
    sqlite3* source = nullptr;
    if (withLog) {
        source = openCopy(alone);
        out.fromFileAlone = source && passesCheck(source);
        if (!out.fromFileAlone) {
            sqlite3_close(source);
            source = nullptr;
        }
    }
    if (!source) {
        source = openCopy(copy);
    }
    if (source) {
        const bool fromFileAlone = out.fromFileAlone;
        out = copyReadable(source, target);
        out.fromFileAlone = fromFileAlone;
    }
    sqlite3_close(source);
    return out;
}

} // namespace

StoreDatabase::OpenFailure StoreDatabase::setAside(const QString& reason, const FoundFiles& found)
{
    const QString stamp = Platform::now().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = m_path + QStringLiteral(".beschaedigt-") + stamp;
    const auto taken = [](const QString& name) {
        return QFileInfo::exists(name) || QFileInfo::exists(name + QStringLiteral("-wal")) ||
               QFileInfo::exists(name + QStringLiteral("-shm"));
    };
    for (int n = 2; taken(target); ++n) {
        target = m_path + QStringLiteral(".beschaedigt-") + stamp + u'-' + QString::number(n);
    }
    const QString log = QStringLiteral("-wal");
    const QString index = QStringLiteral("-shm");
    bool moved = QFile::rename(m_path, target);
    // The log belongs to the damaged file: it goes with it, and must never be applied to the
    // fresh one.
    if (moved && found.log && !QFile::rename(m_path + log, target + log)) {
        QFile::rename(target, m_path);
        moved = false;
    }
    if (!moved) {
        m_openProblem = reason;
        openInMemory();
        return {tr("Notizablage nicht lesbar"),
                tr("Die gespeicherten Notizen in %1 konnten nicht gelesen werden (%2).\r\n"
                   "Die Datei bleibt unangetastet. Tavlin beginnt ohne Notizen, und "
                   "Änderungen in dieser Sitzung werden nicht gespeichert.")
                    .arg(QDir::toNativeSeparators(m_path), reason)};
    }
    if (found.index) {
        // As it was found: opening the file has rewritten the index.
        writeFileBytes(target + index, found.indexBytes);
        QFile::remove(m_path + index);
    }

    if (!openFile(m_path)) {
        // The fresh store cannot be made now: what comes back stays in memory, and is written
        // once it can be (the damaged file is kept aside: nothing of it is lost).
        m_openProblem = m_lastError;
        openInMemory();
        m_reopenWhenWritable = true;
    }
    const Salvaged salvaged = salvage(target, found.log, m_db);
    m_notesSalvaged = salvaged.notes;
    sqlite3_stmt* seq = nullptr;
    sqlite3_prepare_v2(m_db, "SELECT coalesce(max(seq), 0) + 1 FROM vals", -1, &seq, nullptr);
    m_nextSeq = seq && sqlite3_step(seq) == SQLITE_ROW ? sqlite3_column_int64(seq, 0) : 1;
    sqlite3_finalize(seq);
    ++m_changes;
    ++m_reloads;

    const QString kept = QDir::toNativeSeparators(target);
    QString text = tr("Die gespeicherten Notizen in %1 konnten nicht gelesen werden (%2).\r\n")
                       .arg(QDir::toNativeSeparators(m_path), reason);
    if (found.log || found.index) {
        text += tr("Die Datei wurde unverändert als %1 aufbewahrt, ihre Protokolldateien "
                   "daneben.")
                    .arg(kept);
    } else {
        text += tr("Die Datei wurde unverändert als %1 aufbewahrt.").arg(kept);
    }
    text += QStringLiteral("\r\n");
    if (salvaged.notes == 0) {
        text += tr("Aus ihr ließ sich keine Notiz mehr lesen. Tavlin beginnt mit einer leeren "
                   "Ablage.");
    } else {
        text += salvaged.notes == 1
                    ? tr("1 Notiz ließ sich aus ihr lesen und steht wieder in der Ablage.")
                    : tr("%1 Notizen ließen sich aus ihr lesen und stehen wieder in der Ablage.")
                          .arg(salvaged.notes);
        if (salvaged.fromFileAlone) {
            text += u' ' + tr("Das Protokoll neben der Datei passt nicht zu ihr: die Notizen "
                              "stammen aus der Datei allein.");
        }
        if (salvaged.lostNotes == 1) {
            text += u' ' + tr("Was sich nicht mehr lesen ließ (mindestens eine Notiz), bleibt in "
                              "der aufbewahrten Datei.");
        } else if (salvaged.lostNotes > 1) {
            text += u' ' + tr("Was sich nicht mehr lesen ließ (mindestens %1 Notizen), bleibt in "
                              "der aufbewahrten Datei.")
                               .arg(salvaged.lostNotes);
        } else {
            text += u' ' + tr("Was sich nicht mehr lesen ließ, bleibt in der aufbewahrten Datei.");
        }
    }
    if (m_backupsAvailable && m_backupsAvailable()) {
        text += QStringLiteral("\r\n") +
                tr("Eine frühere Sicherung der Notizen können Sie mit \"Sicherung "
                   "wiederherstellen...\" im Menü zurückholen.");
    }
    return {tr("Notizablage beschädigt"), text};
}

void StoreDatabase::reportOpenFailure(const OpenFailure& failure)
{
    // Opening again to try once more finds the same: the user knows it already.
    const QString told = failure.title + u'\n' + failure.text;
    if (told == m_toldFailure) {
        return;
    }
    m_toldFailure = told;
    if (m_openFailureHandler) {
        m_openFailureHandler(failure);
        return;
    }
    QString line = failure.title + QStringLiteral(": ") + failure.text;
    line.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    qWarning("Tavlin: %s", qUtf8Printable(line));
}

bool StoreDatabase::exec(const char* sql)
{
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
        noteError();
        return false;
    }
    return true;
}

bool StoreDatabase::execCached(const char* sql)
{
    sqlite3_stmt* st = statement(sql);
    if (!st) {
        return false;
    }
    const int rc = sqlite3_step(st);
    // Reset at once, so that the statement is ready for its next run. sqlite3_reset() reports the
    // error of the step again, so noteError() still finds it.
    sqlite3_reset(st);
    if (rc != SQLITE_DONE) {
        noteError();
        return false;
    }
    return true;
}

int StoreDatabase::onCommitted(void* self, sqlite3* db, const char*, int logPages)
{
    auto* store = static_cast<StoreDatabase*>(self);
    if (logPages >= CheckpointLogPages) {
        store->m_checkpointTimer.stop();
        store->checkpointNow(db);
    } else {
        store->m_checkpointTimer.start();
    }
    return SQLITE_OK;
}

void StoreDatabase::checkpoint()
{
    if (!m_db) {
        return;
    }
    if (m_depth > 0) {
        m_checkpointTimer.start(); // a transaction is open: after it
        return;
    }
    checkpointNow(m_db);
}

void StoreDatabase::checkpointNow(sqlite3* db)
{
    // The copy into the file syncs the log before it and the file after it, whatever the last
    // commits waited for: what they left to the system is on the disk once the store is quiet.
    if (!m_durableCommits) {
        sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    }
    sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    if (!m_durableCommits) {
        sqlite3_exec(db, synchronousPragma(false), nullptr, nullptr, nullptr);
    }
}

void StoreDatabase::noteError()
{
    if (m_failed && m_depth > 0) {
        return; // the transaction failed already: its first error is the one that counts
    }
    m_lastError =
        m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : tr("die Datei kann nicht geöffnet werden");
    m_lastCode = m_db ? sqlite3_extended_errcode(m_db) : SQLITE_CANTOPEN;
}

void StoreDatabase::undoTransaction()
{
    // What went wrong is the first error, not that of the rollback after it (SQLite has often
    // undone the transaction itself, after a full disk: "no transaction is active").
    const QString error = m_lastError;
    const int code = m_lastCode;
    ++m_reloads;
    execCached("ROLLBACK");
    m_lastError = error;
    m_lastCode = code;
}

// Prepares each SQL text once and hands out the same statement again until closeConnection().
// Callers must reset it after use and must not need the same SQL twice at one time. Null means
// that the store is not open or that the SQL could not be prepared.
sqlite3_stmt* StoreDatabase::statement(const char* sql)
{
    if (!db()) {
        return nullptr;
    }
    if (sqlite3_stmt* cached = m_statements.value(sql, nullptr)) {
        return cached;
    }
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK) {
        noteError();
        return nullptr;
    }
    m_statements.insert(sql, st);
    return st;
}

std::optional<qint64> StoreDatabase::rootKey(const QString& root)
{
    return childKey(0, root, false);
}

// Parent 0 stands for the roots. The result is empty both for a missing key and for a failed
// statement. Only ids that were found or created are cached, not misses, so a key created later is
// still found.
std::optional<qint64> StoreDatabase::childKey(qint64 parent, const QString& name, bool create)
{
    const QString cacheName = cacheKey(parent, name);
    if (const auto it = m_keyCache.constFind(cacheName); it != m_keyCache.constEnd()) {
        return *it;
    }
    if (create && parent != 0) {
        // Most keys written are new (a save writes into a freshly emptied branch): try the insert
        // first and look the key up only when it was there already.
        StatementUse insert(statement("INSERT INTO keys(parent, name) VALUES (?1, ?2) "
                                      "ON CONFLICT(parent, name) DO NOTHING"));
        if (!insert) {
            return std::nullopt;
        }
        sqlite3_bind_int64(insert.get(), 1, parent);
        bindText(insert.get(), 2, name);
        if (sqlite3_step(insert.get()) != SQLITE_DONE) {
            noteError();
            // Inside a transaction the failure is remembered, so that the outermost commit() rolls
            // everything back. Outside one, the statement was its own transaction and SQLite has
            // already undone it.
            m_failed = m_depth > 0;
            return std::nullopt;
        }
        // On a conflict the count is 0, and sqlite3_last_insert_rowid() would still give the id of
        // some earlier insert. Then the SELECT below finds the existing key.
        if (sqlite3_changes(m_db) == 1) {
            ++m_changes;
            const qint64 id = sqlite3_last_insert_rowid(m_db);
            m_keyCache.insert(cacheName, id);
            return id;
        }
    }
    // NULL equals nothing in SQL, so the roots need IS NULL. The name is parameter 2 in both
    // texts, so one bindText() call serves both.
    StatementUse find(statement(parent == 0 ? "SELECT id FROM keys WHERE parent IS NULL AND name=?2"
                                            : "SELECT id FROM keys WHERE parent=?1 AND name=?2"));
    if (!find) {
        return std::nullopt;
    }
    if (parent != 0) {
        sqlite3_bind_int64(find.get(), 1, parent);
    }
    bindText(find.get(), 2, name);
    if (sqlite3_step(find.get()) != SQLITE_ROW) {
        return std::nullopt;
    }
    const qint64 id = sqlite3_column_int64(find.get(), 0);
    m_keyCache.insert(cacheName, id);
    return id;
}

std::optional<qint64> StoreDatabase::findKey(const QString& root, const QStringList& names)
{
    std::optional<qint64> id = rootKey(root);
    for (const QString& name : names) {
        if (!id) {
            break;
        }
        id = childKey(*id, name, false);
    }
    return id;
}

// Walks down from the root and creates what is missing; an empty list gives the root itself, and
// an unknown root is not created. Outside begin() and commit() each new level is committed on its
// own, so a failure at the third name leaves the first two in place.
std::optional<qint64> StoreDatabase::createKey(const QString& root, const QStringList& names)
{
    std::optional<qint64> id = rootKey(root);
    for (const QString& name : names) {
        if (!id) {
            break;
        }
        id = childKey(*id, name, true);
    }
    return id;
}

// The values go first, because the set of ids is read from the keys table: once the keys were
// deleted, their values could no longer be found. A root or an unknown id gives an empty set,
// deletes nothing and returns true. The cache has to be emptied because SQLite may give a freed id
// to a new key, and an old entry would then lead to the wrong one.
bool StoreDatabase::deleteKey(qint64 id)
{
    // The key, every key below it, and all their values. A root key is never deleted.
    static const char* const values =
        "WITH RECURSIVE sub(id) AS (SELECT id FROM keys WHERE id=?1 AND parent IS NOT NULL "
        "UNION ALL SELECT keys.id FROM keys JOIN sub ON keys.parent=sub.id) "
        "DELETE FROM vals WHERE key IN sub";
    static const char* const keys =
        "WITH RECURSIVE sub(id) AS (SELECT id FROM keys WHERE id=?1 AND parent IS NOT NULL "
        "UNION ALL SELECT keys.id FROM keys JOIN sub ON keys.parent=sub.id) "
        "DELETE FROM keys WHERE id IN sub";
    bool ok = true;
    for (const char* sql : {values, keys}) {
        StatementUse del(statement(sql));
        if (!del) {
            return false;
        }
        sqlite3_bind_int64(del.get(), 1, id);
        if (sqlite3_step(del.get()) != SQLITE_DONE) {
            noteError();
            ok = false;
            m_failed = m_depth > 0;
            break;
        }
    }
    // Ids below it are gone; forget every id we had looked up.
    m_keyCache.clear();
    ++m_changes;
    return ok;
}

// The SQL must take the key id as parameter 1 and return the name in column 0. The list is
// complete before it is returned, so a caller can go down into sub-keys and use the same statement
// again.
QStringList StoreDatabase::names(const char* sql, qint64 id)
{
    QStringList names;
    StatementUse list(statement(sql));
    if (!list) {
        return names;
    }
    sqlite3_bind_int64(list.get(), 1, id);
    while (sqlite3_step(list.get()) == SQLITE_ROW) {
        names.append(fromSqlite(list.get(), 0));
    }
    return names;
}

QStringList StoreDatabase::subKeyNamesStartingWith(qint64 id, const QString& prefix)
{
    // A name begins with the prefix exactly when, under the names' collation (which folds A to Z
    // to a to z), it sorts at or after the folded prefix and before the folded prefix with its
    // last letter one higher: the index on (parent, name) finds that range.
    QString from;
    from.reserve(prefix.size());
    for (const QChar c : prefix) {
        from.append(c >= u'A' && c <= u'Z' ? QChar(c.unicode() + (u'a' - u'A')) : c);
    }
    // The step below needs a last letter to raise, so an empty prefix is answered here with the
    // names of all sub-keys.
    if (from.isEmpty()) {
        return subKeyNames(id);
    }
    QString to = from;
    // "Ab" gives the range from "ab" up to, but not including, "ac". Folding first matters for Z:
    // "Z" raised by one is "[", which sorts before every name beginning with z under this
    // collation, while "z" raised is "{", which sorts after them.
    to.back() = QChar(to.back().unicode() + 1);
    QStringList names;
    StatementUse list(statement("SELECT name FROM keys WHERE parent=?1 AND name>=?2 AND name<?3 "
                                "ORDER BY id"));
    if (!list) {
        return names;
    }
    sqlite3_bind_int64(list.get(), 1, id);
    bindText(list.get(), 2, from);
    bindText(list.get(), 3, to);
    while (sqlite3_step(list.get()) == SQLITE_ROW) {
        names.append(fromSqlite(list.get(), 0));
    }
    return names;
}

QList<StoreDatabase::SubKey> StoreDatabase::subKeys(qint64 id)
{
    QList<SubKey> keys;
    StatementUse list(statement("SELECT id, name FROM keys WHERE parent=?1 ORDER BY id"));
    if (!list) {
        return keys;
    }
    sqlite3_bind_int64(list.get(), 1, id);
    while (sqlite3_step(list.get()) == SQLITE_ROW) {
        keys.append({sqlite3_column_int64(list.get(), 0), fromSqlite(list.get(), 1)});
    }
    return keys;
}

QStringList StoreDatabase::subKeyNames(qint64 id)
{
    return names("SELECT name FROM keys WHERE parent=?1 ORDER BY id", id);
}

// A failed query counts as 0, just like a key without sub-keys.
qsizetype StoreDatabase::subKeyCount(qint64 id)
{
    StatementUse count(statement("SELECT count(*) FROM keys WHERE parent=?1"));
    if (!count) {
        return 0;
    }
    sqlite3_bind_int64(count.get(), 1, id);
    return sqlite3_step(count.get()) == SQLITE_ROW ? sqlite3_column_int64(count.get(), 0) : 0;
}

// Sorted by seq, the order of first writing; the table itself is ordered by name.
QStringList StoreDatabase::valueNames(qint64 id)
{
    return names("SELECT name FROM vals WHERE key=?1 ORDER BY seq", id);
}

bool StoreDatabase::setValue(qint64 key, const QString& name, RegType type, const QVariant& data)
{
    const QByteArray utf8 = name.toUtf8();
    return writeValue(key, utf8.constData(), static_cast<int>(utf8.size()), static_cast<int>(type),
                      data);
}

bool StoreDatabase::setAsciiNamedValues(qint64 key, std::span<const AsciiNamedValue> values)
{
    if (values.empty()) {
        return true;
    }
    const qsizetype count = static_cast<qsizetype>(values.size());
    sqlite3_stmt* st = valuesStatement(count);
    if (!st) {
        return false;
    }
    QList<QByteArray> texts; // bound without copies: they must live until the step
    texts.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        const AsciiNamedValue& v = values[static_cast<size_t>(i)];
        const int p = static_cast<int>(i * 5);
        sqlite3_bind_int64(st, p + 1, key);
        sqlite3_bind_text(st, p + 2, v.name, static_cast<int>(qstrlen(v.name)), SQLITE_STATIC);
        sqlite3_bind_int(st, p + 3, static_cast<int>(v.type));
        if (v.text) {
            texts.append(v.text->toUtf8());
            sqlite3_bind_text(st, p + 4, texts.last().constData(),
                              static_cast<int>(texts.last().size()), SQLITE_STATIC);
        } else {
            sqlite3_bind_int64(st, p + 4, v.number);
        }
        sqlite3_bind_int64(st, p + 5, m_nextSeq++);
    }
    return stepUpsert(st);
}

bool StoreDatabase::writeValue(qint64 key, const char* name, int nameSize, int type,
                               const QVariant& data)
{
    sqlite3_stmt* st = upsertStatement(key, name, nameSize, type);
    if (!st) {
        return false;
    }
    // Declared outside the branch because it is bound without a copy and must live until
    // stepUpsert() has run. Data that is not a QString is stored as an integer, whatever the type
    // number says; what cannot be converted becomes 0.
    QByteArray text;
    if (data.typeId() == QMetaType::QString) {
        text = data.toString().toUtf8();
        sqlite3_bind_text(st, 4, text.constData(), static_cast<int>(text.size()), SQLITE_STATIC);
    } else {
        sqlite3_bind_int64(st, 4, data.toLongLong());
    }
    return stepUpsert(st);
}

// The SQL text is built once for each number of rows and kept in m_valuesSql. IS NOT also compares
// NULL, and since the data column has no declared type, the text "5" and the number 5 count as
// different.
sqlite3_stmt* StoreDatabase::valuesStatement(qsizetype count)
{
    QByteArray& sql = m_valuesSql[count];
    if (sql.isEmpty()) {
        sql = "INSERT INTO vals(key, name, type, data, seq) VALUES ";
        for (qsizetype i = 0; i < count; ++i) {
            const qsizetype p = i * 5;
            sql += (i ? ",(?" : "(?") + QByteArray::number(p + 1) + ",?" +
                   QByteArray::number(p + 2) + ",?" + QByteArray::number(p + 3) + ",?" +
                   QByteArray::number(p + 4) + ",?" + QByteArray::number(p + 5) + ')';
        }
        // An existing value keeps its place in the enumeration; one that is already as written
        // is left alone, so that its page is not written again.
        sql += " ON CONFLICT(key, name) DO UPDATE SET type=excluded.type, data=excluded.data"
               " WHERE type IS NOT excluded.type OR data IS NOT excluded.data";
    }
    return statement(sql.constData());
}

// Leaves parameter 4, the data, for the caller to bind. The name is not copied and must stay alive
// until stepUpsert(). A sequence number is used up even if the value exists already; the row then
// keeps its old one.
sqlite3_stmt* StoreDatabase::upsertStatement(qint64 key, const char* name, int nameSize, int type)
{
    sqlite3_stmt* st = valuesStatement(1);
    if (!st) {
        return nullptr;
    }
    sqlite3_bind_int64(st, 1, key);
    sqlite3_bind_text(st, 2, name, nameSize, SQLITE_STATIC);
    sqlite3_bind_int(st, 3, type);
    sqlite3_bind_int64(st, 5, m_nextSeq++);
    return st;
}

bool StoreDatabase::stepUpsert(sqlite3_stmt* st)
{
    const bool ok = sqlite3_step(st) == SQLITE_DONE;
    // Counted whatever the outcome, even if the row was already as written, so m_changes can rise
    // without a real change.
    ++m_changes;
    if (!ok) {
        noteError();
        m_failed = m_depth > 0;
    }
    sqlite3_reset(st);
    sqlite3_clear_bindings(st); // the bound texts belong to the caller
    return ok;
}

namespace {

// Expects the data in the column right after the type: value() passes 0 and has it in 1,
// subKeyValues() passes 2 and has it in 3. What SQLite stored decides between number and text, not
// the type number.
StoreDatabase::Value valueAt(sqlite3_stmt* st, int typeColumn)
{
    StoreDatabase::Value v;
    v.type = sqlite3_column_int(st, typeColumn);
    if (sqlite3_column_type(st, typeColumn + 1) == SQLITE_INTEGER) {
        v.data = static_cast<qint64>(sqlite3_column_int64(st, typeColumn + 1));
    } else {
        v.data = fromSqlite(st, typeColumn + 1);
    }
    return v;
}

} // namespace

// Fetches the values of all direct sub-keys with one query instead of one for each key. Sub-keys
// without values do not appear in the result, and the order of the values within a key is not
// fixed.
QHash<qint64, QList<StoreDatabase::NamedValue>> StoreDatabase::subKeyValues(qint64 id)
{
    QHash<qint64, QList<NamedValue>> out;
    StatementUse get(statement("SELECT vals.key, vals.name, vals.type, vals.data FROM keys "
                               "JOIN vals ON vals.key=keys.id WHERE keys.parent=?1"));
    if (!get) {
        return out;
    }
    sqlite3_bind_int64(get.get(), 1, id);
    while (sqlite3_step(get.get()) == SQLITE_ROW) {
        out[sqlite3_column_int64(get.get(), 0)].append(
            {fromSqlite(get.get(), 1), valueAt(get.get(), 2)});
    }
    return out;
}

// An empty result means that the value is missing or that the query failed.
std::optional<StoreDatabase::Value> StoreDatabase::value(qint64 key, const QString& name)
{
    StatementUse get(statement("SELECT type, data FROM vals WHERE key=?1 AND name=?2"));
    if (!get) {
        return std::nullopt;
    }
    sqlite3_bind_int64(get.get(), 1, key);
    bindText(get.get(), 2, name);
    if (sqlite3_step(get.get()) != SQLITE_ROW) {
        return std::nullopt;
    }
    return valueAt(get.get(), 0);
}

// Deleting a value that does not exist is a success too. No key changes, so the cached ids stay
// valid.
bool StoreDatabase::deleteValue(qint64 key, const QString& name)
{
    StatementUse del(statement("DELETE FROM vals WHERE key=?1 AND name=?2"));
    if (!del) {
        return false;
    }
    sqlite3_bind_int64(del.get(), 1, key);
    bindText(del.get(), 2, name);
    ++m_changes;
    return sqlite3_step(del.get()) == SQLITE_DONE;
}

bool StoreDatabase::begin()
{
    if (!db()) {
        return false;
    }
    // A store that cannot be written takes nothing, not even into the stand-in in memory: no
    // write may look done that no file holds.
    if (m_depth == 0 && m_access != Access::Writable) {
        m_lastError = tr("die Notizablage kann nicht beschrieben werden: %1").arg(m_openProblem);
        return false;
    }
    if (m_depth++ == 0) {
        m_failed = false;
        if (!execCached("BEGIN IMMEDIATE")) {
            m_depth = 0;
            return false;
        }
    }
    return true;
}

bool StoreDatabase::commit()
{
    if (m_depth == 0) {
        return false;
    }
    if (--m_depth > 0) {
        return !m_failed;
    }
    if (m_failed) {
        undoTransaction();
        m_keyCache.clear();
        ++m_changes;
        return false;
    }
    if (!execCached("COMMIT")) {
        undoTransaction();
        m_keyCache.clear();
        ++m_changes;
        return false;
    }
    if (m_durableCommits) {
        ++m_durableCommitCount;
    }
    return true;
}

void StoreDatabase::rollback()
{
    if (m_depth == 0) {
        return;
    }
    if (--m_depth > 0) {
        m_failed = true;
        return;
    }
    undoTransaction();
    // Keys created inside the transaction are gone again.
    m_keyCache.clear();
    ++m_changes;
}
