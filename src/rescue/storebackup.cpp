/*
 * Copies an SQLite note store into dated files beside it, thins those files out, writes one back
 * over the store, and runs a timer for the daily copy. New copies, including the one taken before
 * a restore, pass through copyInto, which builds a partial file, checks it and then renames it.
 * The time in a file name is what sorting and retention work from, so naming and parsing must
 * agree. Failures come back as an empty or false result with the text in m_lastError, which is
 * cleared before a copy is attempted; the schedule reads it to tell a failure from nothing to do.
 */
#include "rescue/storebackup.h"

#include "notes/registry.h"
#include "notes/storedatabase.h"
#include "platform/clock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTimeZone>
#include <QTimer>
#include <algorithm>
#include <limits>
#include <sqlite3.h>

namespace {

constexpr int SchemaVersion = 1;
constexpr int BusyTimeoutMs = 2000;

const QString VersionRoot = QStringLiteral("HKCU");
const QStringList VersionKey = {QStringLiteral("Software"), QStringLiteral("Tavlin")};
const QString VersionValue = QStringLiteral("ProgramVersion");

// An sqlite3 connection that is closed when it goes out of scope.
class Connection {
public:
    Connection(const QString& file, int flags)
    {
        m_rc = sqlite3_open_v2(QFile::encodeName(file).constData(), &m_db, flags, nullptr);
        // SQLite normally hands out a handle even when opening fails, and the error text is read
        // from it; it is null only when no memory could be had for it.
        if (m_db) {
            sqlite3_busy_timeout(m_db, BusyTimeoutMs);
        }
    }
    // Also needed after a failed open, as that handle holds resources too; closing null does
    // nothing. Statements and backups on the connection must be finished before this, or
    // sqlite3_close refuses with SQLITE_BUSY.
    ~Connection() { sqlite3_close(m_db); }
    bool isOpen() const { return m_rc == SQLITE_OK; }
    sqlite3* get() const { return m_db; }
    QString error() const
    {
        return m_db ? QString::fromUtf8(sqlite3_errmsg(m_db))
                    : StoreBackup::tr("die Datei kann nicht geöffnet werden");
    }
    // A second owner of the same handle would close it twice.
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

private:
    sqlite3* m_db = nullptr;
    int m_rc = SQLITE_ERROR;
};

// The first column of the first row of a query, as text; empty when there is none.
QString firstText(sqlite3* db, const char* sql, bool* ok = nullptr)
{
    sqlite3_stmt* st = nullptr;
    QString out;
    bool stepped = false;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK) {
        stepped = sqlite3_step(st) == SQLITE_ROW;
        if (stepped) {
            // The text belongs to the statement and is gone after sqlite3_finalize, so it is
            // copied into out first. An SQL NULL gives a null pointer and becomes an empty string,
            // with ok still true because there was a row.
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            out = QString::fromUtf8(text ? text : "");
        }
    }
    sqlite3_finalize(st);
    if (ok) {
        *ok = stepped;
    }
    return out;
}

// Copies every page of one database into another in one step, so the copy is one consistent
// state of the source.
bool copyDatabase(sqlite3* from, sqlite3* into, QString* error)
{
    // SQLite reports a failure to start the backup on the destination connection, which is why the
    // error is read from into.
    sqlite3_backup* backup = sqlite3_backup_init(into, "main", from, "main");
    if (!backup) {
        *error = QString::fromUtf8(sqlite3_errmsg(into));
        return false;
    }
    // -1 asks for all remaining pages in one call. A busy or locked result is not tried again here
    // but counts as a failure.
    const int step = sqlite3_backup_step(backup, -1);
    // Must run after a failed step too: it releases the backup and rolls back a half-written
    // destination. The step's error is the one reported when both calls fail.
    const int finish = sqlite3_backup_finish(backup);
    if (step != SQLITE_DONE || finish != SQLITE_OK) {
        *error = QString::fromUtf8(sqlite3_errstr(step != SQLITE_DONE ? step : finish));
        return false;
    }
    return true;
}

