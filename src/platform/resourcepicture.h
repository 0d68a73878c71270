#pragma once

#include <QPixmap>
#include <QString>

// A PNG picture compiled into the program, read by Qt's own PNG reader. QPixmap(path) would
// first load every image-format plugin installed (GIF, ICO, JPEG and their libraries) to ask
// whether one of them reads the file; the notes' corners and icons are all PNG, so a start
// needs none of them. Read once per process: later calls take the picture from QPixmapCache,
// as QPixmap(path) does. A path that holds no PNG gives a null pixmap.
QPixmap resourcePicture(const QString& path);
