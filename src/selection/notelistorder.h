#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The order in which a note list shows its entries.
enum class NoteListOrder {
    // Alphabetical by display text in the user's language, without regard to letter case;
    // entries with equal texts keep the order in which they were added.
    Sorted,
    // The order in which the entries were added.
    AsAdded,
};

// The positions of `texts` in display order: element i is the index in `texts` of the entry
// shown at row i.
QList<qsizetype> noteListRows(const QStringList& texts, NoteListOrder order);
