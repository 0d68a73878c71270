#include "print/printprogressdialog.h"

#include <QBoxLayout>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>

namespace {

// The bar: the inner area runs from 0 to 100 across, filled up to the value.
class ProgressBox final : public QWidget {
public:
    explicit ProgressBox(const int& value, QWidget* parent) : QWidget(parent), m_value(value)
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    // As high as a line of text with a little room, wide enough to see the steps of a few notes.
    QSize sizeHint() const override
    {
        const QFontMetrics metrics = fontMetrics();
        return QSize(metrics.averageCharWidth() * 40, metrics.height() + 8);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QRect inner = rect().adjusted(1, 1, -1, -1);
        painter.fillRect(rect(), palette().base());
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
        // Whole-number division rounds down: 50 percent of 279 pixels fills 139, and 100 fills the
        // full width.
        const int filled = inner.width() * m_value / 100;
        painter.fillRect(QRect(inner.left(), inner.top(), filled, inner.height()),
                         palette().highlight());
    }

private:
    const int& m_value;
};

} // namespace

// A tool window without a close box, above the notes that stay in the foreground, so that the
// one who prints sees it and its cancel button.
PrintProgressDialog::PrintProgressDialog(QWidget* parent)
    : QDialog(parent,
              Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("frmPrintProgress"));
    setWindowTitle(tr("Bitte warten..."));
    setModal(false);

    // From the top, each centred: the status text, the bar across the window, the cancel button.
    auto* root = new QVBoxLayout(this);
    m_status = new QLabel(tr("Notizen werden zum Drucker gesendet"), this);
    m_status->setObjectName(QStringLiteral("lblStatus"));
    m_status->setAlignment(Qt::AlignCenter);
    root->addWidget(m_status);

    m_progress = new ProgressBox(m_value, this);
    m_progress->setObjectName(QStringLiteral("picProgress"));
    root->addWidget(m_progress);

    m_cancel = new QPushButton(tr("Ab&brechen"), this);
    m_cancel->setObjectName(QStringLiteral("cmdAbbrechen"));
    m_cancel->setDefault(true);
    // Wider than its text, as the one button of the window.
    m_cancel->setMinimumWidth(m_cancel->sizeHint().width() * 3 / 2);
    root->addWidget(m_cancel, 0, Qt::AlignHCenter);
    connect(m_cancel, &QPushButton::clicked, this, &PrintProgressDialog::reject);

    // In the middle of the screen.
    adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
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
    m_progress->update();
    emit valueChanged(m_value);
}

void PrintProgressDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A window manager puts a new window that does not get the focus below the focused one,
    // which may be a note in the foreground: the window asks for the focus (Escape cancels too).
    raise();
    activateWindow();
}

void PrintProgressDialog::reject()
{
    // Without a call to QDialog::reject the window stays up until the printing code takes it down.
    m_cancelRequested = true;
}

void PrintProgressDialog::closeEvent(QCloseEvent* event)
{
    // No close from the title bar; the printing closes the window when it ends.
    event->ignore();
}