// The store's checks on one connection: intact, a schema this program knows, its tables.
bool checkStore(sqlite3* db, QString* why)
{
    bool ok = false;
    const QString verdict = firstText(db, "PRAGMA integrity_check", &ok);
    if (!ok || verdict != QLatin1String("ok")) {
        *why = verdict.isEmpty() ? QString::fromUtf8(sqlite3_errmsg(db)) : verdict;
        return false;
    }
    // Compared for equality, so a newer schema is turned down like an older one. A database that
    // never set user_version reports 0 and fails here.
    if (firstText(db, "PRAGMA user_version").toInt() != SchemaVersion) {
        *why = StoreBackup::tr("die Datei ist keine Tavlin-Ablage dieser Version");
        return false;
    }
    if (firstText(db, "SELECT count(*) FROM sqlite_master WHERE type='table' AND "
                      "name IN ('keys','vals')")
            .toInt() != 2) {
        *why = StoreBackup::tr("die Tabellen der Ablage fehlen");
        return false;
    }
    return true;
}

struct Stamp {
    QDateTime made;
    int sequence;
};

// Reads back what fileNameFor writes: "store-2024-03-05-140709-2.sqlite" gives 14:07:09 on 5 March
// 2024 and sequence 2, and without a suffix the sequence is 1. The anchors keep out names with
// anything before or after, such as copyInto's partial files.
std::optional<Stamp> parseName(const QString& fileName)
{
    static const QRegularExpression pattern(
        QStringLiteral("^store-(\\d{4}-\\d{2}-\\d{2}-\\d{6})(?:-(\\d+))?\\.sqlite$"));
    const QRegularExpressionMatch m = pattern.match(fileName);
    if (!m.hasMatch()) {
        return std::nullopt;
    }
    const QDateTime made =
        QDateTime::fromString(m.captured(1), QStringLiteral("yyyy-MM-dd-HHmmss"));
    // The pattern checks digits, not the calendar: month 13 matches it and is turned away here.
    if (!made.isValid()) {
        return std::nullopt;
    }
    return Stamp{made, m.captured(2).isEmpty() ? 1 : m.captured(2).toInt()};
}

} // namespace

StoreBackup::StoreBackup(const QString& storePath) : m_storePath(storePath) {}

QString StoreBackup::folder() const
{
    return QFileInfo(m_storePath).absolutePath() + QStringLiteral("/backups");
}

// A sequence of 1 adds no suffix. The date format has to stay the same as in parseName, or
// existing copies drop out of listing, retention and the daily check.
QString StoreBackup::fileNameFor(const QDateTime& made, int sequence)
{
    QString name = QStringLiteral("store-") + made.toString(QStringLiteral("yyyy-MM-dd-HHmmss"));
    if (sequence > 1) {
        name += u'-' + QString::number(sequence);
    }
    return name + QStringLiteral(".sqlite");
}

std::optional<QDateTime> StoreBackup::madeFromFileName(const QString& fileName)
{
    const std::optional<Stamp> stamp = parseName(fileName);
    if (!stamp) {
        return std::nullopt;
    }
    return stamp->made;
}

QList<QDateTime> StoreBackup::existingTimes() const
{
    QList<QDateTime> times;
    const QStringList files =
        QDir(folder()).entryList({QStringLiteral("store-*.sqlite")}, QDir::Files, QDir::Name);
    for (const QString& file : files) {
        if (const auto made = madeFromFileName(file)) {
            times.append(*made);
        }
    }
    std::sort(times.begin(), times.end());
    return times;
}

// Opens each copy to count its notes, so the cost grows with the number of copies. An unreadable
// copy (-1) ranks with the empty ones; within each part the newer time goes first, and for equal
// times the higher sequence.
QList<StoreBackup::Info> StoreBackup::list() const
{
    struct Found {
        Info info;
        int sequence;
    };
    QList<Found> found;
    const QDir dir(folder());
    for (const QString& file :
         dir.entryList({QStringLiteral("store-*.sqlite")}, QDir::Files, QDir::Name)) {
        if (const std::optional<Stamp> stamp = parseName(file)) {
            const QString path = dir.filePath(file);
            found.append({{path, stamp->made, noteCount(path)}, stamp->sequence});
        }
    }
    // Copies that hold notes come first: a copy of an empty or unreadable store (made after a
    // damaged one was set aside, say) must not push the last good one down the list.
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        const bool aGood = a.info.noteCount > 0;
        const bool bGood = b.info.noteCount > 0;
        if (aGood != bGood) {
            return aGood;
        }
        return a.info.made != b.info.made ? a.info.made > b.info.made : a.sequence > b.sequence;
    });
    QList<Info> out;
    for (const Found& f : std::as_const(found)) {
        out.append(f.info);
    }
    return out;
}

