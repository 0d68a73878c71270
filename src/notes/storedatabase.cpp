#include "notes/storedatabase.h"

#include "platform/clock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>
#include <sqlite3.h>

namespace {

constexpr int SchemaVersion = 1;

// A commit appends to the write-ahead log and is safe from then on; copying the log into the
// file (a checkpoint, which waits for the disk) follows once the store has been quiet this long,
// so that a burst of saves (notes arriving one after another) does not wait for it. A log this
// many pages long is copied at once, so that it stays short even if the saves never stop.
constexpr int CheckpointQuietMs = 200;
constexpr int CheckpointLogPages = 4000;

const char* const RootNames[] = {"HKCR", "HKCU", "HKLM", "HKU", "HKCC", "HKDD"};

QString cacheKey(qint64 parent, const QString& name)
{
    return QString::number(parent) + u'\\' + name.toCaseFolded();
}

QString fromSqlite(sqlite3_stmt* st, int column)
{
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(st, column));
    const int size = sqlite3_column_bytes(st, column);
    return QString::fromUtf8(bytes, size);
}

void bindText(sqlite3_stmt* st, int index, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    sqlite3_bind_text(st, index, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
}

// Resets a cached statement when the caller is done with it, whatever path it leaves by.
class StatementUse {
public:
    explicit StatementUse(sqlite3_stmt* st) : m_st(st) {}
    ~StatementUse()
    {
        if (m_st) {
            sqlite3_reset(m_st);
            sqlite3_clear_bindings(m_st);
        }
    }
    sqlite3_stmt* get() const { return m_st; }
    explicit operator bool() const { return m_st != nullptr; }
    StatementUse(const StatementUse&) = delete;
    StatementUse& operator=(const StatementUse&) = delete;

private:
    sqlite3_stmt* m_st;
};

} // namespace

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
    m_checkpointTimer.stop(); // closing the last connection copies the log itself
    if (m_db) {
        sqlite3_close(m_db);
        m_db = nullptr;
    }
    m_depth = 0;
    m_failed = false;
}

sqlite3* StoreDatabase::db()
{
    if (!m_db && !m_openTried) {
        m_openTried = true;
        open();
    }
    return m_db;
}

bool StoreDatabase::open()
{
    m_volatile = false;
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    if (openFile(m_path)) {
        return true;
    }
    const QString reason = m_lastError;
    closeConnection();
    const std::optional<OpenFailure> failure = setAside(reason);
    bool opened = !QFileInfo::exists(m_path) && openFile(m_path);
    if (!opened) {
        // Nothing on disk can be used: keep the notes in memory for this run.
        closeConnection();
        m_volatile = true;
        opened = openVolatileCopy();
    }
    // Told once the store is usable again, so that whatever runs while the user reads it finds
    // the fresh store; a store kept in memory is always told, also when no file was there.
    if (m_volatile) {
        reportOpenFailure(volatileFailure(failure, reason));
    } else if (failure) {
        reportOpenFailure(*failure);
    }
    return opened;
}

