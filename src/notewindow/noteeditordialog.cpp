/*
 * Builds the note editor and moves one note's editable fields into its controls and back out
 * again. Three text boxes of different alignment lie in one grid cell and mirror each other's
 * text; choosing an alignment only changes which of them is visible. The constructor makes and
 * arranges the controls and connects their signals last. After that, fill pushes a note through
 * the same handlers that a user's clicks run, so preview and controls agree. readBack takes its
 * values from the controls, not from the preview, and reads the text from m_textEdit alone.
 */
#include "notewindow/noteeditordialog.h"

#include "notewindow/notelayout.h"
#include "platform/screen.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextDocument>

namespace {

// The text boxes keep this colour until onColorChosen first runs; checking the first colour option
// in the constructor does not replace it, as nothing is connected by then.
constexpr qint32 DesignBackground = 0x94FEFE;

} // namespace

int editorColorIndex(qint32 color)
{
    const int index = NoteColor::indexOf(color);
    return index < 0 ? 0 : index;
}

QString noteTextToBox(const QString& noteText)
{
    QString text = noteText;
    // The pairs must go before the single CRs: "a\r\nb" becomes "a\nb" here, while replacing CR
    // first would give "a\n\nb".
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

QString boxTextToNote(const QString& boxText)
{
    QString text = boxText;
    // Both Unicode separators become LF first, so that the last step gives them a CR as well. The
    // input must not hold CR LF already: that step would turn it into CR CR LF.
    text.replace(QChar::LineSeparator, u'\n');
    text.replace(QChar::ParagraphSeparator, u'\n');
    text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return text;
}

NoteEditorDialog::NoteEditorDialog(QWidget* parent) : ProtocolDialog(parent)
{
    setObjectName(QStringLiteral("frmProperties"));
    setWindowTitle(newNoteCaption());
    setHelpPage(helpPageName());

    // The text box across the top; below it three columns: the alignment options, the styles
    // with the size (its label right of the field) below them, the colours; at the bottom OK
    // on the left and cancel on the right.
    auto* grid = new QGridLayout(this);

    // Tab 0: the left-aligned text box; the centred and right-aligned ones (17, 18) lie on it.
    m_textEdit = makeMessageBox(Qt::AlignLeft);
    m_textEdit->setObjectName(QStringLiteral("txtMessage"));

    // Tabs 1 to 3: the alignment options, a group of their own inside m_colorFrame.
    m_colorFrame = new QWidget(this);
    m_colorFrame->setObjectName(QStringLiteral("Picture1"));
    auto* alignmentColumn = new QVBoxLayout(m_colorFrame);
    alignmentColumn->setContentsMargins(0, 0, 0, 0);
    m_alignmentGroup = new QButtonGroup(this);
    struct AlignmentOption {
        int index;
        const char* caption;
    };
    // The list is in display order, top to bottom, while index is the stored alignment value. The
    // index serves as group id and array slot, so the options can be rearranged here without
    // touching the handlers or selectedAlignment.
    for (const AlignmentOption& o :
         {AlignmentOption{0, QT_TR_NOOP("links")}, AlignmentOption{2, QT_TR_NOOP("zentriert")},
          AlignmentOption{1, QT_TR_NOOP("rechts")}}) {
        auto* option = new QRadioButton(tr(o.caption), m_colorFrame);
        option->setObjectName(QStringLiteral("optAusrichtung%1").arg(o.index));
        // The three options spread over the height of the other two columns.
        if (alignmentColumn->count() > 0) {
            alignmentColumn->addStretch(1);
        }
        alignmentColumn->addWidget(option, 0, Qt::AlignLeft);
        m_alignmentGroup->addButton(option, o.index);
        m_alignmentOptions[o.index] = option;
    }
    // Matches the state the boxes start in: m_textEdit visible, the other two hidden.
    m_alignmentOptions[0]->setChecked(true);
    grid->addWidget(m_colorFrame, 1, 0, 4, 1);

    // Tabs 4 to 6: the styles, each caption shown in its own style.
    const char* const styles[3] = {QT_TR_NOOP("unterstrichen"), QT_TR_NOOP("fett"),
                                   QT_TR_NOOP("kursiv")};
    // The index order 0 underlined, 1 bold, 2 italic is shared with onStyleToggled, fill and
    // readBack; change it in all of them or in none.
    for (int i = 0; i < 3; ++i) {
        auto* check = new QCheckBox(tr(styles[i]), this);
        check->setObjectName(QStringLiteral("chkForm%1").arg(i));
        grid->addWidget(check, 1 + i, 1, Qt::AlignLeft);
        QFont f = check->font();
        f.setUnderline(i == 0);
        f.setBold(i == 1);
        f.setItalic(i == 2);
        check->setFont(f);
        m_styleChecks[i] = check;
    }

    // Tabs 7 and 8: the font size, a spin box whose text field is m_sizeEdit.
    m_sizeSpin = new SpinBoxWithText(this);
    m_sizeSpin->setObjectName(QStringLiteral("updwnSchriftgrad"));
    // The range comes before the value because a spin box forces each value into its current
    // range. It also limits the size that fill passes in.
    m_sizeSpin->setRange(MinFontSize, MaxFontSize);
    m_sizeSpin->setSingleStep(1);
    m_sizeSpin->setValue(DefaultFontSize);
    m_sizeSpin->setAlignment(Qt::AlignCenter);
    m_sizeEdit = m_sizeSpin->lineEdit();
    m_sizeEdit->setObjectName(QStringLiteral("txtSchriftgrad"));
    m_sizeEdit->setMaxLength(2);

    m_sizeLabel = new QLabel(tr("Schriftgrad"), this);
    m_sizeLabel->setObjectName(QStringLiteral("Label1"));
    // The label stands after the box, so a screen reader does not find it as the box's name.
    m_sizeSpin->setAccessibleName(m_sizeLabel->text());
    m_sizeEdit->setAccessibleName(m_sizeLabel->text());
    auto* sizeRow = new QHBoxLayout;
    sizeRow->addWidget(m_sizeSpin);
    sizeRow->addWidget(m_sizeLabel);
    sizeRow->addStretch(1);
    grid->addLayout(sizeRow, 4, 1);

    // Tabs 10 to 13: the colours, each caption written in its colour.
    m_colorGroup = new QButtonGroup(this);
    struct ColorOption {
        const char* caption;
        qint32 captionColor;
    };
    // The red component is the low byte: red is 0x0000FF and blue 0xFF0000. The position in this
    // table becomes the button id and is used as index into NoteColor::Palette, so both must keep
    // the same order.
    const ColorOption colors[4] = {{QT_TR_NOOP("gelb"), 0x00FFFF},
                                   {QT_TR_NOOP("grün"), 0x00FF00},
                                   {QT_TR_NOOP("rot"), 0x0000FF},
                                   {QT_TR_NOOP("blau"), 0xFF0000}};
    for (int i = 0; i < 4; ++i) {
        auto* option = new QRadioButton(tr(colors[i].caption), this);
        option->setObjectName(QStringLiteral("optFarbe%1").arg(i));
        grid->addWidget(option, 1 + i, 2, Qt::AlignLeft);
        QPalette pal = option->palette();
        pal.setColor(QPalette::WindowText, NoteLayout::qtColor(colors[i].captionColor));
        pal.setColor(QPalette::ButtonText, NoteLayout::qtColor(colors[i].captionColor));
        option->setPalette(pal);
        m_colorGroup->addButton(option, i);
        m_colorOptions[i] = option;
    }
    m_colorOptions[0]->setChecked(true);

    // Tabs 14 and 15. Enter in the text box makes a new line, so neither button is a default.
    m_okButton = new QPushButton(tr("&OK"), this);
    m_okButton->setObjectName(QStringLiteral("cmdOK"));
    m_okButton->setAutoDefault(false);
    m_okButton->setDefault(false);
    // The dialog starts without text; messageChanged enables the button as soon as m_textEdit
    // holds some.
    m_okButton->setEnabled(false);
    m_cancelButton = new QPushButton(tr("A&bbrechen"), this);
    m_cancelButton->setObjectName(QStringLiteral("cmdAbbrechen"));
    m_cancelButton->setAutoDefault(false);
    m_cancelButton->setDefault(false);
    // Both wider than their texts, as the two buttons that end the dialog.
    const int buttonWidth =
        qMax(m_okButton->sizeHint().width(), m_cancelButton->sizeHint().width()) * 5 / 4;
    // The wider size hint counts for both buttons, in integer arithmetic: hints of 75 and 90
    // pixels give 90 * 5 / 4 = 112.
    m_okButton->setMinimumWidth(buttonWidth);
    m_cancelButton->setMinimumWidth(buttonWidth);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addWidget(m_okButton);
    buttonRow->addStretch(1);
    buttonRow->addWidget(m_cancelButton);
    grid->addLayout(buttonRow, 5, 0, 1, 3);

    m_centredTextEdit = makeMessageBox(Qt::AlignHCenter);
    m_centredTextEdit->setObjectName(QStringLiteral("txtMessageZentr"));
    // An explicit hide keeps the box hidden when the dialog itself is shown; otherwise it would
    // appear together with its parent.
    m_centredTextEdit->hide();
    m_rightTextEdit = makeMessageBox(Qt::AlignRight);
    m_rightTextEdit->setObjectName(QStringLiteral("txtMessageRechts"));
    m_rightTextEdit->hide();
    // The three boxes share one place; only the one of the chosen alignment is shown.
    for (QPlainTextEdit* box : messageBoxes()) {
        grid->addWidget(box, 0, 0, 1, 3);
    }
    // Extra height goes to the text box row alone; the rows of options keep their height.
    grid->setRowStretch(0, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 1);

    QWidget* tabOrder[] = {
        m_textEdit,        m_alignmentOptions[0], m_alignmentOptions[2], m_alignmentOptions[1],
        m_styleChecks[0],  m_styleChecks[1],      m_styleChecks[2],      m_sizeSpin,
        m_colorOptions[0], m_colorOptions[1],     m_colorOptions[2],     m_colorOptions[3],
        m_okButton,        m_cancelButton,        m_centredTextEdit,     m_rightTextEdit};
    // Each call puts one control directly behind its predecessor, so the pairs have to be set from
    // front to back.
    for (size_t i = 1; i < std::size(tabOrder); ++i) {
        setTabOrder(tabOrder[i - 1], tabOrder[i]);
    }
    m_textEdit->setFocus();

    // Connected only now, so the initial values set above run no handler while controls are still
    // being made.
    for (int i = 0; i < 3; ++i) {
        connect(m_styleChecks[i], &QCheckBox::toggled, this, [this, i] { onStyleToggled(i); });
    }
    // A change of choice reports two ids, the option that goes off and the one that comes on; only
    // the second may act. The colour group below works the same way.
    connect(m_alignmentGroup, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (checked) {
            onAlignmentChosen(id);
        }
    });
    connect(m_colorGroup, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (checked) {
            onColorChosen(id);
        }
    });
    connect(m_sizeSpin, &QSpinBox::valueChanged, this, &NoteEditorDialog::onSizeChanged);
    for (QPlainTextEdit* box : messageBoxes()) {
        connect(box, &QPlainTextEdit::textChanged, this, [this, box] { messageChanged(box); });
    }
    connect(m_okButton, &QPushButton::clicked, this, [this] {
        // The button is enabled only while there is text; nothing else to check.
        if (!messageText().isEmpty()) {
            accept();
        }
    });
    connect(m_cancelButton, &QPushButton::clicked, this, &NoteEditorDialog::reject);
}

