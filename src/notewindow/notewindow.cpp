#include "notewindow/notewindow.h"

#include "notewindow/noteinteraction.h"

#include "platform/desktopwindow.h"
#include "platform/resourcepicture.h"
#include "platform/rounding.h"
#include "platform/screen.h"
#include "platform/screenposition.h"
#include "platform/windowplaces.h"
#include "tray/trayicon.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QMoveEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRegion>
#include <QResizeEvent>
#include <QScreen>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionToolButton>
#include <QTimer>
#include <QTimerEvent>
#include <QToolButton>
#include <QWindow>

namespace {

// The glyph on the foreground toggle: the ballot box with X that the symbol font shows for its
// character 0xFD, taken from Unicode so it needs no symbol font.
constexpr char16_t ForegroundGlyph = u'\u2612';

// The creation time is drawn as the text is, in the window's font, centred in its height.
constexpr Qt::Alignment TimeAlignment = Qt::AlignLeft | Qt::AlignVCenter;

// How long a window being put on the screen must go without a report of a new place or size
// before the X server is asked where it stands, and how many such checks wait for the window to
// be on the screen at all (one entirely off the screen never is).
constexpr int PlacingQuietMs = 100;
constexpr int PlacingChecks = 20;

// The flags plain text is laid out with: wrapped at word boundaries, tabs expanded, ampersands
// and markup literal, the alignment mirrored for text that runs from right to left.
int textFlags(const QString& text, Qt::Alignment alignment)
{
    const Qt::LayoutDirection direction = text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
    return int(QStyle::visualAlignment(direction, alignment)) | Qt::TextWordWrap |
           Qt::TextExpandTabs;
}

// The note's buttons are drawn in the desktop's colours, not in the note's: the style keeps
// the pictures it draws buttons from by palette, and every note window has a palette of its own,
// so tinted buttons cost every note pictures of its own. The desktop's palette is one for all.
QPalette desktopPalette(const QWidget* button, const QPalette& drawn)
{
    QPalette palette = QApplication::palette(button);
    palette.setCurrentColorGroup(drawn.currentColorGroup()); // disabled, inactive: as the button
    return palette;
}

class NotePushButton final : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    void initStyleOption(QStyleOptionButton* option) const override
    {
        QPushButton::initStyleOption(option);
        option->palette = desktopPalette(this, option->palette);
    }
};

class NoteToolButton final : public QToolButton {
public:
    using QToolButton::QToolButton;

protected:
    void initStyleOption(QStyleOptionToolButton* option) const override
    {
        QToolButton::initStyleOption(option);
        option->palette = desktopPalette(this, option->palette);
        // Pressed, the toggle is drawn in the desktop's selection colours: the style's own
        // sunken look differs from the raised one by a shade that few eyes see on a small button.
        if (isChecked()) {
            option->palette.setColor(QPalette::Button, option->palette.color(QPalette::Highlight));
            option->palette.setColor(QPalette::ButtonText,
                                     option->palette.color(QPalette::HighlightedText));
        }
    }
};

// A screen reader meets a note as a window of its own, named by its text (see setText) and
// described by its creation time; a plain widget would be read as a nameless filler.
QAccessibleInterface* noteAccessible(const QString& className, QObject* object)
{
    if (className == QLatin1String("NoteWindow") && object && object->isWidgetType()) {
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
    }
    return nullptr;
}

} // namespace

NoteWindow::NoteWindow(QWidget* parent) : NoteWindow(nullptr, parent) {}

NoteWindow::NoteWindow(const NoteData& data, QWidget* parent) : NoteWindow(&data, parent) {}

