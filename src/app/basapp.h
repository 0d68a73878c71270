#pragma once

#include <QStringList>

// The program's entry: decides how to run from the arguments and runs.
int Main(int argc, char** argv);

// The normal start-up sequence and the orderly end of a normal run.
void InitApplication();
// Saves, closes every note and the tray icons and ends the program's event loops (those of
// waiting handlers too); Main returns once the handlers on the stack have returned.
void ExitApplication();
// True from the start of ExitApplication.
bool ApplicationIsExiting();

// The one-shot runs with export files on the command line.
int RunImportOnce(const QStringList& files);
int RunPrintOnce(const QStringList& files);
int RunHandOver(const QStringList& files);
