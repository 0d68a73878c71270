/*
 * Lets the user edit a note's text, font, alignment and colour, working on a NoteData and not on
 * the note window. FillFromNote loads the controls, and ReadBack returns a copy of a note with the
 * edited fields replaced. Three text boxes lie on the same spot, one for each alignment, and only
 * the one that matches the chosen option is shown. messageChanged keeps their texts equal and the
 * option handlers format all three alike, so switching alignment needs no copying and txtMessage
 * can be read even while it is hidden.
 */
#include "notewindow/frmproperties.h"

#include "platform/windowgeometry.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextDocument>

namespace {

// A colour value red + 256 * green + 65536 * blue as Qt colour.
QColor toQColor(qint32 value)
{
    // The lowest byte is red, so 0x00FFFF is yellow (red 255, green 255, blue 0) and 0xFF0000 is
    // blue.
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

// Background of the text boxes until optFarbe_Click first runs. The constructor checks the first
// colour before the signals are connected, so that does not repaint them.
constexpr qint32 DesignBackground = 0x94FEFE;

} // namespace

// The result indexes optFarbe, so the -1 for a colour outside the palette becomes 0. Confirming
// the dialog for such a note therefore replaces its colour with the first palette entry.
int EditorColorIndex(qint32 color)
{
    const int index = NoteColor::indexOf(color);
    return index < 0 ? 0 : index;
}

QString NoteTextToBox(const QString& noteText)
{
    QString text = noteText;
    // The pairs have to go first: if single carriage returns were replaced before them, "a\r\nb"
    // would become "a\n\nb", with an extra empty line.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

// The counterpart of NoteTextToBox. It expects line ends without carriage returns, as the text box
// delivers them; an existing "\r\n" would come out as "\r\r\n".
QString BoxTextToNote(const QString& boxText)
{
    QString text = boxText;
    // Both Unicode separators become plain line feeds first, so that the last step turns every
    // kind of line end into the same pair.
    text.replace(QChar::LineSeparator, u'\n');
    text.replace(QChar::ParagraphSeparator, u'\n');
    text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return text;
}

// Creates the controls, gives them their starting values and connects the signals last, so none of
// the handlers runs while some controls are still missing.
frmProperties::frmProperties(QWidget* parent) : ProtocolDialog(parent)
{
    setObjectName(QStringLiteral("frmProperties"));
    setWindowTitle(NewNoteCaption());
    setHelpPage(HelpPageName());
    setFixedSize(TwipsToPixels(5070, 4080));
    // The control sizes are made for a small dialog font.
    QFont dialogFont(QStringLiteral("Arial"));
    dialogFont.setPointSizeF(8.25);
    setFont(dialogFont);

    // Tab 0: the left-aligned text box; the centred and right-aligned ones (17, 18) lie on it.
    txtMessage = makeMessageBox(Qt::AlignLeft);
    txtMessage->setObjectName(QStringLiteral("txtMessage"));

    // Tabs 1 to 3: the alignment options, a group of their own inside Picture1.
    Picture1 = new QWidget(this);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    Picture1->setGeometry(TwipsToPixels(240, 1920, 975, 1335));
    m_alignmentGroup = new QButtonGroup(this);
    struct AlignmentOption {
        int index;
        const char* caption;
        double top;
        double width;
    };
    // Listed from top to bottom as shown, which is not the order of the numbers. The index is the
    // alignment value that SelectedAlignment returns, so centred (2) stands before right (1) and
    // the indices must not be renumbered.
    for (const AlignmentOption& o :
         {AlignmentOption{0, "links", 0, 735}, AlignmentOption{2, "zentriert", 480, 975},
          AlignmentOption{1, "rechts", 960, 855}}) {
        auto* option = new QRadioButton(QString::fromUtf8(o.caption), Picture1);
        option->setObjectName(QStringLiteral("optAusrichtung%1").arg(o.index));
        option->setGeometry(TwipsToPixels(0, o.top, o.width, 255));
        m_alignmentGroup->addButton(option, o.index);
        optAusrichtung[o.index] = option;
    }
    optAusrichtung[0]->setChecked(true);

    // Tabs 4 to 6: the styles, each caption shown in its own style.
    struct StyleOption {
        const char* caption;
        double top;
        double width;
    };
    // The position is the index into chkForm: 0 underlined, 1 bold, 2 italic. chkForm_Click,
    // FillFromNote and ReadBack rely on the same order.
    const StyleOption styles[3] = {
        {"unterstrichen", 1920, 1335}, {"fett", 2280, 735}, {"kursiv", 2640, 855}};
    for (int i = 0; i < 3; ++i) {
        auto* check = new QCheckBox(QString::fromUtf8(styles[i].caption), this);
        check->setObjectName(QStringLiteral("chkForm%1").arg(i));
        check->setGeometry(TwipsToPixels(1920, styles[i].top, styles[i].width, 255));
        QFont f = check->font();
        f.setUnderline(i == 0);
        f.setBold(i == 1);
        f.setItalic(i == 2);
        check->setFont(f);
        chkForm[i] = check;
    }

    // Tabs 7 and 8: the font size, a spin box whose text field is txtSchriftgrad.
    updwnSchriftgrad = new SpinBoxWithText(this);
    updwnSchriftgrad->setObjectName(QStringLiteral("updwnSchriftgrad"));
    // The range is set before the value, because setValue cuts a number to the range in force at
    // that moment.
    updwnSchriftgrad->setRange(MinFontSize, MaxFontSize);
    updwnSchriftgrad->setSingleStep(1);
    updwnSchriftgrad->setValue(DefaultFontSize);
    updwnSchriftgrad->setAlignment(Qt::AlignCenter);
    updwnSchriftgrad->setGeometry(TwipsToPixels(1875, 3000, 270 + 225, 285));
    // The field belongs to the spin box; txtSchriftgrad is only a second way to reach it and must
    // not be deleted separately.
    txtSchriftgrad = updwnSchriftgrad->lineEdit();
    txtSchriftgrad->setObjectName(QStringLiteral("txtSchriftgrad"));
    txtSchriftgrad->setMaxLength(2);

    Label1 = new QLabel(QStringLiteral("Schriftgrad"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(TwipsToPixels(2430, 3045, 855, 255));

    // Tabs 10 to 13: the colours, each caption written in its colour.
    m_colorGroup = new QButtonGroup(this);
    struct ColorOption {
        const char* caption;
        qint32 captionColor;
        double top;
        double width;
    };
    // The position is both the button's id in the group and the index into NoteColor::Palette, so
    // the order must match the palette. The values here colour only the captions and are not what
    // a note stores.
    const ColorOption colors[4] = {{"gelb", 0x00FFFF, 1920, 735},
                                   {"grün", 0x00FF00, 2280, 735},
                                   {"rot", 0x0000FF, 2640, 615},
                                   {"blau", 0xFF0000, 3000, 735}};
    for (int i = 0; i < 4; ++i) {
        auto* option = new QRadioButton(QString::fromUtf8(colors[i].caption), this);
        option->setObjectName(QStringLiteral("optFarbe%1").arg(i));
        option->setGeometry(TwipsToPixels(3960, colors[i].top, colors[i].width, 255));
        QPalette pal = option->palette();
        // Which of the two palette roles paints the caption depends on the widget style, so both
        // are set.
        pal.setColor(QPalette::WindowText, toQColor(colors[i].captionColor));
        pal.setColor(QPalette::ButtonText, toQColor(colors[i].captionColor));
        option->setPalette(pal);
        m_colorGroup->addButton(option, i);
        optFarbe[i] = option;
    }
    optFarbe[0]->setChecked(true);

    // Tabs 14 and 15. Enter in the text box makes a new line, so neither button is a default.
    cmdOK = new QPushButton(QStringLiteral("&OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setGeometry(TwipsToPixels(240, 3480, 1575, 375));
    cmdOK->setAutoDefault(false);
    cmdOK->setDefault(false);
    // Matches the empty text box; messageChanged enables the button as soon as there is text.
    cmdOK->setEnabled(false);
    cmdAbbrechen = new QPushButton(QStringLiteral("A&bbrechen"), this);
    cmdAbbrechen->setObjectName(QStringLiteral("cmdAbbrechen"));
    cmdAbbrechen->setGeometry(TwipsToPixels(3240, 3480, 1575, 375));
    cmdAbbrechen->setAutoDefault(false);
    cmdAbbrechen->setDefault(false);

    // Created after txtMessage, so these two lie above it. They are hidden explicitly because
    // showing the dialog would otherwise show them as well and cover the left-aligned box.
    txtMessageZentr = makeMessageBox(Qt::AlignHCenter);
    txtMessageZentr->setObjectName(QStringLiteral("txtMessageZentr"));
    txtMessageZentr->hide();
    txtMessageRechts = makeMessageBox(Qt::AlignRight);
    txtMessageRechts->setObjectName(QStringLiteral("txtMessageRechts"));
    txtMessageRechts->hide();

    // Needed because the creation order differs from the wanted one. The alignment options go 0,
    // 2, 1, which is how they stand on the screen.
    QWidget* tabOrder[] = {txtMessage,  optAusrichtung[0], optAusrichtung[2], optAusrichtung[1],
                           chkForm[0],  chkForm[1],        chkForm[2],        updwnSchriftgrad,
                           optFarbe[0], optFarbe[1],       optFarbe[2],       optFarbe[3],
                           cmdOK,       cmdAbbrechen,      txtMessageZentr,   txtMessageRechts};
    // Each call links one neighbouring pair, so the chain starts at the second entry, and the
    // array order alone decides the sequence.
    for (size_t i = 1; i < std::size(tabOrder); ++i) {
        setTabOrder(tabOrder[i - 1], tabOrder[i]);
    }
    txtMessage->setFocus();

    for (int i = 0; i < 3; ++i) {
        connect(chkForm[i], &QCheckBox::toggled, this, [this, i] { chkForm_Click(i); });
    }
    connect(m_alignmentGroup, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        // Changing an option reports twice, once for the button released and once for the one
        // pressed; only the latter names the new choice.
        if (checked) {
            optAusrichtung_Click(id);
        }
    });
    connect(m_colorGroup, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (checked) {
            optFarbe_Click(id);
        }
    });
    connect(updwnSchriftgrad, &QSpinBox::valueChanged, this,
            &frmProperties::updwnSchriftgrad_Change);
    for (QPlainTextEdit* box : messageBoxes()) {
        connect(box, &QPlainTextEdit::textChanged, this, [this, box] { messageChanged(box); });
    }
    connect(cmdOK, &QPushButton::clicked, this, [this] {
        // The button is enabled only while there is text; nothing else to check.
        if (!MessageText().isEmpty()) {
            accept();
        }
    });
    connect(cmdAbbrechen, &QPushButton::clicked, this, &frmProperties::reject);
}

frmProperties::~frmProperties() = default;

// Makes one of the three boxes. They share position, colours and font and differ only in
// alignment, so that swapping them looks like one box whose text moves.
QPlainTextEdit* frmProperties::makeMessageBox(Qt::Alignment alignment)
{
    auto* box = new QPlainTextEdit(this);
    box->setGeometry(TwipsToPixels(270, 120, 4575, 1575));
    // A permanent scroll bar keeps the text width constant, so the lines do not wrap anew when the
    // text outgrows the box.
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Tab moves on to the next control and so cannot be typed into a note.
    box->setTabChangesFocus(true);
    // A plain text box has no alignment setting of its own, so it goes through the document's
    // default option, which also covers text entered later. Changing a copy keeps the other
    // options.
    QTextOption option = box->document()->defaultTextOption();
    option.setAlignment(alignment);
    box->document()->setDefaultTextOption(option);
    QFont f(QStringLiteral("Arial"));
    f.setPointSize(DefaultFontSize);
    box->setFont(f);
    QPalette pal = box->palette();
    pal.setColor(QPalette::Base, toQColor(DesignBackground));
    pal.setColor(QPalette::Text, Qt::black);
    box->setPalette(pal);
    return box;
}

QList<QPlainTextEdit*> frmProperties::messageBoxes() const
{
    return {txtMessage, txtMessageRechts, txtMessageZentr};
}

// Reads the state from the check box itself, so FillFromNote can call it directly as well as the
// signal. Each box's own font is copied and changed in one attribute, which leaves size and the
// other styles alone.
void frmProperties::chkForm_Click(int index)
{
    const bool on = chkForm[index]->isChecked();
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

// The index must be one of the three alignment values, otherwise all boxes would be hidden. The
// button ids and the check in FillFromNote see to that.
void frmProperties::optAusrichtung_Click(int index)
{
    txtMessage->setVisible(index == NoteAlignment::Left);
    txtMessageRechts->setVisible(index == NoteAlignment::Right);
    txtMessageZentr->setVisible(index == NoteAlignment::Centre);
}

void frmProperties::optFarbe_Click(int index)
{
    // Goes through DisplayColor as the note window does, so the dialog shows the colour the note
    // will have. The index is not checked here; it comes from the button ids 0 to 3 or from
    // EditorColorIndex.
    const QColor background = toQColor(DisplayColor(NoteColor::Palette[index]));
    for (QPlainTextEdit* box : messageBoxes()) {
        QPalette pal = box->palette();
        pal.setColor(QPalette::Base, background);
        box->setPalette(pal);
    }
}

void frmProperties::updwnSchriftgrad_Change(int value)
{
    for (QPlainTextEdit* box : messageBoxes()) {
        QFont f = box->font();
        f.setPointSize(value);
        box->setFont(f);
    }
}

// Typing "x" into the centred box writes it to txtMessage, whose own change signal enters here
// again, enables OK and fills the right-aligned box. Back in the first call all texts are equal
// and nothing more is written.
void frmProperties::messageChanged(QPlainTextEdit* source)
{
    const QString text = source->toPlainText();
    // Testing this one box is enough, since text typed into either of the others is copied to it
    // and arrives here with txtMessage as the source.
    if (source == txtMessage) {
        cmdOK->setEnabled(!text.isEmpty());
    }
    // A box that already holds the text is left alone, so the copying stops after one pass.
    for (QPlainTextEdit* box : messageBoxes()) {
        if (box != source && box->toPlainText() != text) {
            // setPlainText resets the cursor and the undo history of its box, which is one more
            // reason never to write to the box being typed in.
            box->setPlainText(text);
        }
    }
}

// Calls each handler itself after setting its control, because Qt signals only changes: an option
// that is already checked or a size that is already set would otherwise leave the boxes with their
// old format.
void frmProperties::FillFromNote(const NoteData& note)
{
    // The change signal copies the text to the other two boxes and enables OK when it is not
    // empty.
    txtMessage->setPlainText(NoteTextToBox(note.text));

    // The value is used as an array index below, so a number outside the three alignments, such as
    // 7, is turned into left first.
    const qint32 alignment =
        note.alignment >= NoteAlignment::Left && note.alignment <= NoteAlignment::Centre
            ? note.alignment
            : NoteAlignment::Left;
    optAusrichtung[alignment]->setChecked(true);
    optAusrichtung_Click(alignment);

    const bool styles[3] = {note.underlined, note.bold, note.italic};
    for (int i = 0; i < 3; ++i) {
        chkForm[i]->setChecked(styles[i]);
        chkForm_Click(i);
    }

    updwnSchriftgrad->setValue(note.fontSize);
    // Takes the size back from the spin box and not from the note, because a size outside the
    // range has been cut to the nearest limit. ReadBack returns that limit too.
    updwnSchriftgrad_Change(updwnSchriftgrad->value());

    const int color = EditorColorIndex(note.color);
    optFarbe[color]->setChecked(true);
    optFarbe_Click(color);
}

QString frmProperties::MessageText() const
{
    return BoxTextToNote(txtMessage->toPlainText());
}

// The button's index is the alignment value itself. The final return is only a fallback, as the
// group keeps one option checked.
qint32 frmProperties::SelectedAlignment() const
{
    for (qint32 i = 0; i < 3; ++i) {
        if (optAusrichtung[i]->isChecked()) {
            return i;
        }
    }
    return NoteAlignment::Left;
}

qint32 frmProperties::SelectedColor() const
{
    for (int i = 0; i < 4; ++i) {
        if (optFarbe[i]->isChecked()) {
            // Returns the palette value that notes store, neither the caption's colour nor the one
            // DisplayColor gives for the screen.
            return NoteColor::Palette[i];
        }
    }
    return NoteColor::Yellow;
}

qint32 frmProperties::FontSize() const
{
    return updwnSchriftgrad->value();
}

// Takes the note by value and overwrites only what the dialog edits, so creation time, position,
// size and foreground flag pass through. The caller's own note stays unchanged until it uses the
// result.
NoteData frmProperties::ReadBack(NoteData note) const
{
    note.bold = chkForm[1]->isChecked();
    note.italic = chkForm[2]->isChecked();
    note.underlined = chkForm[0]->isChecked();
    note.alignment = SelectedAlignment();
    note.fontSize = FontSize();
    note.text = MessageText();
    note.color = SelectedColor();
    return note;
}
