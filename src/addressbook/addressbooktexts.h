#pragma once

#include <QChar>
#include <QString>

// The texts and checks the address book dialogs share, kept apart from the widgets.
namespace AddressBookTexts {

// The characters the address fields take from the keyboard: letters a to z in either case,
// digits, "." and "-" (what host names and dotted addresses are made of).
bool isAddressCharacter(QChar typed);

// The box for a name that another entry already has.
QString existsTitle();
QString existsText(const QString& pcName);

// The box for an address that does not resolve (Yes keeps it).
QString unreachableTitle();
QString unreachableText(const QString& address);

// The box for a name left empty in the edit dialog: the entry keeps its name.
QString emptyNameTitle();
QString emptyNameText(const QString& keptName);

} // namespace AddressBookTexts