NoteWindow::NoteWindow(const NoteData* data, QWidget* parent)
    // An ordinary window of its own, kept off the task bar and the pager (see showEvent): a
    // utility window (Qt::Tool) belongs to the program's other windows, and some window managers
    // hide those while another program is active.
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
{
    setAttribute(Qt::WA_DeleteOnClose, false);
    // A note is seldom the active window; its buttons' tooltips show on hover all the same.
    setAttribute(Qt::WA_AlwaysShowToolTips);
    setObjectName(QStringLiteral("frmNote"));
    static const bool accessibleInstalled = [] {
        QAccessible::installFactory(noteAccessible);
        return true;
    }();
    Q_UNUSED(accessibleInstalled);
    // The note takes the keyboard when it is activated or clicked: its keys edit it and open
    // its menu (keyPressEvent), as the mouse does.
    setFocusPolicy(Qt::StrongFocus);
    // The window manager is told the smallest size too, so a resize it runs stops there instead
    // of shrinking the note to nothing.
    setMinimumSize(NoteLayout::MinimumPixels, NoteLayout::MinimumPixels);
    QFont windowFont(QStringLiteral("Arial"));
    windowFont.setPointSizeF(8.25);
    setFont(windowFont);
    m_textFont = QFont(QStringLiteral("Arial"));
    m_textFont.setPointSize(DefaultFontSize);
    m_creationTime = tr("Zeit");
    setAccessibleDescription(m_creationTime);

    m_minimizeButton = new NotePushButton(QStringLiteral("v"), this);
    m_minimizeButton->setObjectName(QStringLiteral("cmdMinimize"));
    QFont minimizeFont(QStringLiteral("Arial"));
    minimizeFont.setPointSize(9);
    m_minimizeButton->setFont(minimizeFont);
    // The buttons take no focus (the note keeps it) but answer their shortcuts wherever the note
    // has the keyboard; a screen reader names them by what they do, not by their glyphs.
    m_minimizeButton->setShortcut(QKeySequence(tr("Alt+M")));
    m_minimizeButton->setToolTip(tr("Minimieren"));
    m_minimizeButton->setAccessibleName(tr("Minimieren"));
    m_minimizeButton->setFocusPolicy(Qt::NoFocus);
    m_minimizeButton->setAutoDefault(false);

    m_foregroundButton = new NoteToolButton(this);
    m_foregroundButton->setObjectName(QStringLiteral("chkForeground"));
    m_foregroundButton->setCheckable(true);
    m_foregroundButton->setText(QString(QChar(ForegroundGlyph)));
    QFont glyphFont;
    glyphFont.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("Arial")});
    glyphFont.setPointSizeF(9.75);
    m_foregroundButton->setFont(glyphFont);
    m_foregroundButton->setShortcut(QKeySequence(tr("Alt+V")));
    m_foregroundButton->setToolTip(tr("Im Vordergrund ein/aus"));
    // Checkable, it is read as what it is, a check box drawn as a toggle, with its state.
    m_foregroundButton->setAccessibleName(tr("Immer im Vordergrund"));
    m_foregroundButton->setFocusPolicy(Qt::NoFocus);
    m_foregroundButton->setToolButtonStyle(Qt::ToolButtonTextOnly);

    m_trayIcon = new TrayIcon(this);
    m_trayIcon->setObjectName(QStringLiteral("notNotizIcon"));

    // The two buttons act on the note itself; the rest of the mouse handling sits on top.
    connect(m_minimizeButton, &QPushButton::clicked, this, [this] { setInTray(true); });
    // Every press counts, also one a screen reader makes with the toggle action, which changes
    // the state without a click; the program's own changes of the state are no presses.
    connect(m_foregroundButton, &QToolButton::toggled, this,
            [this](bool pressed) { Q_EMIT foregroundToggled(pressed); });
    // A double-click on the icon brings the note back, or a single click where the notification
    // area reports no double-clicks.
    connect(m_trayIcon, &TrayIcon::chosen, this, [this] {
        if (m_inTray) {
            setInTray(false);
            Q_EMIT restoredFromTray();
        }
    });

    setAutoFillBackground(true);
    if (data) {
        // Colour, corner image, geometry and shape are made once, for the note's own values.
        applyData(*data, true);
    } else {
        QPalette pal = palette();
        pal.setColor(QPalette::Window, NoteLayout::qtColor(0x94FEFE));
        pal.setColor(QPalette::WindowText, Qt::black);
        setPalette(pal);
        setCornerImage(NoteLayout::cornerImageNumber(NoteColor::Yellow, 0x94FEFE));
        applyGeometry();
    }
    // Moving, resizing, the pointer shapes, double-click and the note's menu.
    m_interaction =
        new NoteInteraction(this, {m_minimizeButton, m_foregroundButton},
                            {[this] { Q_EMIT saveRequested(); }, [this] { Q_EMIT editRequested(); },
                             [this] { Q_EMIT menuRequested(QCursor::pos(), false); }});
}

