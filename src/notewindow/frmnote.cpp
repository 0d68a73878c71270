/*
 * Shows one note as a frameless window and keeps its place and size in twips, from which the
 * pixels are derived. The geometry setters end in applyGeometry, which moves the window and then
 * has layoutControls place the child controls; a size that NoteLayout wants changed sends control
 * through applyGeometry once more. In the other direction, moveEvent and resizeEvent turn changes
 * made from outside back into twips, and m_applyingGeometry tells the two directions apart. Text,
 * font and alignment have no copy of their own: toData reads them from the labels and fromData
 * puts them there. The free functions at the end stack all notes, the normal ones first.
 */
#include "notewindow/frmnote.h"

#include "notewindow/noteinteraction.h"

#include "notes/basnotes.h"
#include "notes/basstore.h"
#include "platform/rounding.h"
#include "platform/screen.h"
#include "tray/notification.h"

#include <QCloseEvent>
#include <QLabel>
#include <QMoveEvent>
#include <QPixmap>
#include <QPushButton>
#include <QRegion>
#include <QResizeEvent>
#include <QToolButton>

namespace {

// The red part sits in the lowest byte, the reverse of the usual RGB notation: 0x94FEFE gives red
// 254, green 254, blue 148. Bits above the lowest 24 are dropped.
QColor toQColor(qint32 value)
{
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

// The glyph on the foreground toggle: the ballot box with X that the symbol font shows for its
// character 0xFD, taken from Unicode so it needs no symbol font.
constexpr char16_t ForegroundGlyph = u'\u2612';

} // namespace

// Builds the controls first, since applyGeometry at the end reaches layoutControls, which uses the
// labels and buttons without checking for null. The yellow painted here is only a look: m_color
// stays 0 until SetColor is called.
frmNote::frmNote(QWidget* parent) : QWidget(parent, Qt::FramelessWindowHint | Qt::Tool)
{
    // Closing only hides the window; the object lives on until it is deleted, so pointers to it in
    // the collection stay valid.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setObjectName(QStringLiteral("frmNote"));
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

    picEcke = new QLabel(this);
    picEcke->setObjectName(QStringLiteral("picEcke"));
    picEcke->setCursor(Qt::SizeFDiagCursor);
    picEcke->setScaledContents(false);

    cmdMinimize = new QPushButton(QStringLiteral("v"), this);
    cmdMinimize->setObjectName(QStringLiteral("cmdMinimize"));
    QFont minimizeFont(QStringLiteral("Arial"));
    minimizeFont.setPointSize(9);
    cmdMinimize->setFont(minimizeFont);
    cmdMinimize->setToolTip(QStringLiteral("Minimieren"));
    cmdMinimize->setFocusPolicy(Qt::NoFocus);
    cmdMinimize->setAutoDefault(false);

    chkForeground = new QToolButton(this);
    chkForeground->setObjectName(QStringLiteral("chkForeground"));
    chkForeground->setCheckable(true);
    chkForeground->setText(QString(QChar(ForegroundGlyph)));
    QFont glyphFont;
    glyphFont.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("Arial")});
    glyphFont.setPointSizeF(9.75);
    chkForeground->setFont(glyphFont);
    chkForeground->setToolTip(QStringLiteral("Im Vordergrund ein/aus"));
    chkForeground->setFocusPolicy(Qt::NoFocus);
    chkForeground->setToolButtonStyle(Qt::ToolButtonTextOnly);

    notNotizIcon = new Notification(this);
    notNotizIcon->setObjectName(QStringLiteral("notNotizIcon"));

    // The two buttons act on the note itself; the rest of the mouse handling sits on top.
    connect(cmdMinimize, &QPushButton::clicked, this, [this] { SetMinimized(true); });
    // Uses clicked and not toggled: setChecked emits toggled but not clicked, so the setChecked
    // calls in SetForeground and ApplyStacking do not come back here and save again. The argument
    // is the state after the click.
    connect(chkForeground, &QToolButton::clicked, this,
            [this](bool pressed) { SetForeground(pressed); });

    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, toQColor(0x94FEFE));
    pal.setColor(QPalette::WindowText, Qt::black);
    setPalette(pal);
    m_cornerImage = NoteLayout::cornerImageNumber(NoteColor::Yellow, 0x94FEFE);
    picEcke->setPixmap(QPixmap(NoteLayout::cornerImagePath(m_cornerImage)));
    applyGeometry();
    // Moving, resizing, the pointer shapes, double-click and the note's menu.
    new NoteInteraction(this);
}

