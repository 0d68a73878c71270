#pragma once

#include "notes/notesource.h"

#include <QList>
#include <QString>
#include <optional>

// Where imported notes go: the board gives each the next key; here each call is kept.
class FakeNoteSink final : public NoteSink {
public:
    void addNotes(const QList<NoteData>& notes) override { calls.append(notes); }
    QList<QList<NoteData>> calls;
};