NoteWindow::~NoteWindow()
{
    // The mouse handling goes first: it must see no event of a half-destroyed window.
    delete m_interaction;
    m_interaction = nullptr;
    // A note that goes leaves no icon behind in the notification area.
    m_trayIcon->hideIcon();
}

QString NoteWindow::text() const
{
    return m_text;
}

void NoteWindow::setText(const QString& text)
{
    if (text == m_text) {
        return;
    }
    m_text = text;
    // Drawn text is no text to a screen reader: the window names itself by it.
    setAccessibleName(text);
    update(m_textRect);
}

QString NoteWindow::textCleaned() const
{
    return ::textCleaned(text());
}

QString NoteWindow::creationTime() const
{
    return m_creationTime;
}

void NoteWindow::setCreationTime(const QString& creationTime)
{
    if (creationTime == m_creationTime) {
        return;
    }
    m_creationTime = creationTime;
    setAccessibleDescription(creationTime);
    update(m_timeRect);
}

void NoteWindow::setColor(qint32 color)
{
    m_color = color;
    const qint32 display = displayColor(color, Platform::colorDepth());
    const QColor background = NoteLayout::qtColor(display);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, background);
    // A colour outside the palette (only from damaged data) is painted as displayColor gives it,
    // black on most screens; the text then turns white so that it can still be read.
    const bool readableBlack = NoteColor::indexOf(color) >= 0 || background.lightness() >= 128;
    pal.setColor(QPalette::WindowText, readableBlack ? QColor(Qt::black) : QColor(Qt::white));
    setPalette(pal);
    setCornerImage(NoteLayout::cornerImageNumber(color, display));
}

void NoteWindow::setCornerImage(int number)
{
    if (number == m_cornerImage) {
        return;
    }
    m_cornerImage = number;
    // The picture is read when the corner is first drawn: at start-up that is after every note
    // is on the screen, not while the notes are still being made.
    m_cornerPixmap = QPixmap();
    update(m_cornerRect);
}

void NoteWindow::setTextFont(const QFont& font)
{
    m_textFont = font;
    update(m_textRect);
}

qint32 NoteWindow::fontSize() const
{
    return roundHalfEven32(m_textFont.pointSizeF());
}

void NoteWindow::setFontSize(qint32 points)
{
    QFont f = m_textFont;
    f.setPointSize(qMax(1, points));
    setTextFont(f);
}

bool NoteWindow::isBold() const
{
    return m_textFont.bold();
}

void NoteWindow::setBold(bool bold)
{
    QFont f = m_textFont;
    f.setBold(bold);
    setTextFont(f);
}

bool NoteWindow::isItalic() const
{
    return m_textFont.italic();
}

void NoteWindow::setItalic(bool italic)
{
    QFont f = m_textFont;
    f.setItalic(italic);
    setTextFont(f);
}

bool NoteWindow::isUnderlined() const
{
    return m_textFont.underline();
}

void NoteWindow::setUnderlined(bool underlined)
{
    QFont f = m_textFont;
    f.setUnderline(underlined);
    setTextFont(f);
}

qint32 NoteWindow::alignment() const
{
    const Qt::Alignment a = m_textAlignment;
    if (a & Qt::AlignRight) {
        return NoteAlignment::Right;
    }
    if (a & Qt::AlignHCenter) {
        return NoteAlignment::Centre;
    }
    return NoteAlignment::Left;
}

