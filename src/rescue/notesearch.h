#pragma once

#include "notes/notesource.h"

#include <QList>
#include <QString>

// Finding notes by the words of their text, the way a person types them: without regard to
// letter case or accents ("musli" finds "Müsli", "strasse" finds "Straße").
namespace NoteSearch {

// A run of characters in a text: start index and length.
struct Range {
    int start = 0;
    int length = 0;
    bool operator==(const Range&) const = default;
};

// A text with case and accents folded away, and for every character of it the index of the
// character of the original text it came from.
struct FoldedText {
    QString text;
    QList<int> origin;
};

FoldedText fold(const QString& text);

// The words of a search text, folded; blanks of any kind separate them.
QStringList searchWords(const QString& query);

// Where the words occur in the text, as ranges of the original text, sorted and merged where
// they touch or overlap. Empty when any word is missing (every word must occur).
QList<Range> matchRanges(const QString& text, const QStringList& words);

struct Match {
    QString key;
    QString text;        // the note text on one line (textCleaned)
    QList<Range> ranges; // in `text`
    bool operator==(const Match&) const = default;
};

// The notes whose text holds every word of the query, in collection order, with the places of
// the words in the one-line text. An empty query matches every note, with nothing marked.
QList<Match> find(const NoteSource& notes, const QString& query);

// The one-line text as HTML, the ranges marked.
QString markedHtml(const QString& text, const QList<Range>& ranges);

// A part of a long text around its first match, at most about maxLength characters, "..." where
// text was cut, the ranges moved with it.
Match excerpt(const Match& match, int maxLength = 120);

} // namespace NoteSearch