// The body runs before QWidget deletes the children, so notNotizIcon still exists here.
frmNote::~frmNote()
{
    // The mouse handling goes first: it must see no event of a half-destroyed window.
    delete findChild<NoteInteraction*>(QString(), Qt::FindDirectChildrenOnly);
    // An unloaded note leaves no icon behind in the notification area.
    notNotizIcon->HideIcon();
}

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
    // The leading colons are needed: without them the name would find this member, which takes no
    // argument, instead of the free function.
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

// Keeps the colour as given and uses DisplayColor only for painting, so toData hands back the very
// value that was loaded, even one outside the palette.
void frmNote::SetColor(qint32 NewColor)
{
    m_color = NewColor;
    const qint32 display = DisplayColor(NewColor);
    const QColor background = toQColor(display);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, background);
    // A colour outside the palette (only from damaged data) is painted as DisplayColor gives it,
    // black on most screens; the text then turns white so that it can still be read.
    const bool readableBlack = NoteColor::indexOf(NewColor) >= 0 || background.lightness() >= 128;
    // Black text is kept for every palette colour, whatever its lightness. A colour with index -1
    // painted black has lightness 0, below 128, and gets white text.
    pal.setColor(QPalette::WindowText, readableBlack ? QColor(Qt::black) : QColor(Qt::white));
    setPalette(pal);
    m_cornerImage = NoteLayout::cornerImageNumber(NewColor, display);
    picEcke->setPixmap(QPixmap(NoteLayout::cornerImagePath(m_cornerImage)));
}

qint32 frmNote::FontNoteSize() const
{
    return roundHalfEven32(lblMessage->font().pointSizeF());
}

// Qt refuses point sizes of 0 or less, so a stored 0 becomes 1, and FontNoteSize then reports 1.
// The other attributes survive because a copy of the label's present font is changed, as in the
// setters below.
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

// The label's alignment also carries the vertical flag, so single bits are tested instead of
// comparing the whole value.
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

// An unknown number falls back to left, and since only the label remembers the alignment, it is
// also read back and saved as left.
void frmNote::SetFontNoteAlignment(qint32 NewAlignment)
{
    Qt::Alignment h = Qt::AlignLeft;
    if (NewAlignment == NoteAlignment::Right) {
        h = Qt::AlignRight;
    } else if (NewAlignment == NoteAlignment::Centre) {
        h = Qt::AlignHCenter;
    }
    // setAlignment replaces the horizontal and the vertical part together, so the top alignment
    // has to be given again.
    lblMessage->setAlignment(h | Qt::AlignTop);
}

// The toggle button keeps its old look until ApplyStacking sets it from the flag.
void frmNote::SetHiddenForeground(bool NewHiddenForeground)
{
    m_foreground = NewHiddenForeground;
}

void frmNote::SetForeground(bool NewForeground)
{
    chkForeground->setChecked(NewForeground);
    // The flag must be set before SaveNotes, or the old value would be saved, and before the
    // stacking, which sorts the notes by it.
    m_foreground = NewForeground;
    SaveNotes();
    // Saving may have shown a message box, and the note may be gone since: from here on only
    // the collection is used.
    ApplyForegroundOrder();
}

void frmNote::SetMinimized(bool NewMinimized)
{
    // The state is a flag of its own and cannot be read from the window's visibility, because
    // ApplyStacking also shows the windows of minimized notes.
    m_minimized = NewMinimized;
    if (NewMinimized) {
        m_trayIcon = NoteLayout::trayIconNumber(m_color);
        // Image and tooltip are set anew at each minimize, before the icon appears, since text and
        // colour may have changed since the last one.
        notNotizIcon->SetIconFile(QIcon(NoteLayout::trayIconPath(m_trayIcon)));
        notNotizIcon->SetIconToolTip(NoteLayout::minimizedToolTip(TextCleaned()));
        hide();
        notNotizIcon->ShowIcon();
    } else {
        show();
        notNotizIcon->HideIcon();
        // MinimizedByAll can give null. Otherwise the note is taken out by its tag, so the tag
        // must still be the one it was entered under.
        if (NoteCollection* hidden = MinimizedByAll()) {
            hidden->Remove(tag());
        }
    }
}

