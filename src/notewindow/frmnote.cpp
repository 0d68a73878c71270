#include "notewindow/frmnote.h"

#include "platform/rounding.h"
#include "platform/screen.h"

#include <QLabel>
#include <QMoveEvent>
#include <QResizeEvent>

namespace {

QColor toQColor(qint32 value)
{
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

} // namespace

frmNote::frmNote(QWidget* parent) : QWidget(parent, Qt::FramelessWindowHint | Qt::Tool)
{
    setAttribute(Qt::WA_DeleteOnClose, false);
    QFont windowFont(QStringLiteral("Arial"));
    windowFont.setPointSizeF(8.25);
    setFont(windowFont);

    lblMessage = new QLabel(this);
    lblMessage->setObjectName(QStringLiteral("lblMessage"));
    QFont textFont(QStringLiteral("Arial"));
    textFont.setPointSize(DefaultFontSize);
    lblMessage->setFont(textFont);
    lblMessage->setWordWrap(true);
    lblMessage->setTextFormat(Qt::PlainText); // ampersands and markup stay literal
    lblMessage->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblMessage->setAttribute(Qt::WA_TranslucentBackground);

    lblZeit = new QLabel(QStringLiteral("Zeit"), this);
    lblZeit->setObjectName(QStringLiteral("lblZeit"));
    lblZeit->setWordWrap(true);
    lblZeit->setTextFormat(Qt::PlainText);
    lblZeit->setAttribute(Qt::WA_TranslucentBackground);

    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, toQColor(0x94FEFE));
    pal.setColor(QPalette::WindowText, Qt::black);
    setPalette(pal);
    applyGeometry();
}

frmNote::~frmNote() = default;

QString frmNote::Text() const
{
    return lblMessage->text();
}

void frmNote::SetText(const QString& NewText)
{
    lblMessage->setText(NewText);
}

QString frmNote::TextCleaned() const
{
    return ::TextCleaned(Text());
}

QString frmNote::CreationTime() const
{
    return lblZeit->text();
}

void frmNote::SetCreationTime(const QString& NewCreationTime)
{
    lblZeit->setText(NewCreationTime);
}

void frmNote::SetColor(qint32 NewColor)
{
    m_color = NewColor;
    QPalette pal = palette();
    pal.setColor(QPalette::Window, toQColor(DisplayColor(NewColor)));
    setPalette(pal);
}

qint32 frmNote::FontNoteSize() const
{
    return roundHalfEven32(lblMessage->font().pointSizeF());
}

void frmNote::SetFontNoteSize(qint32 NewSize)
{
    QFont f = lblMessage->font();
    f.setPointSize(qMax(1, NewSize));
    lblMessage->setFont(f);
}

bool frmNote::FontNoteBold() const
{
    return lblMessage->font().bold();
}

void frmNote::SetFontNoteBold(bool NewBold)
{
    QFont f = lblMessage->font();
    f.setBold(NewBold);
    lblMessage->setFont(f);
}

bool frmNote::FontNoteItalic() const
{
    return lblMessage->font().italic();
}

void frmNote::SetFontNoteItalic(bool NewItalic)
{
    QFont f = lblMessage->font();
    f.setItalic(NewItalic);
    lblMessage->setFont(f);
}

bool frmNote::FontNoteUnderlined() const
{
    return lblMessage->font().underline();
}

void frmNote::SetFontNoteUnderlined(bool NewUnderlined)
{
    QFont f = lblMessage->font();
    f.setUnderline(NewUnderlined);
    lblMessage->setFont(f);
}

qint32 frmNote::FontNoteAlignment() const
{
    const Qt::Alignment a = lblMessage->alignment();
    if (a & Qt::AlignRight) {
        return NoteAlignment::Right;
    }
    if (a & Qt::AlignHCenter) {
        return NoteAlignment::Centre;
    }
    return NoteAlignment::Left;
}

void frmNote::SetFontNoteAlignment(qint32 NewAlignment)
{
    Qt::Alignment h = Qt::AlignLeft;
    if (NewAlignment == NoteAlignment::Right) {
        h = Qt::AlignRight;
    } else if (NewAlignment == NoteAlignment::Centre) {
        h = Qt::AlignHCenter;
    }
    lblMessage->setAlignment(h | Qt::AlignTop);
}

void frmNote::SetHiddenForeground(bool NewHiddenForeground)
{
    m_foreground = NewHiddenForeground;
}

void frmNote::SetLeft(double twips)
{
    m_left = twips;
    applyGeometry();
}

void frmNote::SetTop(double twips)
{
    m_top = twips;
    applyGeometry();
}

void frmNote::SetWidth(double twips)
{
    m_width = twips;
    applyGeometry();
}

void frmNote::SetHeight(double twips)
{
    m_height = twips;
    applyGeometry();
}

void frmNote::Move(double left, double top, double width, double height)
{
    m_left = left;
    m_top = top;
    m_width = width;
    m_height = height;
    applyGeometry();
}

QPoint frmNote::pixelPos() const
{
    return {roundHalfEven(m_left / Platform::twipsPerPixelX()),
            roundHalfEven(m_top / Platform::twipsPerPixelY())};
}

QSize frmNote::pixelSize() const
{
    return {qMax(1, roundHalfEven(m_width / Platform::twipsPerPixelX())),
            qMax(1, roundHalfEven(m_height / Platform::twipsPerPixelY()))};
}

void frmNote::applyGeometry()
{
    m_applyingGeometry = true;
    setGeometry(QRect(pixelPos(), pixelSize()));
    m_applyingGeometry = false;
}

void frmNote::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    // A move the window did not ask for (the user, the window manager) becomes the new position;
    // the twips of our own moves stay exact.
    if (!m_applyingGeometry && event->pos() != pixelPos()) {
        m_left = event->pos().x() * Platform::twipsPerPixelX();
        m_top = event->pos().y() * Platform::twipsPerPixelY();
    }
}

void frmNote::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (!m_applyingGeometry && event->size() != pixelSize()) {
        m_width = event->size().width() * Platform::twipsPerPixelX();
        m_height = event->size().height() * Platform::twipsPerPixelY();
    }
}

NoteData frmNote::toData() const
{
    NoteData d;
    d.text = Text();
    d.creationTime = CreationTime();
    d.color = Color();
    d.fontSize = FontNoteSize();
    d.bold = FontNoteBold();
    d.italic = FontNoteItalic();
    d.underlined = FontNoteUnderlined();
    d.alignment = FontNoteAlignment();
    d.foreground = Foreground();
    d.left = Left();
    d.top = Top();
    d.width = Width();
    d.height = Height();
    return d;
}

void frmNote::fromData(const NoteData& data)
{
    SetText(data.text);
    SetCreationTime(data.creationTime);
    SetColor(data.color);
    SetFontNoteSize(data.fontSize);
    SetFontNoteBold(data.bold);
    SetFontNoteItalic(data.italic);
    SetFontNoteUnderlined(data.underlined);
    SetFontNoteAlignment(data.alignment);
    SetHiddenForeground(data.foreground);
    Move(data.left, data.top, data.width, data.height);
}
