#include "tray/programicon.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleOption>
#include <array>

namespace {

constexpr std::array<int, 8> Sizes = {16, 22, 24, 32, 48, 64, 128, 256};

// The icon's pictures are read only when one of them is drawn: a start needs one size for the
// tray, and decoding all eight would cost more than the rest of making the tray. The picture
// chosen and its scaling are those of an icon made with QIcon::addFile from the same files.
class ProgramIconEngine final : public QIconEngine {
public:
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override
    {
        const int side = bestSide(size);
        QPixmap& picture = m_pictures[indexOf(side)];
        if (picture.isNull()) {
            picture.load(QStringLiteral(":/images/tavlin-%1.png").arg(side));
        }
        QPixmap pm = picture;
        const QSize wanted = fitted(side, size);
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
        return fitted(bestSide(size), size);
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
    static int indexOf(int side)
    {
        for (size_t i = 0; i < Sizes.size(); ++i) {
            if (Sizes[i] == side) {
                return static_cast<int>(i);
            }
        }
        return 0;
    }

    // The smallest picture that covers the request, else the largest there is.
    static int bestSide(const QSize& size)
    {
        const qint64 area = qint64(size.width()) * size.height();
        for (int side : Sizes) {
            if (qint64(side) * side >= area) {
                return side;
            }
        }
        return Sizes.back();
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

    std::array<QPixmap, Sizes.size()> m_pictures;
};

} // namespace

QIcon programIcon()
{
    return QIcon(new ProgramIconEngine);
}
