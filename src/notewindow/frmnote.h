#pragma once

#include "notes/notedata.h"
#include "notewindow/notelayout.h"

#include <QList>
#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;
class QToolButton;
class Notification;

// One note on the desktop. The window is the note object itself: the text, font and alignment
// live in the text label, the creation time in the time label, colour and flags on the window.
// All geometry is in twips (1/1440 inch); the window turns it into pixels.
class frmNote : public QWidget {
    Q_OBJECT

public:
    explicit frmNote(QWidget* parent = nullptr);
    ~frmNote() override;

    // Note properties
    QString Text() const;
    void SetText(const QString& NewText);
    QString TextCleaned() const;
    QString CreationTime() const;
    void SetCreationTime(const QString& NewCreationTime);
    qint32 Color() const { return m_color; }
    void SetColor(qint32 NewColor);
    qint32 FontNoteSize() const;
    void SetFontNoteSize(qint32 NewSize);
    bool FontNoteBold() const;
    void SetFontNoteBold(bool NewBold);
    bool FontNoteItalic() const;
    void SetFontNoteItalic(bool NewItalic);
    bool FontNoteUnderlined() const;
    void SetFontNoteUnderlined(bool NewUnderlined);
    qint32 FontNoteAlignment() const;
    void SetFontNoteAlignment(qint32 NewAlignment);
    bool Foreground() const { return m_foreground; }
    // Presses or releases the toggle, stores the flag, saves all notes and re-applies the
    // stacking of all notes, also when the value does not change.
    void SetForeground(bool NewForeground);
    // Stores the flag only: no stacking, no save (loading and importing use it).
    void SetHiddenForeground(bool NewHiddenForeground);
    bool Minimized() const { return m_minimized; }
    // True hides the window behind its own tray icon; false shows it again, removes the icon and
    // takes the note out of MinimizedByAll.
    void SetMinimized(bool NewMinimized);
    // Fits the window height to the text: 240 twips above the text and between the text and the
    // time label. The width stays.
    void AutoSize();
    QString tag() const { return m_tag; }
    void setTag(const QString& NewTag) { m_tag = NewTag; }

    // Geometry in twips.
    double Left() const { return m_left; }
    double Top() const { return m_top; }
    double Width() const { return m_width; }
    double Height() const { return m_height; }
    void SetLeft(double twips);
    void SetTop(double twips);
    void SetWidth(double twips);
    void SetHeight(double twips);
    void Move(double left, double top, double width, double height);

    // The stored fields of this note, and filling a fresh window from them. Loading takes the
    // foreground flag as HiddenForeground; the window is not shown.
    NoteData toData() const;
    void fromData(const NoteData& data);

    // Installs the folded-corner shape for the current size (every size change does it).
    void ApplyWindowShape();
    // The image numbers in use: the corner image (100-103, 110-113) and the tray icon of the
    // last minimize (120-123, 0 before).
    int CornerImage() const { return m_cornerImage; }
    int TrayIcon() const { return m_trayIcon; }
    // Puts the window in the normal layer or the topmost one, shows and raises it, and sets the
    // toggle to match (the stacking of all notes, ApplyForegroundOrder, does this note by note).
    void ApplyStacking(bool topmost);
    // A new note is placed by the window system after it is shown: store the place it chose as
    // soon as it has chosen one.
    void SaveWhenPlaced() { m_saveWhenPlaced = true; }

    // The controls, named as the rest of the program knows them.
    QLabel* lblMessage = nullptr;
    QLabel* lblZeit = nullptr;
    QLabel* picEcke = nullptr;
    QPushButton* cmdMinimize = nullptr;
    QToolButton* chkForeground = nullptr;
    Notification* notNotizIcon = nullptr;

protected:
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // A note has no close box; a close request from the window manager (Alt+F4) would only hide
    // it, out of Notes' sight and without a tray icon, so it is refused. A note goes by deleting
    // it or by minimizing it.
    void closeEvent(QCloseEvent* event) override;

private:
    bool m_saveWhenPlaced = false;
    void applyGeometry();
    void layoutControls();
    QPoint pixelPos() const;
    QSize pixelSize() const;

    qint32 m_color = 0;
    bool m_foreground = false;
    bool m_minimized = false;
    QString m_tag;
    double m_left = 0;
    double m_top = 0;
    double m_width = 3735;
    double m_height = 2415;
    bool m_applyingGeometry = false;
    // While AutoSize runs, the text label keeps the size it fitted to its text.
    bool m_messageSizing = false;
    NoteLayout::TwipsRect m_message;
    int m_cornerImage = 112;
    int m_trayIcon = 0;
};

// One step of the stacking of all notes: the note and whether it goes into the topmost layer.
struct StackingStep {
    frmNote* note = nullptr;
    bool topmost = false;
    bool operator==(const StackingStep&) const = default;
};

// The order in which ApplyForegroundOrder raises the notes: first every note not in the
// foreground, then every note in the foreground, each group in collection order, so that later
// notes end up above earlier ones.
QList<StackingStep> PlanForegroundOrder(const QList<frmNote*>& notes);

// Applies the stacking of all notes in Notes and shows every note window, the windows of
// minimized notes included (their tray icons stay).
void ApplyForegroundOrder();
