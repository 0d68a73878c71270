/*
 * Finds notes by folded words and prepares the hits for display. find() folds the query into
 * words, and matchRanges() looks them up in the folded line of each note, using FoldedText::origin
 * to turn hits back into positions of the unfolded line. excerpt() and markedHtml() then work on
 * that line and those ranges, so text and ranges must stay together.
 */
#include "rescue/notesearch.h"

#include <QRegularExpression>
#include <algorithm>

namespace NoteSearch {

namespace {

bool isMark(QChar c)
{
    switch (c.category()) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
        return true;
    default:
        return false;
    }
}

// Every character produced gets the same origin, so text and origin stay equally long: ß at index
// 4 adds two "s", both with origin 4. A piece made only of marks adds nothing.
void appendFolded(FoldedText& out, QStringView piece, int origin)
{
    // Each character on its own: its canonical decomposition without the combining marks, then
    // case folded. Letters that fold into two (ß, ẞ) become "ss".
    const QString decomposed = piece.toString().normalized(QString::NormalizationForm_D);
    QString base;
    for (const QChar c : decomposed) {
        if (!isMark(c)) {
            base.append(c);
        }
    }
    base = base.toCaseFolded();
    base.replace(QChar(0x00DF), QStringLiteral("ss"));
    base.replace(QChar(0x1E9E), QStringLiteral("ss"));
    for (const QChar c : std::as_const(base)) {
        out.text.append(c);
        out.origin.append(origin);
    }
}

} // namespace

FoldedText fold(const QString& text)
{
    FoldedText out;
    out.text.reserve(text.size());
    out.origin.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        // A surrogate pair is folded as one piece, since its halves mean nothing alone; both
        // halves get the index of the high one.
        const int length =
            text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()
                ? 2
                : 1;
        appendFolded(out, QStringView(text).mid(i, length), i);
        i += length - 1;
    }
    return out;
}

QStringList searchWords(const QString& query)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    QStringList words;
    for (const QString& word : query.split(blanks, Qt::SkipEmptyParts)) {
        const QString folded = fold(word).text;
        // A word of combining marks alone folds to nothing. It is dropped because matchRanges()
        // takes the last character of each word and needs at least one.
        if (!folded.isEmpty()) {
            words.append(folded);
        }
    }
    return words;
}

QList<Range> matchRanges(const QString& text, const QStringList& words)
{
    const FoldedText folded = fold(text);
    QList<Range> ranges;
    for (const QString& word : words) {
        qsizetype at = folded.text.indexOf(word);
        // One missing word discards the ranges already found for the others.
        if (at < 0) {
            return {};
        }
        // Moving on by one character also finds overlapping hits: "aa" in "aaa" is found at 0 and
        // 1, later merged into {0, 3}.
        for (; at >= 0; at = folded.text.indexOf(word, at + 1)) {
            const int start = folded.origin.at(at);
            // For "strasse" in "Straße" the origins are 0 1 2 3 4 4 5, so the last is 5, the end 6
            // and the range {0, 6}.
            const int lastOrigin = folded.origin.at(at + word.size() - 1);
            // The last original character, a surrogate pair counting whole.
            const int end =
                lastOrigin +
                (text.at(lastOrigin).isHighSurrogate() && lastOrigin + 1 < text.size() ? 2 : 1);
            ranges.append({start, end - start});
        }
    }
    std::sort(ranges.begin(), ranges.end(),
              [](const Range& a, const Range& b) { return a.start < b.start; });
    QList<Range> merged;
    for (const Range& r : std::as_const(ranges)) {
        // `<=` also joins ranges that only touch: {0, 3} and {3, 2} become {0, 5}. The maximum
        // keeps a long range from shrinking when a shorter one lies inside it.
        if (!merged.isEmpty() && r.start <= merged.last().start + merged.last().length) {
            Range& last = merged.last();
            last.length = std::max(last.start + last.length, r.start + r.length) - last.start;
        } else {
            merged.append(r);
        }
    }
    return merged;
}

QList<Match> find(const NoteSource& notes, const QString& query)
{
    const QStringList words = searchWords(query);
    QList<Match> matches;
    for (const NoteEntry& entry : notes.noteEntries()) {
        // Searched in the cleaned line, not the raw text, because the ranges must fit the text
        // stored in the match.
        const QString line = textCleaned(entry.data.text);
        if (words.isEmpty()) {
            matches.append({entry.key, line, {}});
            continue;
        }
        const QList<Range> ranges = matchRanges(line, words);
        if (!ranges.isEmpty()) {
            matches.append({entry.key, line, ranges});
        }
    }
    return matches;
}

// Needs sorted ranges that do not overlap, as matchRanges() gives them. Each piece is escaped
// after cutting, since escaping first would shift the positions.
QString markedHtml(const QString& text, const QList<Range>& ranges)
{
    QString html;
    int at = 0;
    for (const Range& r : ranges) {
        html += text.mid(at, r.start - at).toHtmlEscaped();
        html += QStringLiteral("<b style=\"background-color:#ffe16b; color:#000000\">") +
                text.mid(r.start, r.length).toHtmlEscaped() + QStringLiteral("</b>");
        at = r.start + r.length;
    }
    html += text.mid(at).toHtmlEscaped();
    return html;
}

Match excerpt(const Match& match, int maxLength)
{
    if (match.text.size() <= maxLength) {
        return match;
    }
    const QString ellipsis = QStringLiteral("...");
    // Some words of context before the first match, then as much as fits.
    const int first = match.ranges.isEmpty() ? 0 : match.ranges.first().start;
    // With 300 characters, maxLength 120 and the first match at 100, start is 100 - 30 = 70. A
    // blank at 65 moves it to 66.
    int start = std::max(0, first - maxLength / 4);
    if (start > 0) {
        // Begin at a word.
        const qsizetype blank = match.text.lastIndexOf(u' ', start);
        // A blank too far back is ignored, so a long unbroken run cannot push the match out of the
        // window; the excerpt then starts inside a word.
        if (blank >= 0 && first - blank <= maxLength / 2) {
            start = static_cast<int>(blank) + 1;
        }
    }
    const int length = std::min(static_cast<int>(match.text.size()) - start, maxLength);
    Match out{match.key, QString(), {}};
    // Start 66 gives a shift of 3 - 66 = -63, so a match at 100 moves to 37. The dots come on top
    // of maxLength.
    const int shift = start > 0 ? static_cast<int>(ellipsis.size()) - start : 0;
    out.text = (start > 0 ? ellipsis : QString()) + match.text.mid(start, length) +
               (start + length < match.text.size() ? ellipsis : QString());
    for (const Range& r : match.ranges) {
        // Ranges are clipped to the window; one wholly outside ends up with from >= to and is
        // dropped.
        const int from = std::max(r.start, start);
        const int to = std::min(r.start + r.length, start + length);
        if (from < to) {
            out.ranges.append({from + shift, to - from});
        }
    }
    return out;
}

} // namespace NoteSearch
