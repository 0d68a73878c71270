/*
 * Drives the note editor dialog through its real controls, mostly with simulated keys and clicks,
 * and checks what it shows and what it gives back. fill() puts a note into the controls,
 * readBack() builds a note from them, and between the two the tests watch the previews in three
 * text boxes that share one text. A table-driven test runs once for each row of the function with
 * the same name and the suffix _data. Tests of closing run the dialog modally and act from a
 * queued callback. A fake screen sets the colour depth, on which the displayed note colours
 * depend.
 */
#include "notewindow/noteeditordialog.h"
#include "platform/help.h"
#include "platform/screen.h"
#include "platform/windowgeometry.h"
#include "support/arrangement.h"
#include "support/testenv.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextDocument>
#include <QTimer>
#include <functional>

// Lets a NoteData be a column of the test table in roundTrip_data() and be fetched again. It has
// to stand outside any namespace and before its first use.
Q_DECLARE_METATYPE(NoteData)

namespace {

// The lowest byte is red, then green, then blue, the reverse of the usual hex notation. 0x94FEFE
// gives red 254, green 254, blue 148, a pale yellow.
QColor fromValue(qint32 value)
{
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

// The editor's controls, found by the object names the help pages use.
struct Controls {
    // Only borrows the pointers: the widgets belong to the dialog, so this must be created after
    // it and not be used once it is gone.
    explicit Controls(const NoteEditorDialog& d)
        : text(child<QPlainTextEdit>(d, QStringLiteral("txtMessage"))),
          rightText(child<QPlainTextEdit>(d, QStringLiteral("txtMessageRechts"))),
          centredText(child<QPlainTextEdit>(d, QStringLiteral("txtMessageZentr"))),
          sizeEdit(child<QLineEdit>(d, QStringLiteral("txtSchriftgrad"))),
          sizeSpin(child<QSpinBox>(d, QStringLiteral("updwnSchriftgrad"))),
          ok(child<QPushButton>(d, QStringLiteral("cmdOK"))),
          cancel(child<QPushButton>(d, QStringLiteral("cmdAbbrechen")))
    {
        // The digit at the end of an object name is the array index, and for alignments it is also
        // the value stored in the note.
        for (int i = 0; i < 3; ++i) {
            alignments[i] = child<QRadioButton>(d, QStringLiteral("optAusrichtung%1").arg(i));
            styles[i] = child<QCheckBox>(d, QStringLiteral("chkForm%1").arg(i));
        }
        for (int i = 0; i < 4; ++i) {
            colors[i] = child<QRadioButton>(d, QStringLiteral("optFarbe%1").arg(i));
        }
    }
    QPlainTextEdit* text;
    QPlainTextEdit* rightText;
    QPlainTextEdit* centredText;
    QLineEdit* sizeEdit;
    QSpinBox* sizeSpin;
    QPushButton* ok;
    QPushButton* cancel;
    QRadioButton* alignments[3] = {}; // 0 links, 1 rechts, 2 zentriert
    QCheckBox* styles[3] = {};        // 0 unterstrichen, 1 fett, 2 kursiv
    QRadioButton* colors[4] = {};     // 0 gelb, 1 grün, 2 rot, 3 blau
};

// The three text boxes: left, right and centred.
QList<QPlainTextEdit*> boxes(const Controls& c)
{
    // The order follows the alignment values, so boxes(c)[alignment] is the box shown for that
    // alignment. Several tests index the list this way.
    return {c.text, c.rightText, c.centredText};
}

// showModal() blocks until the dialog closes, so the action is queued first and runs once the
// dialog's event loop turns. The action has to end the dialog itself, by a button, a key or
// reject(), or the test hangs. With the dialog as context object, the timer drops the action if
// the dialog is destroyed first.
QDialog::DialogCode showModalAnd(NoteEditorDialog& dialog, std::function<void()> whileWaiting)
{
    QTimer::singleShot(0, &dialog, std::move(whileWaiting));
    return dialog.showModal();
}

NoteData note(const QString& text, qint32 alignment, bool underlined, bool bold, bool italic,
              qint32 size, qint32 color)
{
    NoteData n;
    n.text = text;
    n.alignment = alignment;
    n.underlined = underlined;
    n.bold = bold;
    n.italic = italic;
    n.fontSize = size;
    n.color = color;
    // Fields the editor does not touch, which must survive a read-back.
    n.creationTime = QStringLiteral("17.12.2002, 14:03:27");
    n.foreground = true;
    // Four different numbers, so two swapped fields would show when whole notes are compared.
    n.left = 1500;
    n.top = 2250;
    n.width = 4005;
    n.height = 3000;
    return n;
}

} // namespace

class tst_NoteEditorDialog : public QObject {
    Q_OBJECT

private:
    // A member, so it stands in for the screen in all tests of the class. The first number is the
    // colour depth, which colourPreview() replaces with a fake screen of its own.
    FakeScreen m_screen{24, 15, 15};

private Q_SLOTS:
    void designState()
    {
        NoteEditorDialog d;
        const Controls c(d);
        QCOMPARE(d.windowTitle(), NoteEditorDialog::newNoteCaption());
        QCOMPARE(d.helpPage(), QStringLiteral("ch2_new.html"));
        const Qt::WindowFlags flags = d.windowFlags();
        QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        // The window type is a value spread over several shared bits, not a single flag, so it is
        // cut out with the mask and compared as a whole.
        QCOMPARE(flags & Qt::WindowType_Mask, Qt::Tool); // no task-bar button

        QCOMPARE(c.text->toPlainText(), QString());
        QVERIFY(c.alignments[0]->isChecked());
        for (QCheckBox* check : c.styles) {
            QVERIFY(!check->isChecked());
        }
        QCOMPARE(c.sizeSpin->value(), 12);
        QCOMPARE(c.sizeSpin->minimum(), 8);
        QCOMPARE(c.sizeSpin->maximum(), 25);
        QCOMPARE(c.sizeSpin->singleStep(), 1);
        QCOMPARE(c.sizeEdit->text(), QStringLiteral("12"));
        QCOMPARE(c.sizeEdit->maxLength(), 2);
        QVERIFY(c.sizeEdit->alignment() & Qt::AlignHCenter);
        QVERIFY(c.colors[0]->isChecked());
        QVERIFY(!c.ok->isEnabled());
        // With neither button as default or auto-default, Enter is left to the text box.
        // enterMakesANewLine() shows the effect; switching one of these on would let Enter press a
        // button.
        QVERIFY(!c.ok->isDefault());
        QVERIFY(!c.ok->autoDefault());
        QVERIFY(!c.cancel->autoDefault());
        // The dialog is not shown in this test, so isVisible() would be false for each box.
        // isHidden() tells which of them were hidden explicitly.
        QVERIFY(!c.text->isHidden());
        QVERIFY(c.rightText->isHidden());
        QVERIFY(c.centredText->isHidden());

        // In the order of boxes(): left, right, centred. Each box has a fixed alignment of its
        // own, and the options choose which box is seen instead of realigning one.
        const Qt::Alignment alignments[3] = {Qt::AlignLeft, Qt::AlignRight, Qt::AlignHCenter};
        for (int i = 0; i < 3; ++i) {
            QPlainTextEdit* box = boxes(c)[i];
            QCOMPARE(box->document()->defaultTextOption().alignment(), alignments[i]);
            QCOMPARE(box->palette().color(QPalette::Base), fromValue(0x94FEFE));
            QCOMPARE(box->font().family(), QStringLiteral("Arial"));
            QCOMPARE(box->font().pointSize(), 12);
            QCOMPARE(box->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        }
        // The three styles show their captions in their own style.
        QVERIFY(c.styles[0]->font().underline());
        QVERIFY(c.styles[1]->font().bold());
        QVERIFY(c.styles[2]->font().italic());
        // The colour captions are written in their colours.
        const qint32 captionColors[4] = {0x00FFFF, 0x00FF00, 0x0000FF, 0xFF0000};
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(c.colors[i]->palette().color(QPalette::WindowText),
                     fromValue(captionColors[i]));
        }
    }

