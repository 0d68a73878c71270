#pragma once

#include "notes/notedata.h"

#include <QTest>

// A note with the values the transfer protocol carries set.
inline NoteData protocolNote(const QString& text, qint32 color = NoteColor::Yellow,
                             qint32 size = 12)
{
    NoteData d;
    d.text = text;
    d.color = color;
    d.fontSize = size;
    return d;
}

// Compares the values a note keeps on its way over the network (the receiver sets the rest).
inline void compareProtocolFields(const NoteData& got, const NoteData& sent)
{
    QCOMPARE(got.text, sent.text);
    QCOMPARE(got.color, sent.color);
    QCOMPARE(got.fontSize, sent.fontSize);
    QCOMPARE(got.bold, sent.bold);
    QCOMPARE(got.italic, sent.italic);
    QCOMPARE(got.underlined, sent.underlined);
    QCOMPARE(got.alignment, sent.alignment);
}