void NoteWindow::setAlignment(qint32 alignment)
{
    Qt::Alignment h = Qt::AlignLeft;
    if (alignment == NoteAlignment::Right) {
        h = Qt::AlignRight;
    } else if (alignment == NoteAlignment::Centre) {
        h = Qt::AlignHCenter;
    }
    m_textAlignment = h | Qt::AlignTop;
    update(m_textRect);
}

void NoteWindow::setForeground(bool foreground)
{
    m_foreground = foreground;
    const QSignalBlocker quiet(m_foregroundButton);
    m_foregroundButton->setChecked(foreground);
}

void NoteWindow::setInTray(bool inTray)
{
    const bool changed = inTray != m_inTray;
    m_inTray = inTray;
    if (inTray) {
        m_trayImage = NoteLayout::trayIconNumber(m_color);
        m_trayIcon->setIcon(QIcon(resourcePicture(NoteLayout::trayIconPath(m_trayImage))));
        m_trayIcon->setToolTip(NoteLayout::minimizedToolTip(textCleaned()));
        hide();
        m_trayIcon->showIcon();
    } else {
        showInPlace();
        m_trayIcon->hideIcon();
    }
    if (changed) {
        Q_EMIT inTrayChanged(inTray);
    }
}

QRectF NoteWindow::fitHeightToText()
{
    m_messageSizing = true;
    // The text takes the height of its wrapped lines at its present width, measured as a label
    // measures them (centring left out, so that no half pixel rounds the height).
    const QFontMetrics metrics(m_textFont.resolve(font()), this);
    const int flags =
        textFlags(m_text, m_textAlignment) & ~int(Qt::AlignVCenter | Qt::AlignHCenter);
    const int heightPx =
        metrics.boundingRect(0, 0, m_textRect.width(), 2000, flags, m_text).height();
    m_textRect.setHeight(heightPx);
    m_message.height = heightPx * Platform::twipsPerPixelY();
    const NoteLayout::AutoSizeResult size = NoteLayout::autoSize(
        m_message.width, m_message.height, m_timeRect.height() * Platform::twipsPerPixelY());
    m_width = size.width;
    applyGeometry();
    m_height = size.height;
    // A note taller than its screen's free area would leave its corner and creation time out of
    // reach: it stops at that height, as a loaded note does, and the text is cut at the bottom.
    if (const QScreen* shownOn = screen()) {
        const double freeHeight =
            shownOn->availableGeometry().height() * Platform::twipsPerPixelY();
        if (freeHeight > 0) {
            m_height = qMin(m_height, qMax(freeHeight, minimumSizeTwips().height()));
        }
    }
    applyGeometry();
    m_messageSizing = false;
    return geometryTwips();
}

void NoteWindow::setGeometryTwips(const QRectF& twips)
{
    setGeometryTwips(twips.left(), twips.top(), twips.width(), twips.height());
}

QSizeF NoteWindow::minimumSizeTwips()
{
    return {NoteLayout::MinimumPixels * Platform::twipsPerPixelX(),
            NoteLayout::MinimumPixels * Platform::twipsPerPixelY()};
}

NoteData NoteWindow::shownAs(NoteData data)
{
    const QSizeF minimum = minimumSizeTwips();
    data.width = qMax(data.width, minimum.width());
    data.height = qMax(data.height, minimum.height());
    return data;
}

void NoteWindow::dragTo(const QRectF& twips)
{
    if (!WindowPlaces::placesKnown()) {
        // The window system neither moves the window nor says where it went: the size is all
        // a drag changes that counts.
        setGeometryTwips(m_left, m_top, twips.width(), twips.height());
        Q_EMIT dragged(geometryTwips());
        return;
    }
    setGeometryTwips(twips);
    Q_EMIT dragged(geometryTwips());
}

void NoteWindow::setGeometryTwips(double left, double top, double width, double height)
{
    m_left = left;
    m_top = top;
    m_width = width;
    m_height = height;
    applyGeometry();
}

QPoint NoteWindow::pixelPos() const
{
    return {roundHalfEven(m_left / Platform::twipsPerPixelX()),
            roundHalfEven(m_top / Platform::twipsPerPixelY())};
}

