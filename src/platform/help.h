#pragma once

#include <QString>
#include <QStringList>

// The HTML help installed with the program: the folder "hilfe" beside the executable, or below
// <prefix>/share/tavlin for an installed program.

// The folder whose "hilfe" subfolder holds the pages: the first candidate that has one, else the
// last candidate (the installed location), so a message names where the pages belong.
QString helpProgramFolder();
// The full path of a help page, e.g. ".../hilfe/index.html".
QString helpPagePath(const QString& page);
// Opens the page with the desktop's browser; tells the user in a message box when that fails.
void showHelp(const QString& page);

// Replaces the folders searched for "hilfe" (tests); an empty list brings back the defaults.
void setHelpFolderCandidates(const QStringList& folders);
QStringList helpFolderCandidates();
