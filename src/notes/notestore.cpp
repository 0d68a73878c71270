#include "notes/notestore.h"

#include "notes/registry.h"
#include "platform/rounding.h"

#include <QCoreApplication>
#include <QDir>
#include <span>

namespace {

QString programKey()
{
    return QString::fromLatin1(NoteStore::ProgramKey);
}

// Writes one note's thirteen values into its key, in their order, then its sync id ("SyncId",
// text) where it has one.
void writeNoteValues(StoreDatabase& store, qint64 id, const NoteData& d)
{
    using Value = StoreDatabase::AsciiNamedValue;
    auto number = [](const char* name, double value) {
        return Value{name, RegType::DWord, roundHalfEven32(value)};
    };
    auto text = [](const char* name, const QString& value) {
        return Value{name, RegType::String, 0, &value};
    };
    const Value values[] = {
        number("X", d.left),
        number("Y", d.top),
        number("Width", d.width),
        number("Height", d.height),
        text("Text", d.text),
        text("CreationTime", d.creationTime),
        number("Color", d.color),
        number("FontSize", d.fontSize),
        number("FontBold", d.bold ? 1 : 0),
        number("FontItalic", d.italic ? 1 : 0),
        number("FontUnderlined", d.underlined ? 1 : 0),
        number("FontAlignment", d.alignment),
        number("Foreground", d.foreground ? 1 : 0),
        text("SyncId", d.syncId),
    };
    const std::span<const Value> written(values);
    store.setAsciiNamedValues(id, d.syncId.isEmpty() ? written.first(written.size() - 1) : written);
}

QString noteKeyName(int n)
{
    return QStringLiteral("Note") + QString::number(n);
}

// A stored note with every value repaired that a damaged store can hold: a missing value takes
// what a new note has, values out of range are made safe (sanitized()).
template <typename Text, typename Number>
NoteData repairedNote(const Text& text, const Number& number)
{
    const NoteData fresh;
    NoteData d;
    d.text = text("Text").value_or(QString());
    d.creationTime = text("CreationTime").value_or(QString());
    d.color = number("Color").value_or(NoteColor::Yellow);
    d.fontSize = number("FontSize").value_or(DefaultFontSize);
    d.bold = number("FontBold").value_or(0) != 0;
    d.italic = number("FontItalic").value_or(0) != 0;
    d.underlined = number("FontUnderlined").value_or(0) != 0;
    d.alignment = number("FontAlignment").value_or(NoteAlignment::Left);
    d.foreground = number("Foreground").value_or(0) != 0;
    d.left = number("X").value_or(0);
    d.top = number("Y").value_or(0);
    d.width = number("Width").value_or(static_cast<qint32>(fresh.width));
    d.height = number("Height").value_or(static_cast<qint32>(fresh.height));
    d.syncId = text("SyncId").value_or(QString());
    return sanitized(d);
}

} // namespace

NoteStore::NoteStore(const QString& path, QObject* parent) : QObject(parent), m_database(path)
{
    m_database.setOpenFailureHandler([this](const StoreDatabase::OpenFailure& failure) {
        emit openFailed(failure.title, failure.text);
    });
}

void NoteStore::setBranchExtension(std::function<void(const Registry&)> load,
                                   std::function<void(const Registry&)> save,
                                   std::function<quint64()> revision)
{
    m_extensionRevision = std::move(revision);
    m_loadExtension = std::move(load);
    m_saveExtension = std::move(save);
}

