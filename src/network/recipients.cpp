/*
 * Converts between the recipient field and its host names, and words the progress window's texts.
 * The ", " that recipientFieldText() writes is taken apart again by splitRecipients(), which drops
 * the empty piece between comma and space.
 */
#include "network/recipients.h"

#include <QCoreApplication>

QStringList splitRecipients(const QString& text)
{
    QStringList names;
    // "a, b,,c" is first split into "a," and "b,,c", then at the commas into a, b and c.
    for (const QString& piece : text.split(u' ')) {
        for (const QString& name : piece.split(u',')) {
            if (!name.isEmpty()) {
                names.append(name);
            }
        }
    }
    return names;
}

QString recipientFieldText(const QList<AddressBookEntry>& entries)
{
    QStringList addresses;
    for (const AddressBookEntry& e : entries) {
        addresses.append(e.ip);
    }
    return addresses.join(QStringLiteral(", "));
}

namespace SendProgress {

bool isStep(int step)
{
    return step >= 0 && step <= 3;
}

QString progressText(int sent, int total)
{
    return QCoreApplication::translate("SendProgress", "%1 von %2").arg(sent).arg(total);
}

QString connectionText(const QString& remoteAddress, const QString& version)
{
    // Without a version the address stands alone, with no dangling "Vers.".
    if (version.isEmpty()) {
        return remoteAddress;
    }
    // One arg() call: what the peer says is not substituted again.
    return QCoreApplication::translate("SendProgress", "%1, Vers. %2").arg(remoteAddress, version);
}

} // namespace SendProgress
