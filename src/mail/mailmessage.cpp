/*
 * Builds the mail text from the notes and packs it with recipient and subject into one mailto:
 * address. Subject and body are encoded strictly, the recipient only where a character would
 * disturb the address. mailUrl() turns the result into the URL that is opened, and
 * mailAddressFits() measures that same URL, so the check and the handover agree.
 */
#include "mail/mailmessage.h"

#include "platform/programsettings.h"
#include "platform/shell.h"

#include <QCoreApplication>

namespace {

const QString LineBreak = QStringLiteral("\r\n");
const QString Separator = QStringLiteral("--");

bool staysAsItIs(QChar c)
{
    // Plain ASCII ranges, because QChar's own letter test would also let "ü" through unencoded.
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

void appendCodes(QString& out, QStringView character)
{
    const QByteArray bytes = character.toUtf8();
    for (char byte : bytes) {
        // The first "%" stays and "%1" is filled in: byte 0x0D becomes "%0d", then "%0D". The cast
        // keeps bytes above 0x7F from being taken as negative numbers.
        out += QStringLiteral("%%1")
                   .arg(static_cast<unsigned char>(byte), 2, 16, QChar(u'0'))
                   .toUpper();
    }
}

// The length in UTF-16 units of the character that starts at i: 2 for a surrogate pair.
qsizetype characterLength(const QString& text, qsizetype i)
{
    // A high surrogate at the very end counts as one unit; the bounds test must precede the access
    // to i + 1.
    if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
        return 2;
    }
    return 1;
}

} // namespace

QString mailBody(const QStringList& noteTexts, const QString& homePage)
{
    QString body = LineBreak + LineBreak + LineBreak + Separator + LineBreak;
    for (const QString& text : noteTexts) {
        // Each text brings its own closing "--", so the last note is followed by two such lines,
        // the second opening the signature.
        body += text + LineBreak + Separator + LineBreak;
    }
    body += Separator + LineBreak;
    body += QCoreApplication::translate("MailMessage", "Notizen aus %1")
                .arg(ProgramSettings::programCaption()) +
            LineBreak;
    body += u'(' + homePage + u')' + LineBreak;
    body += Separator + LineBreak;
    return body;
}

QString EncodeURLChar(const QString& character)
{
    if (character.isEmpty() || characterLength(character, 0) != character.size()) {
        return {};
    }
    QString out;
    appendCodes(out, character);
    return out;
}

QString encodeMailText(const QString& text)
{
    QString out;
    out.reserve(text.size() * 3);
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype n = characterLength(text, i);
        if (n == 1 && staysAsItIs(text.at(i))) {
            out += text.at(i);
        } else {
            // Both halves of a surrogate pair are encoded together: U+1F600 gives "%F0%9F%98%80",
            // which neither half alone could.
            appendCodes(out, QStringView(text).mid(i, n));
        }
        i += n;
    }
    return out;
}

QString encodeMailRecipient(const QString& recipient)
{
    QString out;
    for (QChar c : recipient) {
        if (c == u'?' || c == u'#' || c == u'%' || c == u'&' || c.isSpace()) {
            appendCodes(out, QStringView(&c, 1));
        } else {
            out += c;
        }
    }
    return out;
}

QString mailAddress(const QString& recipient, const QString& subject, const QString& body)
{
    QString address = QStringLiteral("mailto:") + encodeMailRecipient(recipient);
    if (!subject.isEmpty()) {
        address += QStringLiteral("?Subject=") + encodeMailText(subject);
    }
    // Only the first field may start with "?": subject "Hi" and body "A" give
    // "?Subject=Hi&Body=A", no subject gives "?Body=A".
    address += subject.isEmpty() ? u'?' : u'&';
    address += QStringLiteral("Body=") + encodeMailText(body);
    return address;
}

bool mailAddressFits(const QString& address)
{
    // The encoded URL is measured, not the string: an "ü" left in the recipient is one character
    // there but six bytes here.
    return mailUrl(address).toEncoded().size() <= Platform::MaxOpenerArgumentBytes;
}

QUrl mailUrl(const QString& address)
{
    // Tolerant: every "%" of the address starts a code already; a character no URL may hold
    // (say "<" in a recipient) is encoded rather than making the address invalid.
    return QUrl(address, QUrl::TolerantMode);
}
