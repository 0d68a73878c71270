#include "selection/notelistorder.h"

#include <QCollator>
#include <QLocale>
#include <algorithm>
#include <numeric>

QList<qsizetype> noteListRows(const QStringList& texts, NoteListOrder order)
{
    QList<qsizetype> rows(texts.size());
    std::iota(rows.begin(), rows.end(), qsizetype(0));
    if (order == NoteListOrder::Sorted) {
        // A collator of the user's language puts "Äpfel" beside "Apfel" rather than after "Z".
        QCollator collator{QLocale()};
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        std::stable_sort(rows.begin(), rows.end(), [&](qsizetype a, qsizetype b) {
            return collator.compare(texts.at(a), texts.at(b)) < 0;
        });
    }
    return rows;
}