bool StoreDatabase::openVolatileCopy()
{
    if (!openFile(QStringLiteral(":memory:"))) {
        return false;
    }
    if (!QFileInfo(m_path).isFile()) {
        return true;
    }
    // What the file still lets read is shown, and written back once it can be written again. A
    // read-only connection reads the log too; where its index cannot even be made (a folder that
    // cannot be written), the file alone is read as it is, but only when there is no log: commits
    // the log holds must not be written over with an older state later.
    const QByteArray file = QUrl::fromLocalFile(m_path).toEncoded();
    const QFileInfo log(m_path + QStringLiteral("-wal"));
    const bool logHoldsCommits = log.exists() && !(log.isFile() && log.size() == 0);
    for (const char* mode : {"?mode=ro", "?immutable=1"}) {
        if (logHoldsCommits && qstrcmp(mode, "?immutable=1") == 0) {
            break;
        }
        sqlite3* source = nullptr;
        bool copied = false;
        if (sqlite3_open_v2((file + mode).constData(), &source,
                            SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX,
                            nullptr) == SQLITE_OK) {
            sqlite3_db_config(source, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
            sqlite3_stmt* check = nullptr;
            if (sqlite3_prepare_v2(source, "PRAGMA quick_check", -1, &check, nullptr) ==
                    SQLITE_OK &&
                sqlite3_step(check) == SQLITE_ROW && fromSqlite(check, 0) == QLatin1String("ok")) {
                sqlite3_finalize(check);
                check = nullptr;
                if (sqlite3_backup* backup = sqlite3_backup_init(m_db, "main", source, "main")) {
                    copied = sqlite3_backup_step(backup, -1) == SQLITE_DONE;
                    copied = sqlite3_backup_finish(backup) == SQLITE_OK && copied;
                }
            }
            sqlite3_finalize(check);
        }
        sqlite3_close(source);
        if (copied && schemaProblem().isEmpty()) {
            sqlite3_stmt* seq = nullptr;
            sqlite3_prepare_v2(m_db, "SELECT coalesce(max(seq), 0) + 1 FROM vals", -1, &seq,
                               nullptr);
            m_nextSeq = seq && sqlite3_step(seq) == SQLITE_ROW ? sqlite3_column_int64(seq, 0) : 1;
            sqlite3_finalize(seq);
            return true;
        }
        if (copied) {
            break; // not this program's store: the empty one
        }
    }
    // Nothing readable: an empty store in memory.
    closeConnection();
    return openFile(QStringLiteral(":memory:"));
}

StoreDatabase::OpenFailure StoreDatabase::volatileFailure(const std::optional<OpenFailure>& told,
                                                          const QString& reason) const
{
    OpenFailure failure = told.value_or(OpenFailure{
        QCoreApplication::translate("StoreDatabase", "Notizen werden nicht gespeichert"),
        QCoreApplication::translate("StoreDatabase",
                                    "Die Notizablage %1 kann nicht angelegt oder beschrieben "
                                    "werden (%2).")
            .arg(QDir::toNativeSeparators(m_path), reason)});
    failure.text += QStringLiteral("\r\n") +
                    QCoreApplication::translate(
                        "StoreDatabase",
                        "Bis sie wieder beschrieben werden kann, speichert Tavlin nichts und nimmt "
                        "keine Notizen von anderen Computern an. Tavlin zeigt die Notizen, die es "
                        "lesen konnte, behält jede Änderung und speichert alles, sobald die "
                        "Ablage wieder beschrieben werden kann.");
    return failure;
}

bool StoreDatabase::fileCanBeWritten()
{
    if (!QDir().mkpath(QFileInfo(m_path).absolutePath())) {
        m_lastError =
            QCoreApplication::translate("StoreDatabase", "der Ordner %1 kann nicht angelegt werden")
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

void StoreDatabase::setDurableCommits(bool durable)
{
    if (durable == m_durableCommits || m_depth > 0) {
        return;
    }
    m_durableCommits = durable;
    if (m_db) {
        execCached(durable ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL");
    }
}

bool StoreDatabase::ensureWritable()
{
    if (!db()) {
        return false;
    }
    if (!m_volatile) {
        return true;
    }
    if (m_depth > 0 || !fileCanBeWritten()) {
        return false;
    }
    // The file can be used again: opened as at the start, the memory copy goes.
    close();
    return db() && !m_volatile;
}

bool StoreDatabase::openFile(const QString& file)
{
    const int rc = sqlite3_open_v2(QFile::encodeName(file).constData(), &m_db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE |
                                       SQLITE_OPEN_NOMUTEX, // one thread only
                                   nullptr);
    if (rc != SQLITE_OK) {
        noteError();
        return false;
    }
    sqlite3_extended_result_codes(m_db, 1);
    if (!initialise()) {
        return false;
    }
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
            return QStringLiteral("in der Ablage fehlt %1").arg(it.key());
        }
        if (found.value(it.key()) != it.value()) {
            return QStringLiteral("%1 der Ablage ist verändert").arg(it.key());
        }
    }
    for (auto it = found.cbegin(); it != found.cend(); ++it) {
        if (!expected.contains(it.key())) {
            return QStringLiteral("die Ablage enthält fremde Teile (%1)").arg(it.key());
        }
    }
    return QString();
}

bool StoreDatabase::initialise()
{
    // A file that is no database, or a damaged one, fails one of these.
    sqlite3_stmt* check = nullptr;
    if (sqlite3_prepare_v2(m_db, "PRAGMA quick_check", -1, &check, nullptr) != SQLITE_OK) {
        noteError();
        return false;
    }
    const bool stepped = sqlite3_step(check) == SQLITE_ROW;
    const QString verdict = stepped ? fromSqlite(check, 0) : QString();
    sqlite3_finalize(check);
    if (!stepped || verdict != QLatin1String("ok")) {
        m_lastError = verdict.isEmpty() ? QString::fromUtf8(sqlite3_errmsg(m_db)) : verdict;
        return false;
    }
    sqlite3_stmt* version = nullptr;
    if (sqlite3_prepare_v2(m_db, "PRAGMA user_version", -1, &version, nullptr) != SQLITE_OK) {
        noteError();
        return false;
    }
    const int userVersion =
        sqlite3_step(version) == SQLITE_ROW ? sqlite3_column_int(version, 0) : -1;
    sqlite3_finalize(version);
    if (userVersion < 0 || userVersion > SchemaVersion) {
        m_lastError = QStringLiteral("unbekannte Version %1 der Ablage").arg(userVersion);
        return false;
    }
    if (userVersion == SchemaVersion) {
        // Exactly our own schema must be there: the tables with their columns, the unique index
        // on key names and the primary key of values. A file with the right number but anything
        // else is not what this program writes, and is treated as damaged.
        const QString problem = schemaProblem();
        if (!problem.isEmpty()) {
            m_lastError = problem;
            return false;
        }
    }
    sqlite3_stmt* anyTable = nullptr;
    sqlite3_prepare_v2(m_db, "SELECT count(*) FROM sqlite_master", -1, &anyTable, nullptr);
    const int objects =
        anyTable && sqlite3_step(anyTable) == SQLITE_ROW ? sqlite3_column_int(anyTable, 0) : -1;
    sqlite3_finalize(anyTable);
    if (userVersion == 0 && objects != 0) {
        m_lastError = QStringLiteral("die Datei ist keine Tavlin-Ablage");
        return false;
    }
    // WAL: a commit is one append, and a crash at any point leaves either the old or the new
    // state. Durable commits (synchronous=FULL) sync the log before they return, so that a
    // sender's "OK" and every "stored" the user sees follow a commit a power cut cannot take
    // back (setDurableCommits()). Sub-trees are deleted by deleteKey itself.
    if (!exec("PRAGMA journal_mode=WAL") ||
        !exec(m_durableCommits ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL")) {
        return false;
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
        exec("ROLLBACK");
    }
    return created;
}

std::optional<StoreDatabase::OpenFailure> StoreDatabase::setAside(const QString& reason)
{
    if (!QFileInfo::exists(m_path)) {
        return std::nullopt;
    }
    const QString stamp = Platform::now().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = m_path + QStringLiteral(".beschaedigt-") + stamp;
    for (int n = 2; QFileInfo::exists(target); ++n) {
        target = m_path + QStringLiteral(".beschaedigt-") + stamp + u'-' + QString::number(n);
    }
    const bool moved = QFile::rename(m_path, target);
    if (moved) {
        // The journal files belong to the damaged file; they must not be applied to a new one.
        for (const char* suffix : {"-wal", "-shm"}) {
            const QString side = m_path + QLatin1String(suffix);
            if (QFileInfo::exists(side)) {
                QFile::rename(side, target + QLatin1String(suffix));
            }
        }
        return OpenFailure{
            QStringLiteral("Notizablage beschädigt"),
            QStringLiteral("Die gespeicherten Notizen in %1 konnten nicht gelesen werden (%2).\r\n"
                           "Die Datei wurde unverändert als %3 aufbewahrt. Tavlin beginnt mit "
                           "einer leeren Ablage.")
                .arg(QDir::toNativeSeparators(m_path), reason, QDir::toNativeSeparators(target))};
    }
    return OpenFailure{
        QStringLiteral("Notizablage nicht lesbar"),
        QStringLiteral("Die gespeicherten Notizen in %1 konnten nicht gelesen werden (%2).\r\n"
                       "Die Datei bleibt unangetastet.")
            .arg(QDir::toNativeSeparators(m_path), reason)};
}

void StoreDatabase::reportOpenFailure(const OpenFailure& failure)
{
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
        sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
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
    sqlite3_wal_checkpoint_v2(m_db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
}

void StoreDatabase::noteError()
{
    m_lastError = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db))
                       : QStringLiteral("die Datei kann nicht geöffnet werden");
}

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
            m_failed = m_depth > 0;
            return std::nullopt;
        }
        if (sqlite3_changes(m_db) == 1) {
            ++m_changes;
            const qint64 id = sqlite3_last_insert_rowid(m_db);
            m_keyCache.insert(cacheName, id);
            return id;
        }
    }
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
    if (from.isEmpty()) {
        return subKeyNames(id);
    }
    QString to = from;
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

qsizetype StoreDatabase::subKeyCount(qint64 id)
{
    StatementUse count(statement("SELECT count(*) FROM keys WHERE parent=?1"));
    if (!count) {
        return 0;
    }
    sqlite3_bind_int64(count.get(), 1, id);
    return sqlite3_step(count.get()) == SQLITE_ROW ? sqlite3_column_int64(count.get(), 0) : 0;
}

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
    QByteArray text;
    if (data.typeId() == QMetaType::QString) {
        text = data.toString().toUtf8();
        sqlite3_bind_text(st, 4, text.constData(), static_cast<int>(text.size()), SQLITE_STATIC);
    } else {
        sqlite3_bind_int64(st, 4, data.toLongLong());
    }
    return stepUpsert(st);
}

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
        execCached("ROLLBACK");
        m_keyCache.clear();
        ++m_changes;
        return false;
    }
    if (!execCached("COMMIT")) {
        execCached("ROLLBACK");
        m_keyCache.clear();
        ++m_changes;
        return false;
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
    execCached("ROLLBACK");
    // Keys created inside the transaction are gone again.
    m_keyCache.clear();
    ++m_changes;
}
