#include "notes/basstore.h"

#include "notes/basnotes.h"
#include "notes/registry.h"
#include "notes/storedatabase.h"
#include "notewindow/frmnote.h"
#include "platform/messagebox.h"
#include "platform/rounding.h"

#include <QDir>

namespace {

std::function<void()>& addressBookLoad()
{
    static std::function<void()> f;
    return f;
}

std::function<void()>& addressBookSave()
{
    static std::function<void()> f;
    return f;
}

QString programKey()
{
    return QString::fromLatin1(ProgramKey);
}

bool saveFailureShown = false;

} // namespace

bool& AutostartFlag()
{
    static bool flag = false;
    return flag;
}

void SetAddressBookStorage(std::function<void()> load, std::function<void()> save)
{
    addressBookLoad() = std::move(load);
    addressBookSave() = std::move(save);
}

void LoadNotes()
{
    const Registry reg;
    const QString key = programKey();
    AutostartFlag() =
        reg.value(key + QStringLiteral("Autostart"), Registry::REG_DWORD).toInt() != 0;

    QStringList names;
    const int count = reg.enumKeys(key, names);
    if (count != 0) {
        for (int i = 0; i < names.size(); ++i) {
            const QString& name = names.at(i);
            if (!name.startsWith(QLatin1String("Note"), Qt::CaseSensitive)) {
                continue;
            }
            const QString p = key + name + u'\\';
            auto text = [&](const char* value) {
                return reg.value(p + QLatin1String(value), Registry::REG_SZ).toString();
            };
            auto number = [&](const char* value) {
                return reg.value(p + QLatin1String(value), Registry::REG_DWORD).toInt();
            };
            NoteData d;
            d.text = text("Text");
            d.creationTime = text("CreationTime");
            d.color = number("Color");
            d.fontSize = number("FontSize");
            d.bold = number("FontBold") != 0;
            d.italic = number("FontItalic") != 0;
            d.underlined = number("FontUnderlined") != 0;
            d.alignment = number("FontAlignment");
            d.foreground = number("Foreground") != 0;
            d.left = number("X");
            d.top = number("Y");
            d.width = number("Width");
            d.height = number("Height");

            auto* note = new frmNote;
            // A damaged value must not break the note's display: out-of-range alignment and font
            // size get their defaults; an unknown colour is kept as it is.
            note->fromData(sanitized(d));
            AddNoteWithNumber(note, i);
        }
    }
    if (addressBookLoad()) {
        addressBookLoad()();
    }
}

namespace {

// What the last save wrote, valid while the store has not changed since.
struct SavedBranch {
    bool valid = false;
    quint64 changeCount = 0;
    bool autostart = false;
    QList<NoteData> notes;
};

SavedBranch& savedBranch()
{
    static SavedBranch saved;
    return saved;
}

// Writes one note's thirteen values into its key, in their order.
void writeNoteValues(StoreDatabase& store, qint64 id, const NoteData& d)
{
    auto number = [&](const char* name, double value) {
        store.setAsciiNamedNumber(id, name, Registry::REG_DWORD, roundHalfEven32(value));
    };
    auto text = [&](const char* name, const QString& value) {
        store.setAsciiNamedText(id, name, Registry::REG_SZ, value);
    };
    number("X", d.left);
    number("Y", d.top);
    number("Width", d.width);
    number("Height", d.height);
    text("Text", d.text);
    text("CreationTime", d.creationTime);
    number("Color", d.color);
    number("FontSize", d.fontSize);
    number("FontBold", d.bold ? 1 : 0);
    number("FontItalic", d.italic ? 1 : 0);
    number("FontUnderlined", d.underlined ? 1 : 0);
    number("FontAlignment", d.alignment);
    number("Foreground", d.foreground ? 1 : 0);
}

QString noteKeyName(int n)
{
    return QStringLiteral("Note") + QString::number(n);
}

} // namespace

static bool savingStopped = false;

void StopSaving()
{
    savingStopped = true;
}

void AllowSaving()
{
    savingStopped = false;
}

void ForgetSavedBranch()
{
    savedBranch().valid = false;
}

bool SaveNotes()
{
    if (savingStopped) {
        return true; // the last save of this run has been made
    }
    const Registry reg;
    const QString key = programKey();
    StoreDatabase& store = StoreDatabase::instance();
    QList<NoteData> notes;
    for (const frmNote* note : GetNotes().Items()) {
        notes.append(note->toData());
    }
    SavedBranch& saved = savedBranch();
    const bool incremental = saved.valid && saved.changeCount == store.changeCount();

    StoreTransaction transaction;
    const Registry::KeyPathParts program = Registry::splitKeyPath(key);
    if (!incremental) {
        // The whole branch anew: whatever the store held below the program key goes.
        reg.deleteKey(key);
    }
    const std::optional<qint64> programId = store.createKey(program.root, program.keys);
    if (programId) {
        if (!incremental || saved.autostart != AutostartFlag()) {
            reg.setValue(key + QStringLiteral("Autostart"), Registry::REG_DWORD,
                         AutostartFlag() ? 1 : 0);
        }
        // The branch holds what the last save wrote. The result must be the same as rewriting
        // it all: note keys that stay keep their place and get only what changed, the keys of
        // notes that are gone go, and everything else (the address book) is written anew below.
        qsizetype kept = 0;
        if (incremental) {
            kept = qMin(saved.notes.size(), notes.size());
        }
        // Since the last save the branch holds just Note0 ... Note<n-1> and what the address book
        // wrote; with no address book and no note gone (a note added, one moved) nothing goes.
        if (incremental && (addressBookSave() || kept < saved.notes.size())) {
            for (const StoreDatabase::SubKey& sub : store.subKeys(*programId)) {
                bool isKeptNote = false;
                if (sub.name.startsWith(QLatin1String("Note"))) {
                    bool ok = false;
                    const int n = QStringView(sub.name).mid(4).toInt(&ok);
                    isKeptNote = ok && n >= 0 && n < kept && sub.name == noteKeyName(n);
                }
                if (!isKeptNote) {
                    store.deleteKey(sub.id);
                }
            }
        }
        for (qsizetype n = 0; n < notes.size(); ++n) {
            if (n < kept && saved.notes.at(n) == notes.at(n)) {
                continue;
            }
            if (const std::optional<qint64> id =
                    store.createChildKey(*programId, noteKeyName(static_cast<int>(n)))) {
                writeNoteValues(store, *id, notes.at(n));
            }
        }
    }
    if (addressBookSave()) {
        addressBookSave()();
    }
    if (programId && transaction.commit()) {
        saved = {true, store.changeCount(), AutostartFlag(), std::move(notes)};
        return true;
    }
    saved.valid = false;
    // The old notes are still in the store; the current ones stay in memory. Say so once, so
    // the user is not drowned in boxes while every move tries again.
    if (!saveFailureShown) {
        saveFailureShown = true;
        Platform::messageBox(
            QStringLiteral("Fehler beim Speichern"),
            QStringLiteral("Die Notizen konnten nicht in %1 gespeichert werden (%2).\r\n"
                           "Tavlin versucht es bei der nächsten Änderung erneut.")
                .arg(QDir::toNativeSeparators(StoreDatabase::instance().path()),
                     StoreDatabase::instance().lastError()),
            Platform::MsgIcon::Critical);
    }
    return false;
}