QSize NoteWindow::pixelSize() const
{
    return {qMax(1, roundHalfEven(m_width / Platform::twipsPerPixelX())),
            qMax(1, roundHalfEven(m_height / Platform::twipsPerPixelY()))};
}

void NoteWindow::applyGeometry()
{
    m_applyingGeometry = true;
    setGeometry(QRect(pixelPos(), pixelSize()));
    m_applyingGeometry = false;
    layoutControls();
}

void NoteWindow::layoutControls()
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
        m_message = r.message;
        m_textRect = NoteLayout::toPixels(r.message, tx, ty);
    }
    m_cornerRect = NoteLayout::toPixels(r.corner, tx, ty);
    m_timeRect = NoteLayout::toPixels(r.zeit, tx, ty);
    update(); // the parts moved with the size
    m_foregroundButton->setGeometry(NoteLayout::toPixels(r.foreground, tx, ty));
    m_minimizeButton->setGeometry(NoteLayout::toPixels(r.minimize, tx, ty));
    if (r.applyShape) {
        applyWindowShape();
    }
}

void NoteWindow::applyWindowShape()
{
    setMask(NoteLayout::shapeRegion(m_width, m_height, Platform::twipsPerPixelX(),
                                    Platform::twipsPerPixelY()));
}

void NoteWindow::applyStacking(bool topmost)
{
    if (windowFlags().testFlag(Qt::WindowStaysOnTopHint) != topmost) {
        // Changing the flag of a shown window hides it; it is shown again below, in place.
        setWindowFlag(Qt::WindowStaysOnTopHint, topmost);
        // Qt's X11 platform makes a new native window for a changed layer while it maps the
        // window, after the show event has told the old one what the window manager is to know
        // of it (see showEvent): the new one is made here instead, before the show.
        destroy();
    }
    {
        const QSignalBlocker quiet(m_foregroundButton);
        m_foregroundButton->setChecked(topmost);
    }
    showInPlace();
    raise();
}

void NoteWindow::showInPlace()
{
    if (isVisible()) {
        return;
    }
    // Shown where the note is: the window system is told the place once more, and as a place of
    // the program's own (a new note's first place was the window manager's choice), so that the
    // window manager places the window there rather than choosing anew; the window holds no
    // stale idea of where it stood either.
    applyGeometry();
    if (QWindow* window = windowHandle()) {
        window->setPosition(pixelPos());
    }
    show();
}

void NoteWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Sent before the window system maps the window: the window manager learns what kind of
    // window it is before it manages it, each time anew.
    if (!event->spontaneous()) {
        prepareOffTaskBarWindowMap(this);
    }
    // Where the X server can be asked, the reports of the window manager framing the window are
    // checked with it once the window stands on the screen (see m_placing).
    if (!event->spontaneous() && windowPositionOnScreen(this)) {
        m_placingChecks = 0;
        m_placing.start(PlacingQuietMs, this);
    }
}

void NoteWindow::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_placing.timerId()) {
        QWidget::timerEvent(event);
        return;
    }
    const QWindow* window = windowHandle();
    if (isVisible() && !(window && window->isExposed()) && ++m_placingChecks < PlacingChecks) {
        return; // not on the screen yet: the window manager is still at work
    }
    m_placing.stop();
    if (isVisible()) {
        // A new note stands where the window manager chose; any other was asked for its stored
        // place. One that stands elsewhere was put there by a window manager that ignores the
        // program's places (every note at the same spot, say): that is no place of the user's,
        // and the stored one stays. A move after this is stored as ever.
        adoptScreenGeometry(m_saveWhenPlaced ? Adopt::PlaceAndSize : Adopt::SizeOnly);
    }
}

bool NoteWindow::isGestureEndWatched() const
{
    return m_interaction && m_interaction->gestureEndWatched();
}

