#pragma once

#include "notes/notedata.h"
#include "notewindow/notelayout.h"

#include <QBasicTimer>
#include <QFont>
#include <QList>
#include <QPixmap>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QWidget>

class QPushButton;
class QToolButton;
class NoteInteraction;
class TrayIcon;

// One note on the desktop: a borderless window with a folded corner that shows a note value.
// It reports what the user does through signals and changes nothing beyond its own display;
// the note collection holds the value, and the board of windows decides, stores and restacks.
//
// The window draws its text, creation time and folded corner itself, as labels would draw them;
// only the two buttons are widgets of their own. A window costs the desktop what it paints, and
// every child widget adds its own share to each note on the screen.
//
// The value shown is what data() returns: the text, font and alignment as the text is drawn, the
// creation time, colour, the foreground flag and the geometry in twips (1/1440 inch),
// which follows the window wherever the user or the window manager puts it, except for two places
// that are not where anybody put the note: any place a window system that does not know places
// reports (Qt's native Wayland, see WindowPlaces), and the place a window manager that ignores
// the program's places gives a note it shows (the note keeps its stored place until it is moved
// after that). The window is given
// the value (setData) and reports the changes the user makes with their new values
// (geometryChanged, dragged, foregroundToggled, inTrayChanged); nobody reads it back to store it.
class NoteWindow : public QWidget {
    Q_OBJECT

public:
    explicit NoteWindow(QWidget* parent = nullptr);
    // A window showing the note, made for it at once.
    explicit NoteWindow(const NoteData& data, QWidget* parent = nullptr);
    ~NoteWindow() override;

    // The note as shown. The foreground flag is only stored here: applyStacking() puts the
    // window into its layer.
    NoteData data() const;
    // Shows the value; what it leaves as it is costs nothing (a window being dragged is given
    // the place it reported).
    void setData(const NoteData& data);
    // The fields the editor changes, in the editor's order: bold, italic, underlined, alignment,
    // size, text, colour.
    void setEditedValues(const NoteData& values);

    QString text() const;
    void setText(const QString& text);
    QString textCleaned() const;
    QString creationTime() const;
    void setCreationTime(const QString& creationTime);
    qint32 color() const { return m_color; }
    void setColor(qint32 color);
    // The font the text is drawn in; its size in points, rounded to a whole number.
    QFont textFont() const { return m_textFont; }
    void setTextFont(const QFont& font);
    qint32 fontSize() const;
    void setFontSize(qint32 points);
    bool isBold() const;
    void setBold(bool bold);
    bool isItalic() const;
    void setItalic(bool italic);
    bool isUnderlined() const;
    void setUnderlined(bool underlined);
    qint32 alignment() const;
    void setAlignment(qint32 alignment);
    bool isForeground() const { return m_foreground; }
    // The flag and the toggle's state; no stacking.
    void setForeground(bool foreground);

    // Whether the note is hidden behind its own tray icon. Putting it there hides the window and
    // shows the icon in the note's colour with its text as tooltip; taking it back shows the
    // window and removes the icon.
    bool isInTray() const { return m_inTray; }
    void setInTray(bool inTray);

    // Fits the window height to the text: 240 twips above the text and between the text and the
    // time. The width stays. Returns the geometry it fitted (twips).
    QRectF fitHeightToText();
    // Where the text, the creation time and the folded-corner grip are drawn, in pixels of the
    // window. The mouse finds the parts of the note by them.
    QRect textRect() const { return m_textRect; }
    QRect timeRect() const { return m_timeRect; }
    QRect cornerRect() const { return m_cornerRect; }

    // The smallest size a note window takes (twips): a smaller one snaps to it.
    static QSizeF minimumSizeTwips();
    // The value as a window shows it: no smaller than minimumSizeTwips().
    static NoteData shownAs(NoteData data);

    // Geometry in twips (pixels are QWidget's own geometry()).
    QRectF geometryTwips() const { return {m_left, m_top, m_width, m_height}; }
    void setGeometryTwips(const QRectF& twips);
    void setGeometryTwips(double left, double top, double width, double height);
    // The user dragged the window there (twips) with the note's own drag: it goes there and
    // reports it (dragged). Where the window system does not know places, only the size counts.
    void dragTo(const QRectF& twips);
    // Takes the place and size the window has on the screen now as the note's, where they differ
    // from it, and reports them (geometryChanged); where the window system cannot be asked, the
    // window's own geometry counts. For the end of a move or resize the window manager ran: the
    // window heard nothing of its end, and the last report may still be on its way. Returns
    // whether anything changed.
    // Where the window system does not know places (WindowPlaces), only the size is taken.
    bool takeGeometryFromScreen();

