#include "print/printprogressdialog.h"

#include "platform/screen.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>

namespace {

// The bar: the inner area runs from 0 to 100 across, filled up to the value.
class ProgressBox final : public QWidget {
public:
    explicit ProgressBox(const int& value, QWidget* parent) : QWidget(parent), m_value(value) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QRect inner = rect().adjusted(1, 1, -1, -1);
        painter.fillRect(rect(), palette().base());
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
        const int filled = inner.width() * m_value / 100;
        painter.fillRect(QRect(inner.left(), inner.top(), filled, inner.height()),
                         palette().highlight());
    }

private:
    const int& m_value;
};

QRect twipsRect(double left, double top, double width, double height)
{
    const double tx = Platform::twipsPerPixelX();
    const double ty = Platform::twipsPerPixelY();
    return QRect(qRound(left / tx), qRound(top / ty), qRound(width / tx), qRound(height / ty));
}

} // namespace

PrintProgressDialog::PrintProgressDialog(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("frmPrintProgress"));
    setWindowTitle(tr("Bitte warten..."));
    setModal(false);

    m_status = new QLabel(tr("Notizen werden zum Drucker gesendet"), this);
    m_status->setObjectName(QStringLiteral("lblStatus"));
    QRect statusRect = twipsRect(847, 240, 2760, 195);
    // Wide enough for the text in the font this desktop uses.
    statusRect.setWidth(qMax(statusRect.width(), m_status->sizeHint().width()));
    statusRect.setHeight(qMax(statusRect.height(), m_status->sizeHint().height()));

    m_progress = new ProgressBox(m_value, this);
    m_progress->setObjectName(QStringLiteral("picProgress"));
    m_progress->setGeometry(twipsRect(120, 600, 4215, 375));

    m_cancel = new QPushButton(tr("Ab&brechen"), this);
    m_cancel->setObjectName(QStringLiteral("cmdAbbrechen"));
    m_cancel->setGeometry(twipsRect(1260, 1200, 1935, 375));
    m_cancel->setDefault(true);
    connect(m_cancel, &QPushButton::clicked, this, &PrintProgressDialog::reject);

    const QRect client = twipsRect(0, 0, 4455, 1680);
    const int windowWidth = qMax(client.width(), statusRect.width() + 16);
    setFixedSize(windowWidth, client.height());
    // Where the desktop's font makes the text wider than designed, it stays centred.
    statusRect.moveLeft((windowWidth - statusRect.width()) / 2);
    m_status->setGeometry(statusRect);

    // In the middle of the screen.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move(area.left() + (area.width() - width()) / 2,
             area.top() + (area.height() - height()) / 2);
    }
}

void PrintProgressDialog::setValue(int value)
{
    if (value > 100) {
        value = 100;
    }
    if (value < 0) {
        value = 0;
    }
    m_value = value;
    m_progress->repaint();
    emit valueChanged(m_value);
    QCoreApplication::processEvents();
}

void PrintProgressDialog::reject()
{
    m_cancelRequested = true;
}

void PrintProgressDialog::closeEvent(QCloseEvent* event)
{
    // No close from the title bar; the printing closes the window when it ends.
    event->ignore();
}
