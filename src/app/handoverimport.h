#pragma once

#include "platform/handover.h"

#include <QList>
#include <QStringList>

class NoteSink;

// What the running instance does with the files a second start handed over: reads the notes of
// every file, in order, and gives them to the sink at once, which adds them under new keys,
// saves and shows them. A file that cannot be read, or holds no notes, adds nothing; when no
// file adds anything, the sink is not called and nothing changes.
// Returns the number of notes added.
int importHandedOverFiles(const QStringList& paths, NoteSink& sink);

// The second start's side: a critical-error box for every file that was not delivered, in the
// order of the files (handOverFailureMessages()).
void reportHandOverResults(const QStringList& items, const QList<HandOverResult>& results);
