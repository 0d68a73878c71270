#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

// A prepared e-mail as a mailto: address: recipient, subject and a body made of note texts.
// Mail programs decode a mailto: address as UTF-8 (RFC 6068), so every character that is
// encoded is written as the percent codes of its UTF-8 bytes.

// The body for the note texts, in order: three empty lines and a separator line "--", each
// text followed by a line "--", then the signature with the home page between two "--" lines.
// Lines end with CR LF.
QString mailBody(const QStringList& noteTexts, const QString& homePage);

// "%" and two upper-case hex digits per UTF-8 byte of a text of exactly one character (a
// surrogate pair counts as one); the empty text for any other text. CR gives "%0D", "ü" "%C3%BC".
QString EncodeURLChar(const QString& character);

// The text with every character but the 62 ASCII letters and digits replaced by its codes.
QString encodeMailText(const QString& text);

// The recipient as typed, except for the characters that would end or break the address part
// of a mailto: address: "?", "#", "%", "&" and spaces are encoded.
QString encodeMailRecipient(const QString& recipient);

// "mailto:" + recipient, "?Subject=" + subject when there is one, then "?" or "&" and
// "Body=" + body; recipient, subject and body encoded as above.
QString mailAddress(const QString& recipient, const QString& subject, const QString& body);

// Whether the address can be handed to the desktop's mail program: its encoded form is at most
// Platform::MaxOpenerArgumentBytes (131071) bytes, the longest single argument a program can be
// started with on Linux. Each letter or digit takes one byte, every other character three per
// byte of its UTF-8 form (an umlaut six), so about 21,800 umlauts or 130,000 plain letters fit.
bool mailAddressFits(const QString& address);

// The address as URL for the desktop. The text is encoded already: it is taken as it is
// (only characters a URL cannot hold at all are encoded), never encoded a second time.
QUrl mailUrl(const QString& address);
