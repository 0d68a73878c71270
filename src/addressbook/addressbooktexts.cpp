/*
 * Builds the German message texts of the address book dialogs and decides which typed characters
 * an address field takes. The functions hold no state between calls; names and addresses are
 * inserted exactly as passed.
 */
#include "addressbook/addressbooktexts.h"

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
    return QStringLiteral("Eintrag existiert bereits.");
}

QString existsText(const QString& pcName)
{
    // Joined with + rather than arg(), so a percent sign in a name has no special meaning.
    return QStringLiteral("Es existiert bereits ein Eintrag für den Computer \"") + pcName +
           QStringLiteral("\".\r\nGeben Sie bitte einen anderen Computernamen an.");
}

QString unreachableTitle()
{
    return QStringLiteral("Computer nicht erreichbar");
}

QString unreachableText(const QString& address)
{
    return QStringLiteral("Der Computer mit der Adresse ") + address +
           QStringLiteral(" ist nicht erreichbar.\r\nMöchten Sie die Adresse dennoch übernehmen?");
}

QString emptyNameTitle()
{
    return QStringLiteral("Name fehlt");
}

QString emptyNameText(const QString& keptName)
{
    return QStringLiteral("Ein Eintrag braucht einen Computernamen.\r\nDer Eintrag behält den "
                          "Namen \"") +
           keptName + QStringLiteral("\".");
}

} // namespace AddressBookTexts
