#include "platform/resourcepicture.h"

#include <QImageReader>
#include <QPixmapCache>

QPixmap resourcePicture(const QString& path)
{
    const QString key = QStringLiteral("tavlin-picture:") + path;
    QPixmap picture;
    if (QPixmapCache::find(key, &picture)) {
        return picture;
    }
    QImageReader reader(path, "png");
    reader.setAutoDetectImageFormat(false); // no plugin is asked: the built-in reader only
    picture = QPixmap::fromImage(reader.read());
    if (!picture.isNull()) {
        QPixmapCache::insert(key, picture);
    }
    return picture;
}
