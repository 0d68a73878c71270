/*
 * Checks resourcePicture() on the PNG files compiled into the program under :/images, on the same
 * files read by QPixmap, and on files that hold no PNG. The first test has to run before the
 * comparison, because QPixmap's own reading may load image plugins and those stay in the process.
 */
#include "platform/resourcepicture.h"
#include "support/testenv.h"

#include <QDirIterator>
#include <QImage>
#include <QPixmap>
#include <QPixmapCache>
#include <QTemporaryDir>
#include <cstring>
#include <link.h>

namespace {

// How many image-format plugins the process has loaded so far.
int loadedImagePlugins()
{
    int count = 0;
    // Walks the shared objects mapped into this process. Returning 0 tells dl_iterate_phdr to go
    // on to the next one, so the count covers the whole list.
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            if (info->dlpi_name && std::strstr(info->dlpi_name, "/imageformats/")) {
                ++*static_cast<int*>(data);
            }
            return 0;
        },
        &count);
    return count;
}

QStringList compiledPictures()
{
    QStringList paths;
    QDirIterator it(QStringLiteral(":/images"), {QStringLiteral("*.png")}, QDir::Files);
    while (it.hasNext()) {
        paths.append(it.next());
    }
    paths.sort();
    return paths;
}

} // namespace

class tst_ResourcePicture : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // First in this suite, before anything else reads an image: otherwise the plugins would be
    // there already and the check would prove nothing.
    void readingEveryPictureLoadsNoImagePlugin()
    {
        QCOMPARE(loadedImagePlugins(), 0);
        const QStringList paths = compiledPictures();
        // Guards against a vacuous pass: with an empty list the loop would check nothing.
        QVERIFY(paths.size() > 10);
        for (const QString& path : paths) {
            QVERIFY2(!resourcePicture(path).isNull(), qPrintable(path));
        }
        QCOMPARE(loadedImagePlugins(), 0);
    }

    void sameAsQtReadsIt_data()
    {
        QTest::addColumn<QString>("path");
        for (const QString& path : compiledPictures()) {
            QTest::newRow(qPrintable(path)) << path;
        }
    }
    void sameAsQtReadsIt()
    {
        QFETCH(QString, path);
        // The first test has already read this picture, so the cache is emptied to make the
        // comparison start from a fresh read.
        QPixmapCache::clear();
        const QPixmap picture = resourcePicture(path);
        const QPixmap qt(path);
        QVERIFY(!qt.isNull());
        QCOMPARE(picture.size(), qt.size());
        QCOMPARE(picture.hasAlpha(), qt.hasAlpha());
        QCOMPARE(picture.toImage(), qt.toImage());
        // Asked again, the picture comes from the cache, pixel for pixel the same.
        QCOMPARE(resourcePicture(path).cacheKey(), picture.cacheKey());
    }

    void whatIsNoPngGivesNothing_data()
    {
        QTest::addColumn<QByteArray>("content");
        // A null array means that no file is written at all, while QByteArray("") is empty but not
        // null and so creates a file of 0 bytes.
        QTest::newRow("missing") << QByteArray();
        QTest::newRow("empty") << QByteArray("");
        QTest::newRow("text") << QByteArray("kein Bild");
        // The length is given because the data contains zero bytes: 8 bytes of signature, 4 of
        // chunk length (13) and 4 of chunk type make 16.
        QTest::newRow("cut off") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    }
    void whatIsNoPngGivesNothing()
    {
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("bild.png"));
        if (!content.isNull()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        QVERIFY(resourcePicture(path).isNull());
    }
};

TAVLIN_TEST_MAIN(tst_ResourcePicture)
#include "tst_resourcepicture.moc"
