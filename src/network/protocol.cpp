/*
 * Turns text lines into wire bytes and back, reads decimal parameters without floating point, and
 * cuts a received byte stream into lines. The encoding is an argument in both directions, so a
 * caller has to remember what its connection agreed on. The line buffer handles raw bytes only;
 * decoding comes after a line is taken. It keeps two offsets into one byte array, the end of the
 * taken part and the end of the searched part, which is how a later search resumes where the last
 * one stopped.
 */
#include "network/protocol.h"

#include "platform/cp1252.h"

#include <limits>

namespace NoteProtocol {

QString greetingLine()
{
    return QStringLiteral("OK Tavlin ") + QStringLiteral(TAVLIN_VERSION) +
           QStringLiteral(" PROTOCOL_VERSION ") + QLatin1String(ProtocolVersion) +
           QStringLiteral(" READY");
}

QByteArray encodeLine(QStringView line, TextEncoding encoding)
{
    return (encoding == TextEncoding::Utf8 ? line.toUtf8() : Cp1252::encode(line)) + "\r\n";
}

QString decodeLine(QByteArrayView line, TextEncoding encoding)
{
    return encoding == TextEncoding::Utf8 ? QString::fromUtf8(line) : Cp1252::decode(line);
}

Number parseNumber(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin] == u' ') {
        ++begin;
    }
    while (end > begin && text[end - 1] == u' ') {
        --end;
    }
    const QStringView s = text.sliced(begin, end - begin);
    qsizetype i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == u'-' || s[i] == u'+')) {
        negative = s[i] == u'-';
        ++i;
    }
    const qsizetype intBegin = i;
    while (i < s.size() && s[i] >= u'0' && s[i] <= u'9') {
        ++i;
    }
    const QStringView intDigits = s.sliced(intBegin, i - intBegin);
    QStringView fracDigits;
    if (i < s.size() && s[i] == u'.') {
        ++i;
        const qsizetype fracBegin = i;
        while (i < s.size() && s[i] >= u'0' && s[i] <= u'9') {
            ++i;
        }
        fracDigits = s.sliced(fracBegin, i - fracBegin);
    }
    // Any leftover makes the text not numeric: "1e3" stops at the "e", "1 000" at the inner space.
    // "5." and ".5" pass, a lone "." has no digit.
    if (i != s.size() || (intDigits.isEmpty() && fracDigits.isEmpty())) {
        return {};
    }

    // The magnitude of the integer part; more than ten significant digits is out of range
    // whatever the fraction.
    qsizetype firstSignificant = 0;
    while (firstSignificant < intDigits.size() && intDigits[firstSignificant] == u'0') {
        ++firstSignificant;
    }
    const QStringView significant = intDigits.sliced(firstSignificant);
    // Leading zeros do not count, so "000000000007" is 7. Ten digits keep the magnitude far inside
    // qint64.
    if (significant.size() > 10) {
        return {Number::Kind::OutOfRange, 0};
    }
    qint64 magnitude = 0;
    for (const QChar c : significant) {
        magnitude = magnitude * 10 + (c.unicode() - u'0');
    }

    // Round half to even on the decimal digits themselves.
    if (!fracDigits.isEmpty()) {
        const int first = fracDigits[0].unicode() - u'0';
        bool restNonZero = false;
        for (qsizetype k = 1; k < fracDigits.size(); ++k) {
            if (fracDigits[k] != u'0') {
                restNonZero = true;
                break;
            }
        }
        // "2.5" stays 2, "3.5" becomes 4, "2.51" becomes 3. The sign is applied afterwards, so
        // "-2.5" gives -2.
        if (first > 5 || (first == 5 && (restNonZero || magnitude % 2 == 1))) {
            ++magnitude;
        }
    }

    const qint64 value = negative ? -magnitude : magnitude;
    // Checked after rounding: "2147483647.5" rounds up to 2147483648 and is out of range, while
    // "-2147483648.5" rounds to the minimum and fits.
    if (value < std::numeric_limits<qint32>::min() || value > std::numeric_limits<qint32>::max()) {
        return {Number::Kind::OutOfRange, 0};
    }
    return {Number::Kind::Value, static_cast<qint32>(value)};
}

void LineBuffer::append(QByteArrayView bytes)
{
    if (bytes.isEmpty()) {
        return;
    }
    // Drop what has been taken once it is the larger part, so the front never grows.
    if (m_start > 0 && m_start >= m_data.size() / 2) {
        // Both offsets count from the front of the array and must move with it: start 60 and
        // scanned 80 of 100 bytes become 0 and 20 of 40.
        m_data.remove(0, m_start);
        m_scanned = qMax<qsizetype>(0, m_scanned - m_start);
        m_start = 0;
    }
    m_data.append(bytes.data(), bytes.size());
}

// Gives an offset into m_data, not into the untaken part, or -1. After a miss on "ab" plus CR the
// mark is 2, so an LF arriving next is still found with its CR.
qsizetype LineBuffer::findLineEnd() const
{
    const qsizetype from = qMax(m_start, m_scanned);
    const qsizetype at = m_data.indexOf("\r\n", from);
    if (at < 0) {
        // The last byte may be the CR of a CR LF still to come.
        m_scanned = qMax(m_start, m_data.size() - 1);
    }
    return at;
}

// An empty line comes out as an empty array, distinct from nullopt, so callers can tell it from
// having to wait.
std::optional<QByteArray> LineBuffer::takeLine()
{
    const qsizetype at = findLineEnd();
    if (at < 0) {
        return std::nullopt;
    }
    QByteArray line = m_data.mid(m_start, at - m_start);
    m_start = at + 2;
    m_scanned = m_start;
    if (m_start == m_data.size()) {
        clear();
    }
    return line;
}

qsizetype LineBuffer::firstLineLength() const
{
    const qsizetype at = findLineEnd();
    if (at >= 0) {
        return at - m_start;
    }
    return size() - (size() > 0 && m_data.endsWith('\r') ? 1 : 0);
}

QByteArray LineBuffer::peek(qsizetype n) const
{
    return m_data.mid(m_start, qMin(n, size()));
}

void LineBuffer::clear()
{
    m_data.clear();
    m_start = 0;
    m_scanned = 0;
}

} // namespace NoteProtocol
