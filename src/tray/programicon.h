#pragma once

#include <QIcon>

// The program's own icon (the main tray icon, window icons), in every size it is drawn in.
QIcon programIcon();