void NoteWindow::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    // A move the window did not ask for (the user, the window manager) becomes the new position;
    // the twips of our own moves stay exact.
    if (!m_applyingGeometry && event->pos() != pixelPos()) {
        if (m_placing.isActive()) {
            // While the window manager frames the window the X server too can show it in places
            // it passes through (where the frame stood before it was placed): asked once it has
            // kept still.
            m_placing.start(PlacingQuietMs, this);
            return;
        }
        if (!WindowPlaces::placesKnown()) {
            return; // the window system reports places it does not know (see WindowPlaces)
        }
        QPoint moved = event->pos();
        // Right after a window is shown the window system can report a place it never had on
        // the screen (where it stood in the window manager's frame before the frame was
        // placed); taken as a move, the note would be stored there while the screen shows it
        // where it belongs. Where the window system can be asked, its answer counts.
        if (const std::optional<QPoint> onScreen = windowPositionOnScreen(this)) {
            if (*onScreen == pixelPos()) {
                // Not moved at all: the window's own idea of its place is set right again.
                QTimer::singleShot(0, this, [this] { applyGeometry(); });
                return;
            }
            moved = *onScreen;
        }
        m_left = moved.x() * Platform::twipsPerPixelX();
        m_top = moved.y() * Platform::twipsPerPixelY();
        Q_EMIT geometryChanged(geometryTwips());
        if (m_saveWhenPlaced) {
            m_saveWhenPlaced = false;
            Q_EMIT saveRequested();
        }
    }
}

bool NoteWindow::takeGeometryFromScreen()
{
    return adoptScreenGeometry(Adopt::PlaceAndSize);
}

bool NoteWindow::adoptScreenGeometry(Adopt adopt)
{
    const QRect shown = windowGeometryOnScreen(this).value_or(geometry());
    // Where places are unknown, the one reported is none.
    const bool placeChanged = shown.topLeft() != pixelPos() && WindowPlaces::placesKnown();
    const bool sizeChanged = shown.size() != pixelSize();
    if (placeChanged && adopt == Adopt::SizeOnly) {
        WindowPlaces::reportPlaceIgnored();
    }
    if (!(placeChanged && adopt == Adopt::PlaceAndSize) && !sizeChanged) {
        if (geometry() != shown && !placeChanged) {
            applyGeometry(); // the window's own idea of its place is set right again
        }
        return false;
    }
    const double tx = Platform::twipsPerPixelX();
    const double ty = Platform::twipsPerPixelY();
    if (placeChanged && adopt == Adopt::PlaceAndSize) {
        m_left = shown.x() * tx;
        m_top = shown.y() * ty;
    }
    if (sizeChanged) {
        m_width = shown.width() * tx;
        m_height = shown.height() * ty;
        layoutControls(); // the minimum size snaps back from here too
    }
    Q_EMIT geometryChanged(geometryTwips());
    if (m_saveWhenPlaced) {
        m_saveWhenPlaced = false;
        Q_EMIT saveRequested();
    }
    return true;
}

void NoteWindow::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (modifiers == Qt::NoModifier &&
        (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_F2)) {
        // As a double-click: once control is back in the event loop.
        QTimer::singleShot(0, this, [this] { Q_EMIT editRequested(); });
        return;
    }
    if ((modifiers == Qt::NoModifier && key == Qt::Key_Menu) ||
        (modifiers == Qt::ShiftModifier && key == Qt::Key_F10)) {
        // The menu opens on the note, not wherever the pointer happens to be.
        QTimer::singleShot(0, this, [this] { Q_EMIT menuRequested(keyboardMenuPlace(), true); });
        return;
    }
    QWidget::keyPressEvent(event);
}

QPoint NoteWindow::keyboardMenuPlace() const
{
    return mapToGlobal(m_textRect.topLeft());
}

