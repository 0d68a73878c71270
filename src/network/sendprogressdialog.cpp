#include "network/sendprogressdialog.h"

#include "network/recipients.h"
#include "platform/dialogprotocol.h"
#include "platform/windowgeometry.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPolygonF>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

namespace {

// The grid: the arrow's column, the indent of the details, the texts, "n von m".
enum Column { ArrowColumn = 0, IndentColumn = 1, TextColumn = 2, CountColumn = 3 };
// The rows of the three step labels; the details, the bar and the button between and below.
enum Row {
    ConnectRow = 0,
    DetailsRow = 1,
    SendRow = 2,
    BarRow = 3,
    CloseRow = 4,
    GapRow = 5,
    ButtonRow = 6
};

// A small arrow pointing right, at the label of the current step, as high as about a line of
// the window's text.
QPixmap arrowPixmap(const QSize& size, qreal ratio)
{
    QPixmap pixmap(size * ratio);
    pixmap.setDevicePixelRatio(ratio);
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

int stepRow(int step)
{
    switch (step) {
    case 2:
        return SendRow;
    case 3:
        return CloseRow;
    default:
        return ConnectRow;
    }
}

} // namespace

SendProgressDialog::SendProgressDialog(QWidget* parent)
    : QWidget(parent, ProtocolDialog::FixedDialogFlags)
{
    setWindowTitle(tr("Bitte warten..."));
    const int line = fontMetrics().height();

    auto label = [this](const char* name, const QString& text) {
        auto* l = new QLabel(text, this);
        l->setObjectName(QLatin1String(name));
        return l;
    };
    QLabel* connecting = label("Label1", tr("Verbindung wird aufgebaut..."));
    m_protocol = label("lblProtocol", QString());
    QLabel* sending = label("Label3", tr("Notizen werden versendet:"));
    m_progress = label("lblProgress", SendProgress::progressText(0, 0));
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("prgNotes"));
    m_bar->setTextVisible(false);
    m_bar->setRange(0, 1); // with no notes yet: an empty bar, not a busy indicator
    m_bar->setValue(0);
    m_bar->setMaximumHeight(line * 3 / 4); // a slim bar under the line it counts for
    QLabel* closing = label("Label5", tr("Verbindung wird abgebaut..."));
    m_cancel = new QPushButton(tr("Ab&brechen"), this);
    m_cancel->setObjectName(QStringLiteral("cmdCancel"));
    m_arrow = new QLabel(this);
    m_arrow->setObjectName(QStringLiteral("imgArrow"));
    const QSize arrowSize(line, line * 4 / 5);
    m_arrow->setPixmap(arrowPixmap(arrowSize, devicePixelRatioF()));
    // The picture's own size; its column keeps that room while the arrow is hidden, so the
    // texts do not move.
    QSizePolicy arrowPolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    arrowPolicy.setRetainSizeWhenHidden(true);
    m_arrow->setSizePolicy(arrowPolicy);

    m_grid = new QGridLayout(this);
    m_grid->setColumnMinimumWidth(IndentColumn, line);
    m_grid->setColumnStretch(TextColumn, 1);
    m_grid->addWidget(connecting, ConnectRow, IndentColumn, 1, 3);
    m_grid->addWidget(m_protocol, DetailsRow, TextColumn, 1, 2);
    // The details are empty until the connection is under way: their line is kept all along.
    m_grid->setRowMinimumHeight(DetailsRow, line);
    m_grid->addWidget(sending, SendRow, IndentColumn, 1, 2);
    m_grid->addWidget(m_progress, SendRow, CountColumn);
    m_grid->addWidget(m_bar, BarRow, TextColumn, 1, 2);
    m_grid->addWidget(closing, CloseRow, IndentColumn, 1, 3);
    m_grid->setRowMinimumHeight(GapRow, line / 2);
    m_grid->setRowStretch(GapRow, 1); // a taller window keeps the button at the bottom
    m_grid->addWidget(m_cancel, ButtonRow, IndentColumn, 1, 3);
    m_grid->addWidget(m_arrow, ConnectRow, ArrowColumn, Qt::AlignCenter);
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
    if (step == 0) {
        m_arrow->hide();
        return;
    }
    m_grid->removeWidget(m_arrow);
    m_grid->addWidget(m_arrow, stepRow(step), ArrowColumn, Qt::AlignCenter);
    m_arrow->show();
}

void SendProgressDialog::placeOver(const QRect& area)
{
    QScreen* screen = area.isValid() ? QGuiApplication::screenAt(area.center()) : nullptr;
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    adjustSize();
    if (!screen) {
        return;
    }
    // The frame counts where the platform knows it before the window is shown; elsewhere the
    // window manager adds its frame around the client area placed here.
    create();
    const QSize outer = frameGeometry().size();
    const QRect free = screen->availableGeometry();
    QPoint topLeft = centredTopLeft(area.isValid() ? area : free, outer);
    topLeft.setX(
        qBound(free.left(), topLeft.x(), qMax(free.left(), free.right() + 1 - outer.width())));
    topLeft.setY(
        qBound(free.top(), topLeft.y(), qMax(free.top(), free.bottom() + 1 - outer.height())));
    move(topLeft);
}

void SendProgressDialog::updateStatus()
{
    if (!m_transfer) {
        return;
    }
    const int total = m_transfer->notesToSend();
    // Keeps the count within the bar: 7 sent of 5 shows as 5, and a negative total gives the
    // limits 0 and 0.
    const int sent = qBound(0, m_transfer->notesSent(), qMax(total, 0));
    m_protocol->setText(SendProgress::connectionText(m_transfer->remoteAddress(),
                                                     m_transfer->remoteProgramVersion()));
    // The range comes before the value, because the bar ignores a value outside its current range:
    // 3 of 5 would be lost while the maximum is still 1.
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
    // close() delivers the close event before it returns, so the flag need only cover this call;
    // afterwards a close by the user counts as a cancel again.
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
