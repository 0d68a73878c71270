#pragma once

#include <QString>
#include <QStringList>
#include <functional>

// The HTML help installed with the program: the folder "hilfe" beside the executable, or below
// <prefix>/share/tavlin for an installed program.

// The folder whose "hilfe" subfolder holds the pages: the first candidate that has one, else the
// last candidate (the installed location), so a message names where the pages belong.
QString helpProgramFolder();
// The full path of a help page, e.g. ".../hilfe/index.html".
QString helpPagePath(const QString& page);
// Opens the page with the desktop's browser. False when the page is missing or no browser took
// it; error then holds what the user is to be told (under helpFailureTitle()), naming the page's
// full path. When the desktop's opener finds no browser only after it has started, true is
// returned and `failedLater` gets that text then. showHelp() (platform/showhelp.h) shows it.
bool openHelpPage(const QString& page, QString* error = nullptr,
                  const std::function<void(const QString& error)>& failedLater = {});
QString helpFailureTitle();

// Replaces the folders searched for "hilfe" (tests); an empty list brings back the defaults.
void setHelpFolderCandidates(const QStringList& folders);
QStringList helpFolderCandidates();
