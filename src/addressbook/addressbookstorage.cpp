#include "addressbook/addressbookstorage.h"

#include "notes/registry.h"

#include <QStringList>

namespace {

const QString& programKey()
{
    static const QString key = QStringLiteral("HKLM\\Software\\Tavlin\\1.5\\");
    return key;
}

const QString& entryPrefix()
{
    static const QString prefix = QStringLiteral("AddressBookEntry");
    return prefix;
}

// Only names that begin with the prefix exactly as written are address book keys.
bool isEntryKey(const QString& name)
{
    return name.startsWith(entryPrefix(), Qt::CaseSensitive);
}

QString entryKey(const QString& name)
{
    return programKey() + name + u'\\';
}

} // namespace

void saveAddressBook(const Registry& registry, const AddressBook& book)
{
    QStringList entryNames;
    for (qsizetype n = 0; n < book.size(); ++n) {
        entryNames.append(entryPrefix() + QString::number(n));
    }
    // Only the keys that begin with the prefix, without letter case, can be in the way: the notes'
    // keys beside them are not read at all.
    for (const QString& name : registry.subKeysStartingWith(programKey(), entryPrefix())) {
        // Key names compare without letter case in the store, so a foreign key spelled like one
        // about to be written (addressbookentry0) would take the entry's values and keep its own
        // spelling, and the entry would not load again: it goes as well.
        const bool inTheWay = entryNames.contains(name, Qt::CaseInsensitive);
        if (isEntryKey(name) || inTheWay) {
            registry.deleteKey(entryKey(name));
        }
    }
    for (qsizetype n = 0; n < book.size(); ++n) {
        const AddressBookEntry& e = book.entries().at(n);
        const QString key = entryKey(entryNames.at(n));
        registry.setValue(key + QStringLiteral("PCName"), RegType::String, e.pcName);
        registry.setValue(key + QStringLiteral("IP"), RegType::String, e.ip);
        registry.setValue(key + QStringLiteral("Comment"), RegType::String, e.comment);
    }
    registry.setValue(programKey() + QLatin1String(ReceiveFromValueName), RegType::DWord,
                      static_cast<int>(book.receiveFrom()));
}

void loadAddressBook(const Registry& registry, AddressBook& book)
{
    QList<AddressBookEntry> entries;
    if (const std::optional<QStringList> names = registry.subKeyNames(programKey())) {
        for (const QString& name : *names) {
            if (!isEntryKey(name)) {
                continue;
            }
            const QString key = entryKey(name);
            AddressBookEntry e;
            e.pcName = registry.value(key + QStringLiteral("PCName"), RegType::String).toString();
            e.ip = registry.value(key + QStringLiteral("IP"), RegType::String).toString();
            e.comment = registry.value(key + QStringLiteral("Comment"), RegType::String).toString();
            entries.append(e);
        }
    }
    book.setEntries(entries);
    const int stored =
        registry.value(programKey() + QLatin1String(ReceiveFromValueName), RegType::DWord).toInt();
    book.setReceiveFrom(stored >= 0 && stored <= 2 ? static_cast<ReceiveFrom>(stored)
                                                   : ReceiveFrom::Everyone);
}
