#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>

// Windows-1252, the one 8-bit character set of every external format: export files, the note
// transfer protocol and the mail body. Every byte decodes to one character (0x80 is the euro
// sign; the five bytes Windows leaves undefined, 0x81, 0x8D, 0x8F, 0x90 and 0x9D, become the
// control characters of the same number), so any byte sequence survives decode + encode.
namespace Cp1252 {

// The character a text gets for every character the code page cannot hold.
inline constexpr char Replacement = '?';

QString decode(QByteArrayView bytes);
// One byte per character; a character outside the code page (a surrogate pair counts as one
// character, a lone surrogate too) becomes "?".
QByteArray encode(QStringView text);

// Whether the code page holds the character (a code point, not a UTF-16 unit).
bool canEncode(char32_t codePoint);
// Whether encode() keeps every character of the text.
bool canEncode(QStringView text);

// The characters of the text that encode() turns into "?", each once, in the order they first
// appear (a surrogate pair is one character); empty when the code page holds the whole text.
QString lostCharacters(QStringView text);

// For telling the user, before a text goes out in the code page, what it will lose: one line per
// text that loses a character, in order, as its first 25 characters (grapheme clusters, as the
// user counts them) on one line, "..." and the
// lost characters in parentheses (the first ten, then "..."), e.g.
//     "Einkauf ✓ Milch..." (✓ 😀)
// The lines are joined by CR LF; after ten lines the rest are counted, not named. Empty when
// every text survives.
QString lossSummary(const QStringList& texts);

namespace detail {
// The program's own table of the 32 bytes 0x80 to 0x9F; the rest of the code page is Latin-1.
// Used when the system's converter is not there; tests hold it against that converter.
char16_t tableChar(unsigned char byte);
// Whether the system's converter serves the code page (false: the table above is used).
bool systemConverterAvailable();
// decode() and encode() on the table alone, as they run without the system's converter.
QString decodeByTable(QByteArrayView bytes);
QByteArray encodeByTable(QStringView text);
} // namespace detail

} // namespace Cp1252
