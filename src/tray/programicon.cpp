#include "tray/programicon.h"

#include "platform/desktopentry.h"
#include "platform/resourcepicture.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleOption>

namespace {

constexpr auto& Sizes = DesktopEntry::IconSizes;

// The icon's pictures are read only when one of them is drawn: a start needs one size for the
// tray, and decoding all eight would cost more than the rest of making the tray. The picture
// chosen and its scaling are those of an icon made with QIcon::addFile from the same files.
class ProgramIconEngine final : public QIconEngine {
public:
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override
    {
        const size_t best = bestIndex(size);
        // Read once per process; later calls find the picture in Qt's pixmap cache.
        QPixmap pm = resourcePicture(DesktopEntry::iconResource(Sizes[best]));
        const QSize wanted = fitted(Sizes[best], size);
        if (!pm.isNull() && pm.size() != wanted) {
            pm = pm.scaled(wanted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        }
        if (mode != QIcon::Normal && mode != QIcon::Active && qobject_cast<QApplication*>(qApp)) {
            QStyleOption option;
            option.palette = QGuiApplication::palette();
            pm = QApplication::style()->generatedIconPixmap(mode, pm, &option);
        }
        return pm;
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        QPixmap pm = pixmap(rect.size() * ratio, mode, state);
        pm.setDevicePixelRatio(ratio);
        painter->drawPixmap(rect.topLeft(), pm);
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        return fitted(Sizes[bestIndex(size)], size);
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        QList<QSize> sizes;
        for (int side : Sizes) {
            sizes.append(QSize(side, side));
        }
        return sizes;
    }

    QIconEngine* clone() const override { return new ProgramIconEngine(*this); }
    QString key() const override { return QStringLiteral("TavlinProgramIcon"); }

private:
    // The smallest picture that covers the request, else the largest there is.
    static size_t bestIndex(const QSize& size)
    {
        const qint64 area = qint64(size.width()) * size.height();
        for (size_t i = 0; i < Sizes.size(); ++i) {
            if (qint64(Sizes[i]) * Sizes[i] >= area) {
                return i;
            }
        }
        return Sizes.size() - 1;
    }

    // A picture larger than the request is scaled down into it; a smaller one stays as it is.
    static QSize fitted(int side, const QSize& size)
    {
        QSize actual(side, side);
        if (actual.width() > size.width() || actual.height() > size.height()) {
            actual.scale(size, Qt::KeepAspectRatio);
        }
        return actual;
    }
};

} // namespace

QIcon programIcon()
{
    return QIcon(new ProgramIconEngine);
}
