#pragma once

#include "notes/notedata.h"

#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;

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
    // Stores the flag only: no stacking, no save (loading and importing use it).
    void SetHiddenForeground(bool NewHiddenForeground);
    bool Minimized() const { return m_minimized; }
    QString Tag() const { return m_tag; }
    void SetTag(const QString& NewTag) { m_tag = NewTag; }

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

    // The controls, named as the rest of the program knows them.
    QLabel* lblMessage = nullptr;
    QLabel* lblZeit = nullptr;

protected:
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyGeometry();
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
};
