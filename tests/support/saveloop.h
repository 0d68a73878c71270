#pragma once

#include "notes/notedata.h"

#include <QList>
#include <QString>

#include <functional>

// A save cut off at a random moment, for tests of what a killed save leaves in the store: the
// test program itself is started again as a child that saves two sets ('A' and 'B') in turn
// until it is killed with SIGKILL.
namespace SaveLoop {

constexpr int SetASize = 40;
constexpr int SetBSize = 55;
// The notes of set 'A' or 'B': "A-0 ", "A-1 ", ... each followed by 300 umlauts, so that a save
// takes long enough to be cut off in its middle.
QList<NoteData> noteSet(char set);

// Saves one set into the store the child opened; made once in the child, kept for every round.
using SaveSet = std::function<void(char set)>;

// In the test class's constructor: when this process is the child ("--save-loop <store>"),
// opens the store with open, saves set 'A', says it is ready and then saves 'B', 'A', 'B', ...
// until it is killed; it never gets to the tests. Returns at once in the test process.
void runIfChild(const std::function<SaveSet(const QString& storePath)>& open);

// Starts the child on the store, lets it run into the middle of some save and kills it without
// warning. Empty when that went as planned, otherwise what went wrong.
QString killInTheMiddleOfASave(const QString& storePath);

} // namespace SaveLoop
