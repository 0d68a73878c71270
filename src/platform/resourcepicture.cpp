/*
 * Loads a PNG by path and keeps the decoded pixmap in Qt's shared pixmap cache.
 */
#include "platform/resourcepicture.h"

#include <QFile>
#include <QImageReader>
#include <QPixmapCache>

QPixmap resourcePicture(const QString& path)
{
    // The prefix keeps these entries apart from others in the application-wide cache.
    const QString key = QStringLiteral("tavlin-picture:") + path;
    QPixmap picture;
    if (QPixmapCache::find(key, &picture)) {
        return picture;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return picture;
    }
    QImageReader reader(&file, "png");
    reader.setAutoDetectImageFormat(false); // no plugin is asked: the built-in reader only
    picture = QPixmap::fromImage(reader.read());
    // Failures are not cached, so a later call tries the file again.
    if (!picture.isNull()) {
        QPixmapCache::insert(key, picture);
    }
    return picture;
}
