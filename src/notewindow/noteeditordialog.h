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
// m_sizeEdit.
class SpinBoxWithText : public QSpinBox {
    Q_OBJECT

public:
    using QSpinBox::lineEdit;
    using QSpinBox::QSpinBox;
};

// The editor of one note's text, alignment, font style, size and colour, with a live preview in
// its text boxes. It knows nothing of notes: the caller fills it (fill), calls showModal
// and on 1 reads it back (readBack).
class NoteEditorDialog : public ProtocolDialog {
    Q_OBJECT

public:
    explicit NoteEditorDialog(QWidget* parent = nullptr);
    ~NoteEditorDialog() override;

    // Captions the note commands give the dialog.
    static QString newNoteCaption() { return tr("Neue Notiz"); }
    static QString editNoteCaption() { return tr("Notiz bearbeiten"); }
    static QString helpPageName() { return QStringLiteral("ch2_new.html"); }

    // Sets the controls from a note: text, alignment, the three styles, size and colour, each
    // through its preview. A colour outside the palette selects yellow.
    void fill(const NoteData& note);
    // The note as the controls say: the editable fields of `note` replaced, the rest kept.
    NoteData readBack(NoteData note = NoteData()) const;

    // The state of the controls, as the rest of the program asks for it.
    QString messageText() const; // the note text, lines joined by CR LF
    qint32 selectedAlignment() const;
    qint32 selectedColor() const; // the stored colour value
    qint32 fontSize() const;      // the up-down value

private:
    // The controls, in tab order. Their object names are the ones the help pages and tests use
    // (txtMessage, optAusrichtung0-2, chkForm0-2, txtSchriftgrad, updwnSchriftgrad, Label1,
    // optFarbe0-3, cmdOK, cmdAbbrechen, Picture1, txtMessageZentr, txtMessageRechts).
    QPlainTextEdit* m_textEdit = nullptr;
    QRadioButton* m_alignmentOptions[3] = {}; // 0 links, 1 rechts, 2 zentriert
    QCheckBox* m_styleChecks[3] = {};         // 0 unterstrichen, 1 fett, 2 kursiv
    QLineEdit* m_sizeEdit = nullptr;
    SpinBoxWithText* m_sizeSpin = nullptr;
    QLabel* m_sizeLabel = nullptr;
    QRadioButton* m_colorOptions[4] = {}; // 0 gelb, 1 grün, 2 rot, 3 blau
    QPushButton* m_okButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QWidget* m_colorFrame = nullptr;
    QPlainTextEdit* m_centredTextEdit = nullptr;
    QPlainTextEdit* m_rightTextEdit = nullptr;

    QPlainTextEdit* makeMessageBox(Qt::Alignment alignment);
    // The preview handlers: each acts on all three text boxes.
    void onStyleToggled(int index);
    void onAlignmentChosen(int index);
    void onColorChosen(int index);
    void onSizeChanged(int value);
    // Text synchronisation: a change in one box is copied into the other two.
    void messageChanged(QPlainTextEdit* source);
    QList<QPlainTextEdit*> messageBoxes() const;

    QButtonGroup* m_alignmentGroup = nullptr;
    QButtonGroup* m_colorGroup = nullptr;
};

// The editor's colour option for a stored colour value: its palette index, 0 (yellow) for any
// value outside the palette.
int editorColorIndex(qint32 color);
// Text as a note holds it (lines joined by CR LF) and as a text box holds it (lines joined by LF).
QString noteTextToBox(const QString& noteText);
QString boxTextToNote(const QString& boxText);