    // Installs the folded-corner shape for the current size (every size change does it).
    void applyWindowShape();
    // The image numbers in use: the corner image (100-103, 110-113) and the tray icon of the
    // last time the note went to the tray (120-123, 0 before).
    int cornerImage() const { return m_cornerImage; }
    int trayImage() const { return m_trayImage; }
    // Puts the window in the normal layer or the topmost one, shows and raises it, and sets the
    // toggle to match.
    void applyStacking(bool topmost);
    // A new note is placed by the window system after it is shown: ask for a save of the place it
    // chose as soon as it has chosen one.
    void saveWhenPlaced() { m_saveWhenPlaced = true; }

    // A move or resize of the user's is running whose end the window sees at once (it reports
    // saveRequested then): the places it passes through need not be stored on the way.
    bool isGestureEndWatched() const;

    TrayIcon* trayIcon() const { return m_trayIcon; }

Q_SIGNALS:
    // The user or the window manager moved or resized the window to this geometry (twips).
    // Nothing is saved for it yet.
    void geometryChanged(const QRectF& twips);
    // A step of the note's own drag (move or resize) put the window there (twips). The gesture's
    // end follows with saveRequested.
    void dragged(const QRectF& twips);
    // A move or resize gesture ended, a press on the time was let go, or the window system
    // placed a new note: what the window shows is to be stored.
    void saveRequested();
    // The foreground toggle was clicked.
    void foregroundToggled(bool foreground);
    // The note's tray icon was chosen (TrayIcon::chosen) and took it back onto the desktop.
    void restoredFromTray();
    // The note went into the tray (its minimize button, setInTray) or came back out of it.
    void inTrayChanged(bool inTray);
    // A double-click on the note, or Return or F2 while it has the keyboard: edit it. Emitted once
    // control is back in the event loop.
    void editRequested();
    // A right-button release on the note's background or text, or the Menu key or Shift+F10 while
    // the note has the keyboard: open the menu for it at `at` (global pixels: the pointer, or the
    // note's text for a key; byKeyboard says which). Emitted once control is back in the event
    // loop.
    void menuRequested(const QPoint& at, bool byKeyboard);

protected:
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // A note has no close box; a close request from the window manager (Alt+F4) would only hide
    // it, out of the board's sight and without a tray icon, so it is refused. A note goes by
    // deleting it or by putting it into the tray.
    void closeEvent(QCloseEvent* event) override;
    // Return, Enter and F2 edit the note, the Menu key and Shift+F10 open its menu; the buttons'
    // shortcuts (Alt+M, Alt+V) work as shortcuts of the window.
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Where a menu opened from the keyboard opens: at the note's text.
    QPoint keyboardMenuPlace() const;
    NoteWindow(const NoteData* data, QWidget* parent);
    // Shows the value: every part (all) or only the parts that differ from what is shown.
    void applyData(const NoteData& data, bool all);
    void applyGeometry();
    void showInPlace();
    // What takeGeometryFromScreen() takes; the check after a show takes the size only where the
    // window was asked for a place of the note's own.
    enum class Adopt { PlaceAndSize, SizeOnly };
    bool adoptScreenGeometry(Adopt adopt);
    void layoutControls();
    QPoint pixelPos() const;
    QSize pixelSize() const;

    void setCornerImage(int number);
    void drawText(QPainter& painter, const QRect& rect, Qt::Alignment alignment,
                  const QString& text) const;

    QString m_text;
    QString m_creationTime;
    // Not shown: handed back with the note's values, so that they are the note's own.
    QString m_syncId;
    QFont m_textFont;
    Qt::Alignment m_textAlignment = Qt::AlignLeft | Qt::AlignTop;
    QPixmap m_cornerPixmap; // read at the first paint of the corner
    QRect m_textRect;
    QRect m_timeRect;
    QRect m_cornerRect;
    QPushButton* m_minimizeButton = nullptr;
    QToolButton* m_foregroundButton = nullptr;
    TrayIcon* m_trayIcon = nullptr;
    NoteInteraction* m_interaction = nullptr;

    // From the window's showing until the window manager has put it on the screen: what it
    // reports meanwhile (places it passes through while it frames the window) is checked with the
    // X server once the window is on the screen and has kept still, not taken as a move.
    QBasicTimer m_placing;
    int m_placingChecks = 0;
    bool m_saveWhenPlaced = false;
    qint32 m_color = 0;
    bool m_foreground = false;
    bool m_inTray = false;
    double m_left = 0;
    double m_top = 0;
    double m_width = 3735;
    double m_height = 2415;
    bool m_applyingGeometry = false;
    // While fitHeightToText runs, the text keeps the size it was fitted to.
    bool m_messageSizing = false;
    NoteLayout::TwipsRect m_message;
    int m_cornerImage = 112;
    int m_trayImage = 0;
};

// One step of the stacking of all notes: the note and whether it goes into the topmost layer.
struct StackingStep {
    NoteWindow* note = nullptr;
    bool topmost = false;
    bool operator==(const StackingStep&) const = default;
};

// The order in which the notes are raised: first every note not in the foreground, then every
// note in the foreground, each group in collection order, so that later notes end up above
// earlier ones.
QList<StackingStep> planForegroundOrder(const QList<NoteWindow*>& notes);
