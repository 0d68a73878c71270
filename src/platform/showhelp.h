#pragma once

#include <QString>

// Opens a help page (openHelpPage()); tells the user in a message box when that fails.
void showHelp(const QString& page);
