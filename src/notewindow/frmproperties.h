#pragma once

#include "notes/notedata.h"
#include "platform/dialogprotocol.h"

#include <QSpinBox>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

// The up-down control with the text field it is bound to: one spin box, whose line edit is
// txtSchriftgrad.
class SpinBoxWithText : public QSpinBox {
    Q_OBJECT

public:
    using QSpinBox::lineEdit;
    using QSpinBox::QSpinBox;
};

// The editor of one note's text, alignment, font style, size and colour, with a live preview in
// its text boxes. It knows nothing of notes: the caller fills it (FillFromNote), calls ShowModal
// and on 1 reads it back (ReadBack).
class frmProperties : public ProtocolDialog {
    Q_OBJECT

public:
    explicit frmProperties(QWidget* parent = nullptr);
    ~frmProperties() override;

    // Captions the note commands give the dialog.
    static QString NewNoteCaption() { return QStringLiteral("Neue Notiz"); }
    static QString EditNoteCaption() { return QStringLiteral("Notiz bearbeiten"); }
    static QString HelpPageName() { return QStringLiteral("ch2_new.html"); }

    // Sets the controls from a note: text, alignment, the three styles, size and colour, each
    // through its preview. A colour outside the palette selects yellow.
    void FillFromNote(const NoteData& note);
    // The note as the controls say: the editable fields of `note` replaced, the rest kept.
    NoteData ReadBack(NoteData note = NoteData()) const;

    // The state of the controls, as the rest of the program asks for it.
    QString MessageText() const; // the note text, lines joined by CR LF
    qint32 SelectedAlignment() const;
    qint32 SelectedColor() const; // the stored colour value
    qint32 FontSize() const;      // the up-down value

    // The controls, in tab order.
    QPlainTextEdit* txtMessage = nullptr;
    QRadioButton* optAusrichtung[3] = {}; // 0 links, 1 rechts, 2 zentriert
    QCheckBox* chkForm[3] = {};           // 0 unterstrichen, 1 fett, 2 kursiv
    QLineEdit* txtSchriftgrad = nullptr;
    SpinBoxWithText* updwnSchriftgrad = nullptr;
    QLabel* Label1 = nullptr;
    QRadioButton* optFarbe[4] = {}; // 0 gelb, 1 grün, 2 rot, 3 blau
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdAbbrechen = nullptr;
    QWidget* Picture1 = nullptr;
    QPlainTextEdit* txtMessageZentr = nullptr;
    QPlainTextEdit* txtMessageRechts = nullptr;

private:
    QPlainTextEdit* makeMessageBox(Qt::Alignment alignment);
    // The preview handlers: each acts on all three text boxes.
    void chkForm_Click(int index);
    void optAusrichtung_Click(int index);
    void optFarbe_Click(int index);
    void updwnSchriftgrad_Change(int value);
    // Text synchronisation: a change in one box is copied into the other two.
    void messageChanged(QPlainTextEdit* source);
    QList<QPlainTextEdit*> messageBoxes() const;

    QButtonGroup* m_alignmentGroup = nullptr;
    QButtonGroup* m_colorGroup = nullptr;
};

// The editor's colour option for a stored colour value: its palette index, 0 (yellow) for any
// value outside the palette.
int EditorColorIndex(qint32 color);
// Text as a note holds it (lines joined by CR LF) and as a text box holds it (lines joined by LF).
QString NoteTextToBox(const QString& noteText);
QString BoxTextToNote(const QString& boxText);