NoteEditorDialog::~NoteEditorDialog() = default;

QPlainTextEdit* NoteEditorDialog::makeMessageBox(Qt::Alignment alignment)
{
    auto* box = new QPlainTextEdit(this);
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Tab moves on to the next control instead of entering a tab character, which the tab order
    // set in the constructor relies on.
    box->setTabChangesFocus(true);
    // The box has no label of its own: the dialog's title says which note it is.
    box->setAccessibleName(tr("Notiztext"));
    // The alignment sits in the document's default option, so it applies to every paragraph and
    // never becomes part of the plain text that is copied between the boxes.
    QTextOption option = box->document()->defaultTextOption();
    option.setAlignment(alignment);
    box->document()->setDefaultTextOption(option);
    QFont f(QStringLiteral("Arial"));
    // The same size the spin box starts with, so the preview is right before the first change.
    f.setPointSize(DefaultFontSize);
    box->setFont(f);
    QPalette pal = box->palette();
    pal.setColor(QPalette::Base, NoteLayout::qtColor(DesignBackground));
    pal.setColor(QPalette::Text, Qt::black);
    box->setPalette(pal);
    return box;
}

QList<QPlainTextEdit*> NoteEditorDialog::messageBoxes() const
{
    // Callers use the pointers unchecked, so this may be called only after all three boxes have
    // been made.
    return {m_textEdit, m_rightTextEdit, m_centredTextEdit};
}

