#include "notes/basstore.h"

#include "notes/basnotes.h"
#include "notes/clsregistry.h"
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
    const clsRegistry reg;
    const QString key = programKey();
    AutostartFlag() =
        reg.GetValue(key + QStringLiteral("Autostart"), clsRegistry::REG_DWORD).toInt() != 0;

    QStringList names;
    const int count = reg.EnumKeys(key, names);
    if (count != 0) {
        for (int i = 0; i < names.size(); ++i) {
            const QString& name = names.at(i);
            if (!name.startsWith(QLatin1String("Note"), Qt::CaseSensitive)) {
                continue;
            }
            const QString p = key + name + u'\\';
            auto text = [&](const char* value) {
                return reg.GetValue(p + QLatin1String(value), clsRegistry::REG_SZ).toString();
            };
            auto number = [&](const char* value) {
                return reg.GetValue(p + QLatin1String(value), clsRegistry::REG_DWORD).toInt();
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

bool SaveNotes()
{
    const clsRegistry reg;
    const QString key = programKey();
    StoreTransaction transaction;
    reg.DeleteKey(key);
    reg.SetValue(key + QStringLiteral("Autostart"), clsRegistry::REG_DWORD,
                 AutostartFlag() ? 1 : 0);
    // Each note's thirteen values go straight into its freshly made key: the same values a
    // SetValue per path would write, without parsing the path thirteen times.
    StoreDatabase& store = StoreDatabase::instance();
    const clsRegistry::KeyPathParts program = clsRegistry::splitKeyPath(key);
    const std::optional<qint64> programId = store.createKey(program.root, program.keys);
    int n = 0;
    for (const frmNote* note : GetNotes().Items()) {
        const NoteData d = note->toData();
        const std::optional<qint64> id =
            programId
                ? store.createChildKey(*programId, QStringLiteral("Note") + QString::number(n))
                : std::nullopt;
        ++n;
        if (!id) {
            continue; // the commit below fails and reports it
        }
        auto number = [&](const char* name, double value) {
            store.setAsciiNamedNumber(*id, name, clsRegistry::REG_DWORD, roundHalfEven32(value));
        };
        auto text = [&](const char* name, const QString& value) {
            store.setAsciiNamedText(*id, name, clsRegistry::REG_SZ, value);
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
    if (addressBookSave()) {
        addressBookSave()();
    }
    if (transaction.commit()) {
        return true;
    }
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