void frmNote::AutoSize()
{
    // Stays set until both size changes below are done: each of them runs layoutControls, which
    // passes the flag on to NoteLayout so that the fitted label is not placed over again.
    m_messageSizing = true;
    // The label takes the height of its wrapped text at its present width.
    const int widthPx = lblMessage->width();
    // heightForWidth gives -1 when the label has no height that depends on its width; the size
    // hint then stands in.
    int heightPx = lblMessage->heightForWidth(widthPx);
    if (heightPx < 0) {
        heightPx = lblMessage->sizeHint().height();
    }
    lblMessage->resize(widthPx, heightPx);
    // The layout works in twips: with 15 twips to a pixel, a text 40 pixels high counts as 600.
    // The width in m_message is still the one from the last layout.
    m_message.height = heightPx * Platform::twipsPerPixelY();
    const NoteLayout::AutoSizeResult size = NoteLayout::autoSize(
        m_message.width, m_message.height, lblZeit->height() * Platform::twipsPerPixelY());
    SetWidth(size.width);
    SetHeight(size.height);
    m_messageSizing = false;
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

// Sets all four values before the one applyGeometry, so the window is never laid out, or snapped
// to a minimum, with a mixture of old and new sizes.
void frmNote::Move(double left, double top, double width, double height)
{
    m_left = left;
    m_top = top;
    m_width = width;
    m_height = height;
    applyGeometry();
}

// The twips stay exact and only the result is rounded. With 15 twips to a pixel, 1007 twips come
// out as pixel 67, though 67 pixels are only 1005 twips.
QPoint frmNote::pixelPos() const
{
    return {roundHalfEven(m_left / Platform::twipsPerPixelX()),
            roundHalfEven(m_top / Platform::twipsPerPixelY())};
}

// At least one pixel each way, so a width or height of 0 or less still gives a valid window size.
QSize frmNote::pixelSize() const
{
    return {qMax(1, roundHalfEven(m_width / Platform::twipsPerPixelX())),
            qMax(1, roundHalfEven(m_height / Platform::twipsPerPixelY()))};
}

void frmNote::applyGeometry()
{
    // Marks the move and resize events that setGeometry sends while it runs as the window's own.
    // Events that arrive later are recognised by comparing them with pixelPos and pixelSize.
    m_applyingGeometry = true;
    setGeometry(QRect(pixelPos(), pixelSize()));
    // Cleared before the layout, because layoutControls may call this method again for a snapped
    // size.
    m_applyingGeometry = false;
    layoutControls();
}

void frmNote::layoutControls()
{
    const double tx = Platform::twipsPerPixelX();
    const double ty = Platform::twipsPerPixelY();
    NoteLayout::Input in;
    in.width = m_width;
    in.height = m_height;
    in.tx = tx;
    in.ty = ty;
    in.cornerWidth = NoteLayout::CornerPixels * tx;
    in.cornerHeight = NoteLayout::CornerPixels * ty;
    in.messageSizing = m_messageSizing;
    const NoteLayout::Result r = NoteLayout::compute(in);
    // A snapped size replaces the stored one and the layout starts over through applyGeometry. The
    // return matters: the nested call has already placed everything, and this pass still holds
    // results for the old size. The recursion ends once NoteLayout reports no snap, so it must
    // accept the sizes it hands out.
    switch (r.snap) {
    case NoteLayout::Result::Snap::Width:
        m_width = r.snappedSize;
        applyGeometry(); // the size change lays the window out again
        return;
    case NoteLayout::Result::Snap::Height:
        m_height = r.snappedSize;
        applyGeometry();
        return;
    case NoteLayout::Result::Snap::None:
        break;
    }
    if (r.placeMessage) {
        // Kept in twips because AutoSize starts from this width. When the message is not placed,
        // the values AutoSize wrote stay.
        m_message = r.message;
        lblMessage->setGeometry(NoteLayout::toPixels(r.message, tx, ty));
    }
    picEcke->setGeometry(NoteLayout::toPixels(r.corner, tx, ty));
    lblZeit->setGeometry(NoteLayout::toPixels(r.zeit, tx, ty));
    chkForeground->setGeometry(NoteLayout::toPixels(r.foreground, tx, ty));
    cmdMinimize->setGeometry(NoteLayout::toPixels(r.minimize, tx, ty));
    if (r.applyShape) {
        ApplyWindowShape();
    }
}

void frmNote::ApplyWindowShape()
{
    const QPolygon shape = NoteLayout::shapePolygon(m_width, m_height, Platform::twipsPerPixelX(),
                                                    Platform::twipsPerPixelY());
    // The mask cuts off both painting and mouse input outside the polygon, so it has to follow
    // every change of size.
    setMask(QRegion(shape, Qt::OddEvenFill));
}

void frmNote::ApplyStacking(bool topmost)
{
    // Changing the flag makes Qt set up the window anew, so it is skipped when the note is already
    // in the right layer.
    if (windowFlags().testFlag(Qt::WindowStaysOnTopHint) != topmost) {
        // Changing the flag of a shown window hides it; it is shown again below, in place.
        setWindowFlag(Qt::WindowStaysOnTopHint, topmost);
        applyGeometry();
    }
    chkForeground->setChecked(topmost);
    show();
    // Raising is what makes the order of calls count: the note treated last ends up on top within
    // its layer.
    raise();
}

void frmNote::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    // A move the window did not ask for (the user, the window manager) becomes the new position;
    // the twips of our own moves stay exact.
    if (!m_applyingGeometry && event->pos() != pixelPos()) {
        // Only a real difference in pixels reaches this point. A report of pixel 67 for 1007 twips
        // changes nothing, while pixel 100 is stored as 1500 twips at 15 to the pixel.
        m_left = event->pos().x() * Platform::twipsPerPixelX();
        m_top = event->pos().y() * Platform::twipsPerPixelY();
        if (m_saveWhenPlaced) {
            // Cleared before saving: a message box opened by SaveNotes lets further move events
            // in, and these must not start a second save.
            m_saveWhenPlaced = false;
            SaveNotes();
        }
    }
}

