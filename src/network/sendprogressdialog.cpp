#include "network/sendprogressdialog.h"

#include "network/recipients.h"
#include "platform/windowgeometry.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPolygonF>
#include <QProgressBar>
#include <QPushButton>

namespace {

// A small arrow pointing right, at the label of the current step.
QPixmap arrowPixmap(const QSize& size)
{
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 128));
    const double w = size.width();
    const double h = size.height();
    painter.drawPolygon(QPolygonF({QPointF(0, h * 0.35), QPointF(w * 0.55, h * 0.35),
                                   QPointF(w * 0.55, 0), QPointF(w, h / 2), QPointF(w * 0.55, h),
                                   QPointF(w * 0.55, h * 0.65), QPointF(0, h * 0.65)}));
    return pixmap;
}

} // namespace

SendProgressDialog::SendProgressDialog(QWidget* parent)
    : QWidget(parent,
              Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setWindowTitle(tr("Bitte warten..."));
    setFixedSize(twipsToPixels(3465, 2415));

    auto label = [this](const char* name, const QString& text, double left, double top) {
        auto* l = new QLabel(text, this);
        l->setObjectName(QLatin1String(name));
        const QRect r = twipsToPixels(left, top, 3000 - left, 240);
        l->setGeometry(r);
        return l;
    };
    label("Label1", tr("Verbindung wird aufgebaut..."), 360, 120);
    m_protocol = label("lblProtocol", QString(), 600, 360);
    label("Label3", tr("Notizen werden versendet:"), 360, 600)->resize(twipsToPixels(2000, 240));
    m_progress = label("lblProgress", SendProgress::progressText(0, 0), 2400, 600);
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("prgNotes"));
    m_bar->setGeometry(twipsToPixels(600, 840, 2295, 135));
    m_bar->setTextVisible(false);
    m_bar->setRange(0, 1); // with no notes yet: an empty bar, not a busy indicator
    m_bar->setValue(0);
    label("Label5", tr("Verbindung wird abgebaut..."), 360, 1080);
    m_cancel = new QPushButton(tr("Ab&brechen"), this);
    m_cancel->setObjectName(QStringLiteral("cmdCancel"));
    m_cancel->setGeometry(twipsToPixels(360, 1560, 2655, 375));
    m_arrow = new QLabel(this);
    m_arrow->setObjectName(QStringLiteral("imgArrow"));
    const QSize arrowSize = twipsToPixels(225, 180);
    m_arrow->setPixmap(arrowPixmap(arrowSize));
    m_arrow->setGeometry(QRect(twipsToPixels(90, 150, 225, 180).topLeft(), arrowSize));
    m_arrow->hide();

    connect(m_cancel, &QPushButton::clicked, this, &SendProgressDialog::cancel);
}

SendProgressDialog::~SendProgressDialog() = default;

void SendProgressDialog::setTransfer(RecipientTransfer* transfer)
{
    if (m_transfer) {
        m_transfer->disconnect(this);
    }
    m_transfer = transfer;
    if (transfer) {
        connect(transfer, &RecipientTransfer::stepChanged, this, [this](int step) {
            setStep(step);
            updateStatus();
        });
        connect(transfer, &RecipientTransfer::progress, this, &SendProgressDialog::updateStatus);
    }
    updateStatus();
}

void SendProgressDialog::setStep(int step)
{
    if (!SendProgress::isStep(step)) {
        return;
    }
    m_step = step;
    if (const std::optional<int> top = SendProgress::arrowTop(step)) {
        m_arrow->move(m_arrow->x(), twipsToPixels(0, *top, 1, 1).top());
        m_arrow->show();
    } else {
        m_arrow->hide();
    }
}

void SendProgressDialog::updateStatus()
{
    if (!m_transfer) {
        return;
    }
    const int total = m_transfer->notesToSend();
    const int sent = qBound(0, m_transfer->notesSent(), qMax(total, 0));
    m_protocol->setText(SendProgress::connectionText(m_transfer->remoteAddress(),
                                                     m_transfer->remoteProgramVersion()));
    m_bar->setMinimum(0);
    m_bar->setMaximum(qMax(total, 1));
    m_bar->setValue(sent);
    m_progress->setText(SendProgress::progressText(sent, total));
}

void SendProgressDialog::cancel()
{
    m_aborted = true;
    if (m_transfer) {
        m_transfer->abort();
    }
    Q_EMIT cancelled();
}

void SendProgressDialog::closeByProgram()
{
    m_closingByProgram = true;
    close();
    m_closingByProgram = false;
}

void SendProgressDialog::closeEvent(QCloseEvent* event)
{
    if (!m_closingByProgram) {
        cancel();
    }
    event->accept();
}
