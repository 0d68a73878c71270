#include "addressbook/addressbooktexts.h"

#include <QCoreApplication>

namespace AddressBookTexts {

bool isAddressCharacter(QChar typed)
{
    // Lower-casing first lets one list serve both cases: R is looked up as r and accepted, while a
    // space or an underscore is refused.
    static const QString allowed = QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789.-");
    return allowed.contains(typed.toLower());
}

QString existsTitle()
{
    return QCoreApplication::translate("AddressBookTexts", "Eintrag existiert bereits.");
}

QString existsText(const QString& pcName)
{
    return QCoreApplication::translate("AddressBookTexts",
                                       "Es existiert bereits ein Eintrag für den Computer "
                                       "\"%1\".\r\nGeben Sie bitte einen anderen Computernamen an.")
        .arg(pcName);
}

QString unreachableTitle()
{
    return QCoreApplication::translate("AddressBookTexts", "Computer nicht erreichbar");
}

QString unreachableText(const QString& address)
{
    return QCoreApplication::translate("AddressBookTexts",
                                       "Der Computer mit der Adresse %1 ist nicht erreichbar.\r\n"
                                       "Möchten Sie die Adresse dennoch übernehmen?")
        .arg(address);
}

QString emptyNameTitle()
{
    return QCoreApplication::translate("AddressBookTexts", "Name fehlt");
}

QString emptyNameText(const QString& keptName)
{
    return QCoreApplication::translate("AddressBookTexts",
                                       "Ein Eintrag braucht einen Computernamen.\r\nDer Eintrag "
                                       "behält den Namen \"%1\".")
        .arg(keptName);
}

} // namespace AddressBookTexts