QList<NoteEntry> NoteStore::load()
{
    const Registry reg(m_database);
    const QString key = programKey();
    m_autostart = reg.value(key + QStringLiteral("Autostart"), RegType::DWord).toInt() != 0;

    // The note keys are read by their ids, not by paths: a key whose name the path syntax cannot
    // address (a backslash in it) still loads, and one lookup per key is enough.
    QList<NoteEntry> notes;
    const Registry::KeyPathParts program = Registry::splitKeyPath(key);
    const std::optional<qint64> programId = m_database.findKey(program.root, program.keys);
    const QList<StoreDatabase::SubKey> subKeys =
        programId ? m_database.subKeys(*programId) : QList<StoreDatabase::SubKey>();
    // All notes' values by one statement, not one per note.
    const QHash<qint64, QList<StoreDatabase::NamedValue>> branch =
        programId ? m_database.subKeyValues(*programId)
                  : QHash<qint64, QList<StoreDatabase::NamedValue>>();
    for (qsizetype i = 0; i < subKeys.size(); ++i) {
        const StoreDatabase::SubKey& sub = subKeys.at(i);
        if (!sub.name.startsWith(QLatin1String("Note"), Qt::CaseSensitive)) {
            continue;
        }
        const QList<StoreDatabase::NamedValue> values = branch.value(sub.id);
        // Names compare without letter case, as the registry's do; a note has a dozen values.
        auto find = [&](const char* name) -> const StoreDatabase::Value* {
            const QLatin1StringView wanted(name);
            for (const StoreDatabase::NamedValue& v : values) {
                if (v.name.compare(wanted, Qt::CaseInsensitive) == 0) {
                    return &v.value;
                }
            }
            return nullptr;
        };
        // A value as text or as a 32-bit number, as the registry reads it; missing values are
        // none.
        auto text = [&](const char* name) -> std::optional<QString> {
            const StoreDatabase::Value* v = find(name);
            return v ? std::optional(Registry::textOf(*v)) : std::nullopt;
        };
        auto number = [&](const char* name) -> std::optional<qint32> {
            const StoreDatabase::Value* v = find(name);
            return v ? std::optional(Registry::numberOf(*v)) : std::nullopt;
        };
        notes.append({QString::number(i), repairedNote(text, number)});
    }
    if (m_loadExtension) {
        m_loadExtension(reg);
    }
    return notes;
}

bool NoteStore::writeBeside(const std::function<bool()>& work)
{
    const bool current = m_saved.valid && m_saved.changeCount == m_database.changeCount();
    const bool ok = work();
    // A rollback (of this work or of a transaction around it, later) changes the count again.
    if (ok && current) {
        m_saved.changeCount = m_database.changeCount();
    }
    return ok;
}

bool NoteStore::setSyncIds(const QList<QPair<QString, QString>>& idsByKey)
{
    if (m_savingStopped || !m_database.ensureWritable()) {
        return false;
    }
    const Registry::KeyPathParts program = Registry::splitKeyPath(programKey());
    const std::optional<qint64> programId = m_database.findKey(program.root, program.keys);
    if (!programId) {
        return false;
    }
    m_database.setDurableCommits(true);
    // load() numbered the notes by their place among all sub-keys of the branch.
    const QList<StoreDatabase::SubKey> subKeys = m_database.subKeys(*programId);
    StoreTransaction transaction(m_database);
    for (const auto& [key, syncId] : idsByKey) {
        bool ok = false;
        const int n = key.toInt(&ok);
        if (ok && n >= 0 && n < subKeys.size()) {
            m_database.setValue(subKeys.at(n).id, QStringLiteral("SyncId"), RegType::String,
                                syncId);
        }
    }
    return transaction.commit();
}

bool NoteStore::save(const QList<NoteData>& notes, QString* error, Commit commit)
{
    return save(
        NoteView{notes.size(), [&notes](qsizetype n) -> const NoteData& { return notes.at(n); }},
        nullptr, &notes, error, commit);
}

bool NoteStore::save(const NoteView& notes, const Changes* changes, QString* error, Commit commit)
{
    return save(notes, changes, nullptr, error, commit);
}