// Compares calendar days, not elapsed hours: a copy made at 23:50 does not stop another at 00:10.
// Any copy of that day counts, also one made before a restore or through an open connection.
bool StoreBackup::isDue(const QDateTime& now, const QList<QDateTime>& existing)
{
    const QDate today = now.date();
    return std::none_of(existing.begin(), existing.end(),
                        [&](const QDateTime& made) { return made.date() == today; });
}

// Example with one copy a day up to Wednesday 20 March 2024: 20 to 14 March fill the seven days.
// 13 March is then kept for ISO week 11, 10 March for week 10, 3 March for week 9 and 25 February
// for week 8; the other days are returned.
QList<QDateTime> StoreBackup::expendable(const QList<QDateTime>& existing)
{
    QList<QDateTime> newestFirst = existing;
    std::sort(newestFirst.begin(), newestFirst.end(), std::greater<>());
    QList<QDate> days;
    QList<QPair<int, int>> weeks; // (ISO year, ISO week) of the weekly copies kept
    QList<QDateTime> out;
    for (const QDateTime& made : std::as_const(newestFirst)) {
        const QDate day = made.date();
        // Going from new to old, all copies of a day already kept stay, not just the newest of
        // that day.
        if (days.contains(day)) {
            continue;
        }
        if (days.size() < KeepDays) {
            days.append(day);
            continue;
        }
        int year = 0;
        // The ISO year can differ from the calendar year: 30 December 2024 lies in week 1 of 2025.
        // Using day.year() would pair the week with the wrong year.
        const int week = day.weekNumber(&year);
        if (weeks.size() < KeepWeeks && !weeks.contains(qMakePair(year, week))) {
            weeks.append(qMakePair(year, week));
            continue;
        }
        out.append(made);
    }
    return out;
}

// Counts up until a name is free, so an existing copy is never chosen as the target: a second copy
// in the same second gets "-2".
QString StoreBackup::newBackupPath(const QDateTime& now) const
{
    const QDir dir(folder());
    for (int sequence = 1;; ++sequence) {
        const QString path = dir.filePath(fileNameFor(now, sequence));
        if (!QFileInfo::exists(path)) {
            return path;
        }
    }
}

QString StoreBackup::makeBackup(const QDateTime& now)
{
    m_lastError.clear();
    if (!QFileInfo::exists(m_storePath)) {
        return QString();
    }
    // Read-write without create: a store in write-ahead-log mode is read through its index
    // file, which a read-only connection could not set up.
    Connection source(m_storePath, SQLITE_OPEN_READWRITE);
    if (!source.isOpen()) {
        m_lastError = source.error();
        return QString();
    }
    // A store without notes (the fresh one after a damaged store was set aside, before the user
    // has added anything) is not worth a copy while a copy with notes exists: it would only be
    // the newest one in the list and take a retention place of a good one.
    if (notesIn(source.get()) < notesNeeded() && hasCopyWithNotes()) {
        return QString();
    }
    return copyInto(source.get(), now, true);
}

// Goes through the names in reverse, so recent copies are opened first and the search ends at the
// first one with notes. Names that do not parse are passed over without being opened.
bool StoreBackup::hasCopyWithNotes() const
{
    const QDir dir(folder());
    const QStringList files =
        dir.entryList({QStringLiteral("store-*.sqlite")}, QDir::Files, QDir::Name | QDir::Reversed);
    return std::any_of(files.begin(), files.end(), [&](const QString& file) {
        return parseName(file) && noteCount(dir.filePath(file)) > 0;
    });
}

QString StoreBackup::makeBackup(sqlite3* source, const QDateTime& now)
{
    m_lastError.clear();
    return copyInto(source, now, true);
}