void NoteEditorDialog::onStyleToggled(int index)
{
    // The state is read from the check box and not taken from the signal, so fill can call this
    // directly. Starting from each box's own font leaves its size and the other two styles as they
    // are.
    const bool on = m_styleChecks[index]->isChecked();
    for (QPlainTextEdit* box : messageBoxes()) {
        QFont f = box->font();
        switch (index) {
        case 0:
            f.setUnderline(on);
            break;
        case 1:
            f.setBold(on);
            break;
        case 2:
            f.setItalic(on);
            break;
        default:
            break;
        }
        box->setFont(f);
    }
}

void NoteEditorDialog::onAlignmentChosen(int index)
{
    // An index outside the three alignments would hide all the boxes; fill therefore replaces such
    // a value before it calls this.
    m_textEdit->setVisible(index == NoteAlignment::Left);
    m_rightTextEdit->setVisible(index == NoteAlignment::Right);
    m_centredTextEdit->setVisible(index == NoteAlignment::Centre);
}

void NoteEditorDialog::onColorChosen(int index)
{
    // Only the preview goes through displayColor with the screen's colour depth. selectedColor
    // returns the palette value itself, so the adjustment never reaches the note. The index is not
    // checked and must be 0 to 3.
    const QColor background =
        NoteLayout::qtColor(displayColor(NoteColor::Palette[index], Platform::colorDepth()));
    for (QPlainTextEdit* box : messageBoxes()) {
        QPalette pal = box->palette();
        pal.setColor(QPalette::Base, background);
        box->setPalette(pal);
    }
}