bool NoteStore::save(const NoteView& notes, const Changes* changes, const QList<NoteData>* whole,
                     QString* error, Commit commit)
{
    if (m_savingStopped) {
        return true; // the last save of this run has been made
    }
    // A store that cannot be written takes nothing: a save must never say "stored" of notes that
    // no file holds. Each save looks whether the file can be written again; the notes stay with
    // the caller until then. The user was told when the store opened.
    if (!m_database.ensureWritable()) {
        m_saved.valid = false;
        if (error) {
            *error = QCoreApplication::translate("NoteStore",
                                                 "die Notizablage %1 kann nicht beschrieben "
                                                 "werden: %2")
                         .arg(QDir::toNativeSeparators(m_database.path()), m_database.lastError());
        }
        return false;
    }
    m_database.setDurableCommits(commit == Commit::Durable);
    const Registry reg(m_database);
    const QString key = programKey();
    StoreDatabase& store = m_database;
    const bool incremental = m_saved.valid && m_saved.changeCount == store.changeCount();
    // Only the notes the caller names as changed, and those appended, can differ from what the
    // branch holds: no other note need be compared. With a note gone or moved the caller names
    // none, and every note is compared.
    const bool known = incremental && changes && changes->since == m_saved.generation &&
                       notes.count >= m_saved.notes.size();

    StoreTransaction transaction(store);
    const Registry::KeyPathParts program = Registry::splitKeyPath(key);
    if (!incremental) {
        // The whole branch anew: whatever the store held below the program key goes.
        reg.deleteKey(key);
    }
    const std::optional<qint64> programId = store.createKey(program.root, program.keys);
    if (programId) {
        if (!incremental || m_saved.autostart != m_autostart) {
            reg.setValue(key + QStringLiteral("Autostart"), RegType::DWord, m_autostart ? 1 : 0);
        }
        // The branch holds what the last save wrote. The result must be the same as rewriting
        // it all: note keys that stay keep their place and get only what changed, the keys of
        // notes that are gone go, and the extension's keys are its own to replace below.
        qsizetype kept = 0;
        if (incremental) {
            kept = qMin(m_saved.notes.size(), notes.count);
        }
        // Since the last save the branch holds just Note0 ... Note<n-1> and what the extension
        // wrote; with no note gone (a note added, one moved) nothing goes.
        if (incremental && kept < m_saved.notes.size()) {
            for (const StoreDatabase::SubKey& sub : store.subKeys(*programId)) {
                if (!sub.name.startsWith(QLatin1String("Note"))) {
                    continue; // the extension's
                }
                bool ok = false;
                const int n = QStringView(sub.name).mid(4).toInt(&ok);
                if (!(ok && n >= 0 && n < kept && sub.name == noteKeyName(n))) {
                    store.deleteKey(sub.id);
                }
            }
        }
        const auto write = [&](qsizetype n) {
            if (n < kept && m_saved.notes.at(n) == notes.at(n)) {
                return;
            }
            if (const std::optional<qint64> id =
                    store.createChildKey(*programId, noteKeyName(static_cast<int>(n)))) {
                writeNoteValues(store, *id, notes.at(n));
            }
        };
        if (known) {
            for (const qsizetype n : changes->changed) {
                if (n >= 0 && n < kept) {
                    write(n);
                }
            }
            for (qsizetype n = kept; n < notes.count; ++n) {
                write(n);
            }
        } else {
            for (qsizetype n = 0; n < notes.count; ++n) {
                write(n);
            }
        }
    }
    // The extension's keys come after the notes, as in a full rewrite: they are written again
    // when they changed, and when note keys were added behind them (unless it has no keys, only
    // values of the program key, which no added key moves).
    const quint64 extensionRevision = m_extensionRevision ? m_extensionRevision() : 0;
    const bool notesAdded = notes.count > m_saved.notes.size();
    bool extensionHasKeys = m_saved.extensionHasKeys;
    if (m_saveExtension &&
        (!incremental || !m_extensionRevision || (notesAdded && m_saved.extensionHasKeys) ||
         extensionRevision != m_saved.extensionRevision)) {
        m_saveExtension(reg);
        // After the notes' keys, the branch holds only the extension's.
        extensionHasKeys = programId && store.subKeyCount(*programId) > notes.count;
    }
    if (programId && transaction.commit()) {
        // What the branch holds now: with the changes known only those notes are new.
        if (known) {
            for (const qsizetype n : changes->changed) {
                if (n >= 0 && n < m_saved.notes.size()) {
                    m_saved.notes[n] = notes.at(n);
                }
            }
        } else if (whole) {
            m_saved.notes = *whole; // shared, not copied
        } else {
            m_saved.notes.clear();
            m_saved.notes.reserve(notes.count);
        }
        for (qsizetype n = m_saved.notes.size(); n < notes.count; ++n) {
            m_saved.notes.append(notes.at(n));
        }
        m_saved.valid = true;
        m_saved.changeCount = store.changeCount();
        m_saved.autostart = m_autostart;
        m_saved.extensionRevision = extensionRevision;
        m_saved.extensionHasKeys = extensionHasKeys;
        m_saved.generation = ++m_saveGenerations;
        return true;
    }
    m_saved.valid = false;
    const QString reason = store.lastError();
    if (error) {
        *error = reason;
    }
    // The old notes are still in the store; the current ones stay in memory. Reported once, so
    // the user is not drowned in messages while every move tries again.
    if (!m_failureReported) {
        m_failureReported = true;
        emit saveFailed(tr("Fehler beim Speichern"),
                        tr("Die Notizen konnten nicht in %1 gespeichert werden (%2).\r\n"
                           "Tavlin versucht es bei der nächsten Änderung erneut.")
                            .arg(QDir::toNativeSeparators(store.path()), reason));
    }
    return false;
}
