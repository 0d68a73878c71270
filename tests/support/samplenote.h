#pragma once

#include "notes/notedata.h"

#include <QList>

// A note with every value set, each of them varied with i (creation minutes wrap at 60), and
// the text given.
inline NoteData sampleNote(int i, const QString& text)
{
    NoteData d;
    d.text = text;
    d.creationTime = QStringLiteral("18.12.26, 10:%1:00").arg(i % 60, 2, 10, QLatin1Char('0'));
    d.color = NoteColor::Palette[i % 4];
    d.fontSize = 8 + i % 18;
    d.bold = i % 2;
    d.italic = i % 3 == 0;
    d.underlined = i % 5 == 0;
    d.alignment = i % 3;
    d.foreground = i % 4 == 1;
    d.left = -3000 + 150 * i;
    d.top = 1500 + 15 * i;
    d.width = 3735 + i;
    d.height = 2415 - i;
    return d;
}

// A note without its sync id, for comparing a note the collection has taken (and given an id)
// with the values it was made from.
inline NoteData withoutSyncId(NoteData note)
{
    note.syncId.clear();
    return note;
}

inline QList<NoteData> withoutSyncIds(QList<NoteData> notes)
{
    for (NoteData& note : notes) {
        note.syncId.clear();
    }
    return notes;
}