// Callers clear m_lastError beforehand, since success leaves it untouched. The source needs no
// check of its own, because the checks on the finished copy cover what was read from it.
QString StoreBackup::copyInto(sqlite3* source, const QDateTime& now, bool applyRetention)
{
    if (!QDir().mkpath(folder())) {
        m_lastError =
            tr("der Ordner %1 kann nicht angelegt werden").arg(QDir::toNativeSeparators(folder()));
        return QString();
    }
    const QString target = newBackupPath(now);
    // Made under a name no listing sees, and given its own name only when it is sound.
    const QString partial = QFileInfo(target).dir().filePath(
        QStringLiteral(".") + QFileInfo(target).fileName() + QStringLiteral(".part"));
    // A partial file left by an interrupted attempt would otherwise be opened as an existing
    // database.
    QFile::remove(partial);
    bool sound = false;
    {
        // The inner block closes this connection before the rename below; some platforms will not
        // rename a file that is still open.
        Connection copy(partial, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        QString why;
        sound = copy.isOpen() && copyDatabase(source, copy.get(), &why);
        if (sound) {
            // One self-contained file: no write-ahead log beside the copy.
            sound = firstText(copy.get(), "PRAGMA journal_mode=DELETE")
                            .compare(QLatin1String("delete"), Qt::CaseInsensitive) == 0 &&
                    checkStore(copy.get(), &why);
        } else if (why.isEmpty()) {
            why = copy.error();
        }
        if (!sound) {
            m_lastError = why;
        }
    }
    // QFile::rename does not overwrite, so a file that has appeared under the target name in the
    // meantime makes this fail rather than being lost.
    if (!sound || !QFile::rename(partial, target)) {
        if (sound) {
            m_lastError = tr("die Sicherung %1 kann nicht angelegt werden")
                              .arg(QDir::toNativeSeparators(target));
        }
        QFile::remove(partial);
        QFile::remove(partial + QStringLiteral("-journal"));
        return QString();
    }
    // Old copies go only once the new one has its final name; a failed attempt deletes none of
    // them.
    if (applyRetention) {
        prune();
    }
    return target;
}

QString StoreBackup::makeDailyBackupIfDue(const QDateTime& now)
{
    m_lastError.clear();
    if (!isDue(now, existingTimes())) {
        return QString();
    }
    return makeBackup(now);
}

void StoreBackup::prune()
{
    const QList<QDateTime> expired = expendable(existingTimes());
    if (expired.isEmpty()) {
        return;
    }
    const QDir dir(folder());
    for (const QString& file :
         dir.entryList({QStringLiteral("store-*.sqlite")}, QDir::Files, QDir::Name)) {
        const std::optional<QDateTime> made = madeFromFileName(file);
        // Files that fit the wildcard but not the name pattern have no time and are left alone.
        if (made && expired.contains(*made)) {
            QFile::remove(dir.filePath(file));
        }
    }
}

bool StoreBackup::restore(const QString& backupFile, const QDateTime& now)
{
    Connection target(m_storePath, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    if (!target.isOpen()) {
        m_lastError = target.error();
        return false;
    }
    return restore(target.get(), backupFile, now);
}

// Checks the chosen copy before anything is written, so an unusable file costs neither a safety
// copy nor the present notes. The target connection stays open and belongs to the caller.
bool StoreBackup::restore(sqlite3* target, const QString& backupFile, const QDateTime& now)
{
    m_lastError.clear();
    QString why;
    if (!isUsableStore(backupFile, &why)) {
        m_lastError = why;
        return false;
    }
    // The notes as they are now come first: without their copy nothing is replaced. Retention
    // waits until the chosen copy has been read, which it might otherwise let go.
    if (copyInto(target, now, false).isEmpty()) {
        if (m_lastError.isEmpty()) {
            m_lastError = tr("die jetzige Ablage kann nicht gesichert werden");
        }
        return false;
    }
    Connection source(backupFile, SQLITE_OPEN_READONLY);
    if (!source.isOpen()) {
        m_lastError = source.error();
        return false;
    }
    const bool copied = copyDatabase(source.get(), target, &why);
    if (!copied) {
        m_lastError = why;
    }
    // Runs even when the copying failed, because the safety copy was added either way.
    prune();
    return copied;
}

// Opening alone proves little, as SQLite reads the file only at the first query. A file that is no
// database therefore mostly gets its -1 from notesIn.
int StoreBackup::noteCount(const QString& file)
{
    if (!QFileInfo(file).isFile()) {
        return -1;
    }
    Connection db(file, SQLITE_OPEN_READONLY);
    if (!db.isOpen()) {
        return -1;
    }
    return notesIn(db.get());
}

int StoreBackup::notesIn(sqlite3* db)
{
    // The program's branch HKLM\Software\Tavlin\1.5; a note key is one whose name begins with
    // "Note", compared with case, as loading does.
    bool ok = false;
    // count(*) yields a row even when the branch is missing: the inner selects give NULL, nothing
    // matches it, and the result is 0. Only a query that cannot run, for example without a keys
    // table, gives -1. "Note12" counts, "note12" does not.
    const QString count = firstText(
        db,
        "SELECT count(*) FROM keys n WHERE substr(n.name, 1, 4) = 'Note' COLLATE BINARY AND "
        "n.parent = (SELECT v.id FROM keys v WHERE v.name = '1.5' AND v.parent = ("
        " SELECT t.id FROM keys t WHERE t.name = 'Tavlin' AND t.parent = ("
        "  SELECT s.id FROM keys s WHERE s.name = 'Software' AND s.parent = ("
        "   SELECT h.id FROM keys h WHERE h.name = 'HKLM' COLLATE BINARY AND h.parent IS NULL))))",
        &ok);
    return ok ? count.toInt() : -1;
}

bool StoreBackup::isUsableStore(const QString& file, QString* why)
{
    QString reason;
    bool usable = false;
    if (!QFileInfo(file).isFile()) {
        reason = tr("die Datei fehlt");
    } else {
        Connection db(file, SQLITE_OPEN_READONLY);
        if (!db.isOpen()) {
            reason = db.error();
        } else {
            usable = checkStore(db.get(), &reason);
        }
    }
    // Written on success too, where the reason is empty, so a caller's old text does not linger.
    if (why) {
        *why = reason;
    }
    return usable;
}

// A missing key or value counts as due. The versions are compared as plain text for difference,
// not order, so going back to an older program is due as well. Ask before rememberVersion, which
// replaces the value compared here.
bool StoreBackup::versionBackupDue(StoreDatabase& store, const QString& programVersion)
{
    const std::optional<qint64> key = store.findKey(VersionRoot, VersionKey);
    const auto stored = key ? store.value(*key, VersionValue) : std::nullopt;
    return !stored || stored->data.toString() != programVersion;
}

bool StoreBackup::rememberVersion(StoreDatabase& store, const QString& programVersion)
{
    const std::optional<qint64> key = store.createKey(VersionRoot, VersionKey);
    return key && store.setValue(*key, VersionValue, RegType::String, programVersion);
}

// Holds the backup by reference, so it must outlive the schedule; the timer is a child and goes
// with it.
BackupSchedule::BackupSchedule(StoreBackup& backup, QObject* parent)
    : QObject(parent), m_backup(backup), m_timer(new QTimer(this))
{
    m_timer->setObjectName(QStringLiteral("backupTimer"));
    m_timer->setSingleShot(true);
    m_timer->setTimerType(Qt::VeryCoarseTimer); // a second either way does not matter
    connect(m_timer, &QTimer::timeout, this, &BackupSchedule::check);
}

// The first check runs inside this call and may emit at once, so connect receivers beforehand.
void BackupSchedule::start()
{
    check();
}

qint64 BackupSchedule::msUntilNextCheck(const QDateTime& now)
{
    // At 23:59:30 this gives 31,000 ms, to 00:00:01. startOfDay also copes with zones where a
    // clock change skips midnight.
    const QDateTime nextDay = now.date().addDays(1).startOfDay(now.timeZone()).addSecs(1);
    return qMax<qint64>(1000, now.msecsTo(nextDay));
}

void BackupSchedule::check()
{
    const QString made = m_backup.makeDailyBackupIfDue(Platform::now());
    if (!made.isEmpty()) {
        // An empty path with no error means that no copy was due or worth making, and nothing is
        // emitted.
        Q_EMIT backupMade(made);
    } else if (!m_backup.lastError().isEmpty()) {
        Q_EMIT backupFailed(m_backup.lastError());
    }
    // Armed again after success and failure alike, so a failed copy is next tried by the timer on
    // the following day. The time is read anew because making the copy may have taken a while.
    const qint64 ms = msUntilNextCheck(Platform::now());
    m_timer->start(static_cast<int>(qMin<qint64>(ms, std::numeric_limits<int>::max())));
}