void NoteEditorDialog::onSizeChanged(int value)
{
    for (QPlainTextEdit* box : messageBoxes()) {
        QFont f = box->font();
        f.setPointSize(value);
        box->setFont(f);
    }
}

void NoteEditorDialog::messageChanged(QPlainTextEdit* source)
{
    const QString text = source->toPlainText();
    // Text typed into another box gets here too: copying it into m_textEdit raises that box's own
    // textChanged, which updates the button.
    if (source == m_textEdit) {
        m_okButton->setEnabled(!text.isEmpty());
    }
    // A box that already holds the text is left alone, so the copying stops after one pass.
    for (QPlainTextEdit* box : messageBoxes()) {
        if (box != source && box->toPlainText() != text) {
            // Calls nest here. Typing in m_textEdit fills m_rightTextEdit, whose signal fills
            // m_centredTextEdit, whose own call finds all texts equal; back in the first call
            // nothing is left to copy. The source is never rewritten, because setPlainText would
            // reset its cursor and undo history.
            box->setPlainText(text);
        }
    }
}

void NoteEditorDialog::fill(const NoteData& note)
{
    m_textEdit->setPlainText(noteTextToBox(note.text));

    // The value is used as an array index below, so anything outside the range becomes
    // left-aligned.
    const qint32 alignment =
        note.alignment >= NoteAlignment::Left && note.alignment <= NoteAlignment::Centre
            ? note.alignment
            : NoteAlignment::Left;
    m_alignmentOptions[alignment]->setChecked(true);
    // Called directly because checking an option that is already checked emits no signal. The same
    // holds for the styles, size and colour below.
    onAlignmentChosen(alignment);

    const bool styles[3] = {note.underlined, note.bold, note.italic};
    for (int i = 0; i < 3; ++i) {
        m_styleChecks[i]->setChecked(styles[i]);
        onStyleToggled(i);
    }

    m_sizeSpin->setValue(note.fontSize);
    // Takes the value back from the spin box, which may have limited it: a note's size outside the
    // range is previewed, and later read back, as the nearest limit.
    onSizeChanged(m_sizeSpin->value());

    const int color = editorColorIndex(note.color);
    m_colorOptions[color]->setChecked(true);
    // Needed above all for yellow, which is checked from the start: without this call the boxes of
    // a new dialog would keep DesignBackground.
    onColorChosen(color);
}

QString NoteEditorDialog::messageText() const
{
    // One box is enough, as messageChanged keeps all three alike, the hidden ones included.
    return boxTextToNote(m_textEdit->toPlainText());
}

qint32 NoteEditorDialog::selectedAlignment() const
{
    for (qint32 i = 0; i < 3; ++i) {
        if (m_alignmentOptions[i]->isChecked()) {
            return i;
        }
    }
    // Not reached in normal use: the group is exclusive and has had an option checked since the
    // constructor.
    return NoteAlignment::Left;
}

qint32 NoteEditorDialog::selectedColor() const
{
    for (int i = 0; i < 4; ++i) {
        if (m_colorOptions[i]->isChecked()) {
            return NoteColor::Palette[i];
        }
    }
    return NoteColor::Yellow;
}

qint32 NoteEditorDialog::fontSize() const
{
    return m_sizeSpin->value();
}

NoteData NoteEditorDialog::readBack(NoteData note) const
{
    // The note is a copy, so the caller's object stays unchanged, and fields not assigned here
    // pass through. Fields can differ from those given to fill even without an edit: a lone CR in
    // the text returns as CR LF, and a colour outside the palette returns as yellow.
    note.bold = m_styleChecks[1]->isChecked();
    note.italic = m_styleChecks[2]->isChecked();
    note.underlined = m_styleChecks[0]->isChecked();
    note.alignment = selectedAlignment();
    note.fontSize = fontSize();
    note.text = messageText();
    note.color = selectedColor();
    return note;
}