void NoteWindow::closeEvent(QCloseEvent* event)
{
    if (event->spontaneous()) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void NoteWindow::paintEvent(QPaintEvent* event)
{
    // The background is the window's own (its palette); on it the parts in the order a window
    // of labels would stack them: text, time, corner.
    QPainter painter(this);
    const QRect dirty = event->rect();
    if (m_textRect.intersects(dirty)) {
        painter.setFont(m_textFont);
        drawText(painter, m_textRect, m_textAlignment, m_text);
    }
    if (m_timeRect.intersects(dirty)) {
        painter.setFont(font());
        drawText(painter, m_timeRect, TimeAlignment, m_creationTime);
    }
    if (m_cornerRect.intersects(dirty)) {
        if (m_cornerPixmap.isNull()) {
            m_cornerPixmap = resourcePicture(NoteLayout::cornerImagePath(m_cornerImage));
        }
        painter.setClipRect(m_cornerRect);
        style()->drawItemPixmap(&painter, m_cornerRect, int(TimeAlignment), m_cornerPixmap);
    }
}

void NoteWindow::drawText(QPainter& painter, const QRect& rect, Qt::Alignment alignment,
                          const QString& text) const
{
    QStyleOption option;
    option.initFrom(this);
    const int direction =
        text.isRightToLeft() ? Qt::TextForceRightToLeft : Qt::TextForceLeftToRight;
    // Nothing of a part reaches beyond its place, not even a glyph's overhang.
    painter.setClipRect(rect);
    style()->drawItemText(&painter, rect, textFlags(text, alignment) | direction, option.palette,
                          isEnabled(), text, QPalette::WindowText);
}

void NoteWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A size change the window did not ask for (the user, the window manager) becomes the new
    // size and is laid out; the minimum size snaps back from here too.
    if (!m_applyingGeometry && event->size() != pixelSize()) {
        if (m_placing.isActive()) {
            m_placing.start(PlacingQuietMs, this); // see moveEvent
            return;
        }
        m_width = event->size().width() * Platform::twipsPerPixelX();
        m_height = event->size().height() * Platform::twipsPerPixelY();
        layoutControls();
        Q_EMIT geometryChanged(geometryTwips());
    }
}

NoteData NoteWindow::data() const
{
    NoteData d;
    d.text = text();
    d.creationTime = creationTime();
    d.color = color();
    d.fontSize = fontSize();
    d.bold = isBold();
    d.italic = isItalic();
    d.underlined = isUnderlined();
    d.alignment = alignment();
    d.foreground = isForeground();
    d.left = m_left;
    d.top = m_top;
    d.width = m_width;
    d.height = m_height;
    d.syncId = m_syncId;
    return d;
}

void NoteWindow::setData(const NoteData& data)
{
    applyData(data, false);
}

void NoteWindow::applyData(const NoteData& data, bool all)
{
    m_syncId = data.syncId;
    setText(data.text);
    setCreationTime(data.creationTime);
    if (all || data.color != m_color) {
        setColor(data.color);
    }
    QFont f = m_textFont;
    f.setPointSize(qMax(1, data.fontSize));
    f.setBold(data.bold);
    f.setItalic(data.italic);
    f.setUnderline(data.underlined);
    if (all || f != m_textFont) {
        setTextFont(f);
    }
    if (all || data.alignment != alignment()) {
        setAlignment(data.alignment);
    }
    m_foreground = data.foreground; // the flag only: the stacking comes with applyStacking
    if (all || QRectF(data.left, data.top, data.width, data.height) != geometryTwips()) {
        setGeometryTwips(data.left, data.top, data.width, data.height);
    }
}

void NoteWindow::setEditedValues(const NoteData& values)
{
    setBold(values.bold);
    setItalic(values.italic);
    setUnderlined(values.underlined);
    setAlignment(values.alignment);
    setFontSize(values.fontSize);
    setText(values.text);
    setColor(values.color);
}

QList<StackingStep> planForegroundOrder(const QList<NoteWindow*>& notes)
{
    QList<StackingStep> plan;
    plan.reserve(notes.size());
    for (NoteWindow* note : notes) {
        if (!note->isForeground()) {
            plan.append({note, false});
        }
    }
    for (NoteWindow* note : notes) {
        if (note->isForeground()) {
            plan.append({note, true});
        }
    }
    return plan;
}