void frmNote::closeEvent(QCloseEvent* event)
{
    // Spontaneous events come from the window system. A close() called by the program is not
    // spontaneous and goes through to QWidget.
    if (event->spontaneous()) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void frmNote::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A size change the window did not ask for (the user, the window manager) becomes the new
    // size and is laid out; the minimum size snaps back from here too.
    if (!m_applyingGeometry && event->size() != pixelSize()) {
        m_width = event->size().width() * Platform::twipsPerPixelX();
        m_height = event->size().height() * Platform::twipsPerPixelY();
        // The window already has this size, so only the controls are laid out; applyGeometry runs
        // only if the size snaps.
        layoutControls();
    }
}

// The minimized state and the tag are not copied, so they do not survive a round trip through
// toData and fromData.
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

// Uses SetHiddenForeground because SetForeground would save and restack all notes for each one
// loaded. Move comes last and lays out the window once with the final geometry.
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

// With notes 1 to 4, of which 2 and 4 are in the foreground, the plan is 1, 3, 2, 4. Nothing is
// shown or raised here, so the order can be examined on its own.
QList<StackingStep> PlanForegroundOrder(const QList<frmNote*>& notes)
{
    QList<StackingStep> plan;
    plan.reserve(notes.size());
    for (frmNote* note : notes) {
        if (!note->Foreground()) {
            plan.append({note, false});
        }
    }
    for (frmNote* note : notes) {
        if (note->Foreground()) {
            plan.append({note, true});
        }
    }
    return plan;
}

void ApplyForegroundOrder()
{
    // The plan is a separate list of plain pointers made before the first step, so no note may be
    // deleted while the loop runs.
    for (const StackingStep& step : PlanForegroundOrder(GetNotes().Items())) {
        step.note->ApplyStacking(step.topmost);
    }
}
