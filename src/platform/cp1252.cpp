#include "platform/cp1252.h"

#include <QCoreApplication>
#include <QHash>
#include <QSet>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTextBoundaryFinder>
#include <array>

namespace Cp1252 {
namespace {

constexpr const char* CodecName = "windows-1252";

constexpr std::array<char16_t, 32> High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, // 98-9F
};

// Which character each byte stands for and back, learnt once from the system converter (or,
// without one, the built-in table).
struct Tables {
    bool system = false;
    std::array<char16_t, 256> toUnicode{};
    QHash<char16_t, unsigned char> fromUnicode; // the characters above U+00FF only

    Tables()
    {
        QStringDecoder decoder(CodecName, QStringDecoder::Flag::Stateless);
        QStringEncoder encoder(CodecName, QStringEncoder::Flag::Stateless);
        QByteArray all(256, Qt::Uninitialized);
        for (int i = 0; i < 256; ++i) {
            all[i] = static_cast<char>(i);
        }
        if (decoder.isValid() && encoder.isValid()) {
            const QString decoded = decoder.decode(all);
            system = !decoder.hasError() && decoded.size() == 256 && encoder.encode(decoded) == all;
            for (int i = 0; system && i < 256; ++i) {
                toUnicode[i] = decoded.at(i).unicode();
            }
        }
        if (!system) {
            for (int i = 0; i < 256; ++i) {
                toUnicode[i] = detail::tableChar(static_cast<unsigned char>(i));
            }
        }
        for (int i = 0; i < 256; ++i) {
            if (toUnicode[i] > 0xFF) {
                fromUnicode.insert(toUnicode[i], static_cast<unsigned char>(i));
            }
        }
    }

    // Characters 0x00-0x7F and 0xA0-0xFF are the same in Latin-1 and Windows-1252; of 0x80-0x9F
    // only the five undefined bytes map to themselves.
    bool holds(char32_t c) const
    {
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            return true;
        }
        if (c <= 0xFF) {
            return toUnicode[c] == c;
        }
        return c <= 0xFFFF && fromUnicode.contains(static_cast<char16_t>(c));
    }
};

const Tables& tables()
{
    static const Tables t;
    return t;
}

QString decodeByTable(QByteArrayView bytes, const Tables& t)
{
    QString out(bytes.size(), Qt::Uninitialized);
    QChar* dst = out.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        dst[i] = QChar(t.toUnicode[static_cast<unsigned char>(bytes[i])]);
    }
    return out;
}

// One byte per character, "?" for every character the code page cannot hold (a surrogate pair
// is one character).
QByteArray encodeByTable(QStringView text, const Tables& t)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out.append(Replacement);
            ++i;
        } else if (!t.holds(c)) {
            out.append(Replacement);
        } else {
            out.append(static_cast<char>(c <= 0xFF ? c : t.fromUnicode.value(c)));
        }
    }
    return out;
}

} // namespace

// Both directions run on the tables: they hold the system converter's own mapping of every byte
// where that converter is there (one character per byte, checked when they are made), and a
// lookup per character costs a fraction of a call into the converter per line.
QString decode(QByteArrayView bytes)
{
    return decodeByTable(bytes, tables());
}

QByteArray encode(QStringView text)
{
    return encodeByTable(text, tables());
}

bool canEncode(char32_t codePoint)
{
    return tables().holds(codePoint);
}

bool canEncode(QStringView text)
{
    const Tables& t = tables();
    for (const QChar c : text) {
        if (!t.holds(c.unicode())) {
            return false; // surrogates are never held
        }
    }
    return true;
}

QString lostCharacters(QStringView text)
{
    const Tables& t = tables();
    QString lost;
    QSet<char32_t> seen;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (t.holds(c.unicode())) {
            continue;
        }
        const bool pair =
            c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        const char32_t codePoint =
            pair ? QChar::surrogateToUcs4(c, text.at(i + 1)) : char32_t(c.unicode());
        if (!seen.contains(codePoint)) {
            seen.insert(codePoint);
            lost += text.sliced(i, pair ? 2 : 1);
        }
        i += pair ? 1 : 0;
    }
    return lost;
}

QString lossSummary(const QStringList& texts)
{
    constexpr int Named = 10;
    constexpr qsizetype Beginning = 25;
    QStringList lines;
    int unnamed = 0;
    for (const QString& text : texts) {
        const QString lost = lostCharacters(text);
        if (lost.isEmpty()) {
            continue;
        }
        if (lines.size() == Named) {
            ++unnamed;
            continue;
        }
        // The beginning on one line, counted in characters as the user sees them (an emoji with
        // its modifiers is one).
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
        qsizetype end = 0;
        for (qsizetype n = 0; n < Beginning && end >= 0 && end < text.size(); ++n) {
            end = graphemes.toNextBoundary();
        }
        QString beginning = text.left(end < 0 ? text.size() : end);
        for (QChar& c : beginning) {
            if (c == u'\r' || c == u'\n' || c == u'\t') {
                c = u' ';
            }
        }
        // The lost characters one by one, a space between them; after ten of them "...".
        constexpr int NamedCharacters = 10;
        QStringList characters;
        for (qsizetype i = 0; i < lost.size(); ++i) {
            if (characters.size() == NamedCharacters) {
                characters.append(QStringLiteral("..."));
                break;
            }
            const bool pair = lost.at(i).isHighSurrogate() && i + 1 < lost.size() &&
                              lost.at(i + 1).isLowSurrogate();
            characters.append(lost.mid(i, pair ? 2 : 1));
            i += pair ? 1 : 0;
        }
        lines.append(QStringLiteral("\"%1...\" (%2)").arg(beginning, characters.join(u' ')));
    }
    if (unnamed == 1) {
        lines.append(QCoreApplication::translate("Cp1252", "und eine weitere Notiz"));
    } else if (unnamed > 1) {
        lines.append(QCoreApplication::translate("Cp1252", "und %1 weitere Notizen").arg(unnamed));
    }
    return lines.join(QStringLiteral("\r\n"));
}

namespace detail {

char16_t tableChar(unsigned char byte)
{
    if (byte >= 0x80 && byte <= 0x9F) {
        return High[byte - 0x80];
    }
    return byte;
}

bool systemConverterAvailable()
{
    return tables().system;
}

QString decodeByTable(QByteArrayView bytes)
{
    Tables t = tables();
    for (int i = 0; i < 256; ++i) {
        t.toUnicode[i] = tableChar(static_cast<unsigned char>(i));
    }
    return Cp1252::decodeByTable(bytes, t);
}

QByteArray encodeByTable(QStringView text)
{
    Tables t = tables();
    t.fromUnicode.clear();
    for (int i = 0; i < 256; ++i) {
        t.toUnicode[i] = tableChar(static_cast<unsigned char>(i));
        if (t.toUnicode[i] > 0xFF) {
            t.fromUnicode.insert(t.toUnicode[i], static_cast<unsigned char>(i));
        }
    }
    return Cp1252::encodeByTable(text, t);
}

} // namespace detail

} // namespace Cp1252