    void captions_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        const char* const rows[][2] = {
            {"optAusrichtung0", "links"},   {"optAusrichtung2", "zentriert"},
            {"optAusrichtung1", "rechts"},  {"chkForm0", "unterstrichen"},
            {"chkForm1", "fett"},           {"chkForm2", "kursiv"},
            {"Label1", "Schriftgrad"},      {"optFarbe0", "gelb"},
            {"optFarbe1", "grün"},          {"optFarbe2", "rot"},
            {"optFarbe3", "blau"},          {"cmdOK", "&OK"},
            {"cmdAbbrechen", "A&bbrechen"},
        };
        for (const auto& row : rows) {
            // The caption doubles as the row name. It needs UTF-8 because of the umlaut in one of
            // them, while the object names are plain ASCII.
            QTest::newRow(row[1]) << QString::fromLatin1(row[0]) << QString::fromUtf8(row[1]);
        }
    }
    void captions()
    {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        NoteEditorDialog d;
        auto* w = d.findChild<QWidget*>(name);
        QVERIFY(w);
        // Push buttons, radio buttons and check boxes share text() through QAbstractButton; the
        // label has to be asked separately. The text includes the ampersand that marks the
        // shortcut letter, so that is compared too.
        if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            QCOMPARE(b->text(), caption);
        } else if (auto* l = qobject_cast<QLabel*>(w)) {
            QCOMPARE(l->text(), caption);
        }
    }

    // The text box on top; below it the alignment options (a group of their own in Picture1),
    // the styles with the size, the colours, each a column from left to right; OK at the bottom
    // left, cancel at the bottom right.
    void arrangement_data()
    {
        using Arrangement::Relation;
        QTest::addColumn<QString>("control");
        QTest::addColumn<Relation>("relation");
        QTest::addColumn<QString>("reference");
        // On screen the alignment options run 0, 2, 1: left, centred, right. The numbers in the
        // names do not follow the layout, and tabOrder() expects the same sequence.
        const struct {
            const char* control;
            Relation relation;
            const char* reference;
        } rows[] = {
            {"Picture1", Relation::Below, "txtMessage"},
            {"chkForm0", Relation::Below, "txtMessage"},
            {"optFarbe0", Relation::Below, "txtMessage"},
            {"optAusrichtung0", Relation::Inside, "Picture1"},
            {"optAusrichtung2", Relation::Below, "optAusrichtung0"},
            {"optAusrichtung1", Relation::Below, "optAusrichtung2"},
            {"optAusrichtung1", Relation::Inside, "Picture1"},
            {"chkForm0", Relation::RightOf, "Picture1"},
            {"chkForm1", Relation::Below, "chkForm0"},
            {"chkForm2", Relation::Below, "chkForm1"},
            {"updwnSchriftgrad", Relation::Below, "chkForm2"},
            {"Label1", Relation::RightOf, "updwnSchriftgrad"},
            {"optFarbe0", Relation::RightOf, "chkForm0"},
            {"optFarbe1", Relation::Below, "optFarbe0"},
            {"optFarbe2", Relation::Below, "optFarbe1"},
            {"optFarbe3", Relation::Below, "optFarbe2"},
            {"optFarbe3", Relation::RightOf, "Label1"},
            {"cmdOK", Relation::Below, "Picture1"},
            {"cmdOK", Relation::Below, "updwnSchriftgrad"},
            {"cmdOK", Relation::SameLeft, "txtMessage"},
            {"cmdAbbrechen", Relation::RightOf, "cmdOK"},
            {"cmdAbbrechen", Relation::Below, "optFarbe3"},
            {"cmdAbbrechen", Relation::SameRight, "txtMessage"},
        };
        for (const auto& r : rows) {
            QTest::addRow("%s, %s", r.control, r.reference)
                << QString::fromLatin1(r.control) << r.relation << QString::fromLatin1(r.reference);
        }
    }
    void arrangement()
    {
        QFETCH(QString, control);
        QFETCH(Arrangement::Relation, relation);
        QFETCH(QString, reference);
        NoteEditorDialog d;
        d.show();
        // Positions are final only after the layout has run for a shown window, so the comparison
        // has to wait for it.
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        // Looked up as a plain QWidget because the table names controls of many classes, and only
        // their geometry counts.
        const QWidget* c = child<QWidget>(d, control);
        const QWidget* r = child<QWidget>(d, reference);
        QVERIFY2(Arrangement::holds(c, relation, r), qPrintable(Arrangement::describe(c, r)));
    }

    // The dialog keeps a smallest size that shows every control and may grow; the text box
    // takes the room. The three text boxes take turns at one place.
    void growsWithItsTextBox()
    {
        NoteEditorDialog d;
        const Controls c(d);
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QVERIFY(d.minimumWidth() > 0 && d.minimumHeight() > 0);
        QVERIFY(d.maximumWidth() > d.minimumWidth());
        QVERIFY(d.maximumHeight() > d.minimumHeight());
        // The left box is the one visible at the start, so its geometry is the reference for the
        // other two.
        const QRect place = c.text->geometry();
        for (int option : {2, 1}) {
            c.alignments[option]->click();
            // The layout moves a newly shown box in a later pass of the event loop, hence the
            // comparison that retries until it fits.
            QTRY_COMPARE(boxes(c)[option]->geometry(), place);
        }
        // Back to the left box, whose size is measured next; a hidden box would not follow the
        // layout.
        c.alignments[0]->click();
        const QSize before = c.text->size();
        d.resize(d.width() + 100, d.height() + 80);
        // The whole gain must go to the text box: 100 wider and 80 higher, with nothing left over
        // for the rows of controls below.
        QTRY_COMPARE(c.text->size(), before + QSize(100, 80));
    }

    void tabOrder()
    {
        NoteEditorDialog d;
        const Controls c(d);
        d.show();
        // The alignment options come in their order on screen, 0, 2, 1. The two hidden text boxes
        // stand at the end: being hidden does not take a widget out of the focus chain, so the
        // walk below meets them too.
        QWidget* expected[] = {c.text,      c.alignments[0], c.alignments[2], c.alignments[1],
                               c.styles[0], c.styles[1],     c.styles[2],     c.sizeSpin,
                               c.colors[0], c.colors[1],     c.colors[2],     c.colors[3],
                               c.ok,        c.cancel,        c.centredText,   c.rightText};
        QList<QWidget*> chain;
        QWidget* w = c.text;
        // The focus chain is a ring, so the walk ends when it is back at the left text box. The
        // limit of 40 collected widgets stops it should that box not come round again. Widgets
        // that Tab does not reach, such as captions, are passed over.
        do {
            if (w->focusPolicy() & Qt::TabFocus) {
                chain.append(w);
            }
            w = w->nextInFocusChain();
        } while (w != c.text && chain.size() < 40);
        QList<QWidget*> wanted(std::begin(expected), std::end(expected));
        // The spin box hands its focus to its line edit; compare the controls themselves.
        for (QWidget*& w : chain) {
            if (w == c.sizeEdit) {
                w = c.sizeSpin;
            }
        }
        // Drops what is not in the expected list, such as helper widgets inside the controls, so
        // that the order of the known controls is compared alone.
        chain.removeIf([&](QWidget* w) { return !wanted.contains(w); });
        // Spin box and line edit now both stand as the spin box, side by side, and are merged into
        // one. std::unique joins neighbours only, so a control that turned up a second time
        // elsewhere would still fail the comparison.
        chain.erase(std::unique(chain.begin(), chain.end()), chain.end());
        QCOMPARE(chain, wanted);
    }

    void roundTrip_data()
    {
        // The rows cover the three alignments, the four colours and both ends of the size range, 8
        // and 25. Line breaks are written as CR LF because other forms do not come back unchanged,
        // see lineBreaksBetweenNoteAndBox(). The row with tags shows that markup is kept as plain
        // text.
        QTest::addColumn<NoteData>("original");
        QTest::newRow("plain yellow")
            << note("Milch kaufen", 0, false, false, false, 12, NoteColor::Yellow);
        QTest::newRow("right, underlined, green")
            << note("a", 1, true, false, false, 8, NoteColor::Green);
        QTest::newRow("centred, bold, red")
            << note("Zeile 1\r\nZeile 2\r\n\r\nEnde", 2, false, true, false, 25, NoteColor::Red);
        QTest::newRow("left, italic, blue")
            << note("Tab\tim Text", 0, false, false, true, 17, NoteColor::Blue);
        QTest::newRow("all styles, trailing line break")
            << note("Grüße & <b>Markup</b>\r\n", 2, true, true, true, 9, NoteColor::Green);
    }
    void roundTrip()
    {
        QFETCH(NoteData, original);
        NoteEditorDialog d;
        const Controls c(d);
        d.setWindowTitle(NoteEditorDialog::editNoteCaption());
        d.fill(original);
        // The original is also the base, so the fields without a control match anyway and the
        // comparison weighs the edited ones. The controls are checked one by one afterwards,
        // because errors in fill() and readBack() could cancel each other out.
        QCOMPARE(d.readBack(original), original);

        // The controls say the same, one by one.
        QCOMPARE(c.text->toPlainText(), noteTextToBox(original.text));
        QVERIFY(c.alignments[original.alignment]->isChecked());
        QCOMPARE(c.styles[0]->isChecked(), original.underlined);
        QCOMPARE(c.styles[1]->isChecked(), original.bold);
        QCOMPARE(c.styles[2]->isChecked(), original.italic);
        QCOMPARE(c.sizeSpin->value(), original.fontSize);
        QCOMPARE(c.sizeEdit->text(), QString::number(original.fontSize));
        // Alignment is an index already, but the colour is stored as a value and has to be looked
        // up in the palette first.
        QVERIFY(c.colors[NoteColor::indexOf(original.color)]->isChecked());
        QVERIFY(c.ok->isEnabled());

        // Filling ran every preview: the visible box and the look of all three.
        QPlainTextEdit* const visible[3] = {c.text, c.rightText, c.centredText};
        for (QPlainTextEdit* box : boxes(c)) {
            QCOMPARE(box->isHidden(), box != visible[original.alignment]);
            QCOMPARE(box->toPlainText(), c.text->toPlainText());
            QCOMPARE(box->font().underline(), original.underlined);
            QCOMPARE(box->font().bold(), original.bold);
            QCOMPARE(box->font().italic(), original.italic);
            QCOMPARE(box->font().pointSize(), original.fontSize);
            // The background is the colour as shown at the current depth, not necessarily the
            // value kept in the note.
            QCOMPARE(box->palette().color(QPalette::Base),
                     fromValue(displayColor(original.color, Platform::colorDepth())));
        }
    }

    // The base differs from the untouched dialog in each field the editor controls: alignment 1
    // against 0, all styles against none, size 20 against 12, blue against yellow. A value wrongly
    // taken from the base would show at once, while time, foreground and place must come from it.
    void readBackLeavesTheOtherFieldsAlone()
    {
        NoteEditorDialog d;
        const Controls c(d);
        QTest::keyClicks(c.text, QStringLiteral("neu"));
        const NoteData base = note("alt", 1, true, true, true, 20, NoteColor::Blue);
        const NoteData back = d.readBack(base);
        QCOMPARE(back.text, QStringLiteral("neu"));
        QCOMPARE(back.alignment, 0);
        QVERIFY(!back.bold && !back.italic && !back.underlined);
        QCOMPARE(back.fontSize, 12);
        QCOMPARE(back.color, NoteColor::Yellow);
        QCOMPARE(back.creationTime, base.creationTime);
        QCOMPARE(back.foreground, base.foreground);
        QCOMPARE(back.left, base.left);
        QCOMPARE(back.height, base.height);
    }

    void colourOutsideThePaletteSelectsYellow()
    {
        NoteEditorDialog d;
        const Controls c(d);
        // Blue is chosen first so that yellow has to come from fill() and not from the initial
        // state.
        c.colors[3]->setChecked(true);
        d.fill(note("x", 0, false, false, false, 12, 0x123456));
        QVERIFY(c.colors[0]->isChecked());
        // The foreign colour is not remembered: reading back gives yellow, so confirming such a
        // note changes its colour.
        QCOMPARE(d.readBack().color, NoteColor::Yellow);
        QCOMPARE(c.text->palette().color(QPalette::Base),
                 fromValue(displayColor(NoteColor::Yellow, Platform::colorDepth())));
    }

    // The box knows only LF and the note gets CR LF back, so a lone LF or CR is turned into CR LF
    // by mere filling and reading. A CR LF pair counts as one break: the last row has two of them
    // and must give two LF, not four.
    void lineBreaksBetweenNoteAndBox_data()
    {
        QTest::addColumn<QString>("noteText");
        QTest::addColumn<QString>("boxText");
        QTest::addColumn<QString>("readBack");
        QTest::newRow("CR LF") << "a\r\nb"
                               << "a\nb"
                               << "a\r\nb";
        QTest::newRow("lone LF") << "a\nb"
                                 << "a\nb"
                                 << "a\r\nb";
        QTest::newRow("lone CR") << "a\rb"
                                 << "a\nb"
                                 << "a\r\nb";
        QTest::newRow("two CR LF") << "a\r\n\r\nb"
                                   << "a\n\nb"
                                   << "a\r\n\r\nb";
    }
    void lineBreaksBetweenNoteAndBox()
    {
        QFETCH(QString, noteText);
        QFETCH(QString, boxText);
        QFETCH(QString, readBack);
        // The conversion is checked by itself first, then through the dialog, so a failure tells
        // which of the two is at fault.
        QCOMPARE(noteTextToBox(noteText), boxText);
        NoteEditorDialog d;
        const Controls c(d);
        NoteData n;
        n.text = noteText;
        d.fill(n);
        QCOMPARE(c.text->toPlainText(), boxText);
        QCOMPARE(d.messageText(), readBack);
    }

    void stylePreview_data()
    {
        QTest::addColumn<int>("index");
        QTest::newRow("unterstrichen") << 0;
        QTest::newRow("fett") << 1;
        QTest::newRow("kursiv") << 2;
    }
    void stylePreview()
    {
        QFETCH(int, index);
        NoteEditorDialog d;
        const Controls c(d);
        d.show();
        // Picks the one font property that belongs to the row: 0 underline, 1 bold, 2 italic, the
        // same numbering as the check boxes.
        auto style = [index](const QFont& f) {
            return index == 0 ? f.underline() : index == 1 ? f.bold() : f.italic();
        };
        QTest::mouseClick(c.styles[index], Qt::LeftButton);
        QVERIFY(c.styles[index]->isChecked());
        for (QPlainTextEdit* box : boxes(c)) {
            QVERIFY(style(box->font()));
            // Only this style changed.
            int on = box->font().underline() + box->font().bold() + box->font().italic();
            // The three booleans add up to the number of styles switched on, so 1 means that the
            // click did not touch the other two.
            QCOMPARE(on, 1);
        }
        // A second click on the same check box must take the style away again in all three boxes,
        // including the two that are hidden.
        QTest::mouseClick(c.styles[index], Qt::LeftButton);
        for (QPlainTextEdit* box : boxes(c)) {
            QVERIFY(!style(box->font()));
        }
    }

    void alignmentPreview_data()
    {
        QTest::addColumn<int>("index");
        QTest::newRow("rechts") << 1;
        QTest::newRow("zentriert") << 2;
        QTest::newRow("links after another") << 0;
    }
    void alignmentPreview()
    {
        QFETCH(int, index);
        NoteEditorDialog d;
        const Controls c(d);
        d.show();
        // Left is checked from the start, and clicking a checked radio button changes nothing. For
        // the row that tests left, the way therefore leads over right first; in the other rows
        // this click has no effect.
        QTest::mouseClick(c.alignments[index == 0 ? 1 : 0], Qt::LeftButton);
        QTest::mouseClick(c.alignments[index], Qt::LeftButton);
        QVERIFY(c.alignments[index]->isChecked());
        const QList<QPlainTextEdit*> all = boxes(c);
        for (int i = 0; i < 3; ++i) {
            // Here the dialog is shown, so isVisible() can be asked directly. Exactly one box may
            // be visible, the one with the chosen index.
            QCOMPARE(all[i]->isVisible(), i == index);
        }
        // The colour options are a group of their own: choosing an alignment keeps the colour.
        QVERIFY(c.colors[0]->isChecked());
        QCOMPARE(d.readBack().alignment, index);
    }

    void colourPreview_data()
    {
        QTest::addColumn<int>("depth");
        QTest::addColumn<int>("index");
        QTest::newRow("grün, true colour") << 24 << 1;
        QTest::newRow("rot, true colour") << 24 << 2;
        QTest::newRow("blau, true colour") << 24 << 3;
        QTest::newRow("blau, 256 colours") << 8 << 3;
        QTest::newRow("gelb after another, 16 colours") << 4 << 0;
    }
    void colourPreview()
    {
        QFETCH(int, depth);
        QFETCH(int, index);
        // Made before the dialog, so that the constructor already works with this depth and not
        // with that of the member.
        FakeScreen screen(depth);
        NoteEditorDialog d;
        const Controls c(d);
        d.show();
        // Yellow is the initial choice, so the row for yellow goes over red first; otherwise its
        // click would change nothing.
        QTest::mouseClick(c.colors[index == 0 ? 2 : 0], Qt::LeftButton);
        QTest::mouseClick(c.colors[index], Qt::LeftButton);
        QVERIFY(c.colors[index]->isChecked());
        // The expected colour is computed for the depth of the row, because at low depths the
        // screen may not show the palette value itself.
        const QColor wanted =
            fromValue(displayColor(NoteColor::Palette[index], Platform::colorDepth()));
        for (QPlainTextEdit* box : boxes(c)) {
            QCOMPARE(box->palette().color(QPalette::Base), wanted);
        }
        QVERIFY(c.alignments[0]->isChecked());
        // The note keeps the palette value whatever the screen shows. Reading the background back
        // instead would let the depth of one screen alter the stored colour.
        QCOMPARE(d.readBack().color, NoteColor::Palette[index]);
    }

    void sizePreview()
    {
        NoteEditorDialog d;
        const Controls c(d);
        d.show();
        c.sizeEdit->setFocus();
        // The keys go to the line edit, but the spin box takes the steps: two from 12 give 14. The
        // preview must follow in the hidden boxes as well.
        QTest::keyClick(c.sizeEdit, Qt::Key_Up);
        QTest::keyClick(c.sizeEdit, Qt::Key_Up);
        QCOMPARE(c.sizeSpin->value(), 14);
        for (QPlainTextEdit* box : boxes(c)) {
            QCOMPARE(box->font().pointSize(), 14);
        }
        QCOMPARE(d.readBack().fontSize, 14);
    }

    void sizeStaysWithinItsRange_data()
    {
        QTest::addColumn<int>("steps");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("value");
        // From the initial 12, twenty steps up would reach 32 and stop at 25; ten steps down would
        // reach 2 and stop at 8.
        QTest::newRow("up past 25") << 20 << int(Qt::Key_Up) << 25;
        QTest::newRow("down past 8") << 10 << int(Qt::Key_Down) << 8;
    }
    void sizeStaysWithinItsRange()
    {
        QFETCH(int, steps);
        QFETCH(int, key);
        QFETCH(int, value);
        NoteEditorDialog d;
        const Controls c(d);
        d.show();
        for (int i = 0; i < steps; ++i) {
            QTest::keyClick(c.sizeEdit, Qt::Key(key));
        }
        QCOMPARE(c.sizeSpin->value(), value);
        // The centred box is hidden here, which shows that the limit also holds for a preview
        // nobody sees at the moment.
        QCOMPARE(c.centredText->font().pointSize(), value);
    }

    void typedSizeIsTheSpinBoxValue()
    {
        NoteEditorDialog d;
        const Controls c(d);
        d.show();
        c.sizeEdit->setFocus();
        c.sizeEdit->selectAll();
        // One digit more than the field takes. The test leaves open which digits remain and
        // demands only that the text stays within two characters, that the value stays between 8
        // and 25 and that readBack() gives that same value.
        QTest::keyClicks(c.sizeEdit, QStringLiteral("199"));
        QVERIFY(c.sizeEdit->text().size() <= 2);
        const int value = c.sizeSpin->value();
        QVERIFY(value >= 8 && value <= 25);
        QCOMPARE(d.readBack().fontSize, value);
        c.sizeEdit->selectAll();
        // Typing passes through "2", which is below the minimum but may still become a valid
        // number. The spin box has to let it stand until the second digit makes it 20.
        QTest::keyClicks(c.sizeEdit, QStringLiteral("20"));
        QCOMPARE(c.sizeSpin->value(), 20);
        QCOMPARE(c.text->font().pointSize(), 20);
    }

    void textSynchronisation_data()
    {
        QTest::addColumn<int>("alignment");
        QTest::newRow("typed in the left box") << 0;
        QTest::newRow("typed in the right box") << 1;
        QTest::newRow("typed in the centred box") << 2;
    }
    void textSynchronisation()
    {
        // Typing in any of the three boxes must reach the other two. The alignment is clicked
        // first because that brings the box to be typed in to the front.
        QFETCH(int, alignment);
        NoteEditorDialog d;
        const Controls c(d);
        d.show();
        QTest::mouseClick(c.alignments[alignment], Qt::LeftButton);
        QPlainTextEdit* box = boxes(c)[alignment == 1 ? 1 : alignment == 2 ? 2 : 0];
        QVERIFY(box->isVisible());
        box->setFocus();
        QTest::keyClicks(box, QStringLiteral("Hallo"));
        QTest::keyClick(box, Qt::Key_Return);
        QTest::keyClicks(box, QStringLiteral("Welt"));
        for (QPlainTextEdit* b : boxes(c)) {
            QCOMPARE(b->toPlainText(), QStringLiteral("Hallo\nWelt"));
        }
        QVERIFY(c.ok->isEnabled());
        // The same break in two forms: LF inside the box, CR LF in the text handed out for the
        // note.
        QCOMPARE(d.messageText(), QStringLiteral("Hallo\r\nWelt"));
        // Back to the left: the same text is there.
        QTest::mouseClick(c.alignments[0], Qt::LeftButton);
        QCOMPARE(c.text->toPlainText(), QStringLiteral("Hallo\nWelt"));
        // Emptying the box that was typed in disables OK again.
        box->selectAll();
        // In the rows for right and centred this box is hidden by now. The key is sent to it
        // directly, and its empty text must still reach the other two and the OK button.
        QTest::keyClick(box, Qt::Key_Delete);
        for (QPlainTextEdit* b : boxes(c)) {
            QCOMPARE(b->toPlainText(), QString());
        }
        QVERIFY(!c.ok->isEnabled());
    }

    void okEnabledOnlyWithText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("one letter") << "a" << true;
        // Blanks and line breaks count as text: the button depends on whether the text is empty,
        // not on whether there is something to read.
        QTest::newRow("one space") << " " << true;
        QTest::newRow("only a line break") << "\n" << true;
        QTest::newRow("nothing") << "" << false;
    }
    void okEnabledOnlyWithText()
    {
        QFETCH(QString, text);
        QFETCH(bool, enabled);
        NoteEditorDialog d;
        const Controls c(d);
        QVERIFY(!c.ok->isEnabled());
        // Set in a hidden box and by the program, not by typing, so OK has to follow the shared
        // text and not the keys in the visible box. Clearing the left box must then disable it
        // again.
        c.centredText->setPlainText(text);
        QCOMPARE(c.ok->isEnabled(), enabled);
        c.text->clear();
        QVERIFY(!c.ok->isEnabled());
        // An edited note whose text is deleted cannot be confirmed either.
        NoteData n;
        n.text = QStringLiteral("vorher");
        d.fill(n);
        // Filling must enable OK by itself, or an existing note could not be confirmed without
        // first changing its text.
        QVERIFY(c.ok->isEnabled());
        c.text->selectAll();
        QTest::keyClick(c.text, Qt::Key_Backspace);
        QVERIFY(!c.ok->isEnabled());
    }

    void okConfirms()
    {
        NoteEditorDialog d;
        const Controls c(d);
        const QDialog::DialogCode result = showModalAnd(d, [&] {
            QTest::keyClicks(c.text, QStringLiteral("Termin"));
            QTest::mouseClick(c.ok, Qt::LeftButton);
        });
        QCOMPARE(result, QDialog::Accepted);
        QVERIFY(!d.isVisible());
        // Closing hides the dialog but does not destroy it, so the caller can read the note after
        // showModal() has returned.
        QCOMPARE(d.readBack().text, QStringLiteral("Termin"));
    }

    void disabledOkDoesNotConfirm()
    {
        NoteEditorDialog d;
        const Controls c(d);
        // Starts with a value other than the expected one, so the check below fails if the action
        // did not run at all.
        DialogState state = DialogState::Unused;
        const QDialog::DialogCode result = showModalAnd(d, [&] {
            QTest::mouseClick(c.ok, Qt::LeftButton);
            // Taken right after the click, while the dialog is still open. The reject() that
            // follows is needed to end the modal loop and would change the state.
            state = d.state();
            d.reject();
        });
        QCOMPARE(state, DialogState::Waiting);
        QCOMPARE(result, QDialog::Rejected);
    }

    void enterMakesANewLine()
    {
        NoteEditorDialog d;
        const Controls c(d);
        DialogState state = DialogState::Unused;
        showModalAnd(d, [&] {
            c.text->setFocus();
            QTest::keyClicks(c.text, QStringLiteral("a"));
            // Return and the Enter of the number pad are different keys, so both are tried. Each
            // adds one break, which makes two CR LF between a and b.
            QTest::keyClick(c.text, Qt::Key_Return);
            QTest::keyClick(c.text, Qt::Key_Enter);
            QTest::keyClicks(c.text, QStringLiteral("b"));
            state = d.state();
            d.reject();
        });
        QCOMPARE(state, DialogState::Waiting); // no default button took the Enter
        QCOMPARE(d.messageText(), QStringLiteral("a\r\n\r\nb"));
    }

    void cancelWays_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Abbrechen") << "button";
        QTest::newRow("Escape in the text box") << "escape";
        QTest::newRow("Escape in the size field") << "escape-size";
        QTest::newRow("close box") << "close";
    }
    void cancelWays()
    {
        QFETCH(QString, how);
        NoteEditorDialog d;
        const Controls c(d);
        NoteData original = note("unverändert", 2, true, false, true, 10, NoteColor::Red);
        d.fill(original);
        const QDialog::DialogCode result = showModalAnd(d, [&] {
            // Text and colour are changed before cancelling, so each way out is tried with pending
            // edits and has to work without a question in between.
            QTest::keyClicks(c.text, QStringLiteral(" neu"));
            QTest::mouseClick(c.colors[3], Qt::LeftButton);
            if (how == "button") {
                QTest::mouseClick(c.cancel, Qt::LeftButton);
            } else if (how == "escape") {
                // The key goes to a control inside the dialog, which must let Escape through. The
                // size field gets a row of its own because its line edit belongs to the spin box.
                QTest::keyClick(c.text, Qt::Key_Escape);
            } else if (how == "escape-size") {
                QTest::keyClick(c.sizeEdit, Qt::Key_Escape);
            } else {
                // close() reports false although the dialog ends: it must leave as a cancelled
                // dialog, which the state and the result below confirm. A failing QVERIFY leaves
                // only this callback, not the test function.
                QVERIFY(!d.close());
            }
        });
        QCOMPARE(result, QDialog::Rejected);
        QCOMPARE(d.state(), DialogState::Cancelled);
        QVERIFY(!d.isVisible());
    }

    void f1OpensTheEditorPage_data()
    {
        QTest::addColumn<QString>("where");
        QTest::newRow("text box") << "text";
        QTest::newRow("size field") << "size";
        QTest::newRow("colour option") << "colour";
    }
    void f1OpensTheEditorPage()
    {
        QFETCH(QString, where);
        setHelpFolderCandidates({QStringLiteral(TAVLIN_BINARY_DIR)});
        // Stands in for the system's shell and records what would be opened, so no browser starts.
        // The fake message box likewise records any message, and none is expected.
        FakeShell shell;
        FakeMessageBox messages;
        NoteEditorDialog d;
        const Controls c(d);
        showModalAnd(d, [&] {
            // The branches have different widget types, so each is cast to QWidget* to give the
            // conditional one common type.
            QWidget* target = where == "text"   ? static_cast<QWidget*>(c.text)
                              : where == "size" ? static_cast<QWidget*>(c.sizeEdit)
                                                : static_cast<QWidget*>(c.colors[2]);
            QTest::keyClick(target, Qt::Key_F1);
            d.reject();
        });
        // Reset before the checks, because a failing QCOMPARE returns at once and the folder would
        // then stay set for the tests that follow.
        setHelpFolderCandidates({});
        QCOMPARE(shell.opened.size(), 1);
        QCOMPARE(shell.opened.first(),
                 QUrl::fromLocalFile(QStringLiteral(TAVLIN_BINARY_DIR "/hilfe/ch2_new.html")));
        QVERIFY(messages.shown.isEmpty());
        // F1 must be used up as a help key and leave no text in the box.
        QCOMPARE(c.text->toPlainText(), QString());
    }
};

// The moc file is included after the class because a Q_OBJECT class defined in a .cpp needs its
// generated code in the same translation unit.
TAVLIN_TEST_MAIN(tst_NoteEditorDialog)
#include "tst_noteeditordialog.moc"
