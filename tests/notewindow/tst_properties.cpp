/*
 * Drives the note editor dialog by simulated keys and clicks and compares what its controls show
 * with the note that ReadBack returns. Every test builds its own dialog; many then fill it through
 * FillFromNote or by input before they look at the text boxes, the options or the result. The
 * three text boxes hold the same text in three alignments, and one of them is shown at a time.
 * Tests of confirming and cancelling run the modal loop through showModalAnd. A slot ending in
 * _data supplies the rows for the slot it is named after.
 */
#include "notewindow/frmproperties.h"
#include "platform/help.h"
#include "platform/windowgeometry.h"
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

// Gives NoteData a meta-type, which the data column of roundTrip uses to carry whole notes. The
// macro has to stand at global scope, so it comes before the anonymous namespace.
Q_DECLARE_METATYPE(NoteData)

namespace {

// Colour values keep red in the lowest byte and blue in the third, the reverse of the usual RRGGBB
// reading: 0x0000FF gives QColor(255, 0, 0), which is red, and 0xFF0000 gives blue.
QColor fromValue(qint32 value)
{
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

// The order left, right, centred matches the alignment numbers 0, 1, 2, so tests may index the
// list with a note's alignment. The pointers are the dialog's own widgets, so the list must not be
// used after the dialog is gone.
QList<QPlainTextEdit*> boxes(const frmProperties& d)
{
    return {d.txtMessage, d.txtMessageRechts, d.txtMessageZentr};
}

// The zero timer fires once showModal has started its event loop, so whileWaiting acts on a dialog
// that is already waiting. It has to end the dialog itself, by a button, Escape, close or reject,
// or showModal does not return. Since the call blocks until then, the callback may capture the
// caller's locals by reference.
int showModalAnd(frmProperties& dialog, std::function<void()> whileWaiting)
{
    QTimer::singleShot(0, &dialog, std::move(whileWaiting));
    return dialog.showModal();
}

// Alignment is 0 for left, 1 for right, 2 for centred, and the size is in points. The remaining
// fields get fixed values, so comparing whole notes also shows a field lost on the way through the
// dialog.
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
    n.left = 1500;
    n.top = 2250;
    n.width = 4005;
    n.height = 3000;
    return n;
}

} // namespace

// Qt Test runs the private slots on one object in the order of their declaration. A failed
// QCOMPARE or QVERIFY returns from the current slot only; the slot's local dialog is then
// destroyed and the next slot starts with a new one.
class tst_Properties : public QObject {
    Q_OBJECT

private:
    // As a member, the fake screen exists before the first slot builds a dialog. The first
    // argument is the colour depth, which colourPreview overrides with a local screen.
    FakeScreen m_screen{24, 15, 15};

private Q_SLOTS:
    // Pins the state of a dialog that has had neither a note nor any input;
    // readBackLeavesTheOtherFieldsAlone relies on the same defaults of left, 12 points and yellow.
    void designState()
    {
        frmProperties d;
        QCOMPARE(d.windowTitle(), frmProperties::NewNoteCaption());
        QCOMPARE(d.helpPage(), QStringLiteral("ch2_new.html"));
        // Sizes are written in twips and converted by the function under use, so the expected
        // pixels follow the screen's resolution.
        QCOMPARE(d.size(), TwipsToPixels(5070, 4080));
        QCOMPARE(d.minimumSize(), d.maximumSize()); // not resizable
        const Qt::WindowFlags flags = d.windowFlags();
        QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        // The window type is a number within the flag word, not a single bit, so it is masked out
        // and compared as a whole.
        QCOMPARE(flags & Qt::WindowType_Mask, Qt::Tool); // no task-bar button

        QCOMPARE(d.txtMessage->toPlainText(), QString());
        QVERIFY(d.optAusrichtung[0]->isChecked());
        for (QCheckBox* c : d.chkForm) {
            QVERIFY(!c->isChecked());
        }
        QCOMPARE(d.updwnSchriftgrad->value(), 12);
        QCOMPARE(d.updwnSchriftgrad->minimum(), 8);
        QCOMPARE(d.updwnSchriftgrad->maximum(), 25);
        QCOMPARE(d.updwnSchriftgrad->singleStep(), 1);
        QCOMPARE(d.txtSchriftgrad->text(), QStringLiteral("12"));
        QCOMPARE(d.txtSchriftgrad->maxLength(), 2);
        QVERIFY(d.txtSchriftgrad->alignment() & Qt::AlignHCenter);
        QVERIFY(d.optFarbe[0]->isChecked());
        QVERIFY(!d.cmdOK->isEnabled());
        // QDialog makes its push buttons auto-default unless told otherwise, and such a button
        // would answer Enter pressed elsewhere in the dialog. enterMakesANewLine checks the
        // effect.
        QVERIFY(!d.cmdOK->isDefault());
        QVERIFY(!d.cmdOK->autoDefault());
        QVERIFY(!d.cmdAbbrechen->autoDefault());
        // The dialog has not been shown, so isVisible would be false for each box. isHidden tells
        // whether the box itself was hidden explicitly.
        QVERIFY(!d.txtMessage->isHidden());
        QVERIFY(d.txtMessageRechts->isHidden());
        QVERIFY(d.txtMessageZentr->isHidden());

        const Qt::Alignment alignments[3] = {Qt::AlignLeft, Qt::AlignRight, Qt::AlignHCenter};
        for (int i = 0; i < 3; ++i) {
            QPlainTextEdit* box = boxes(d)[i];
            QCOMPARE(box->geometry(), TwipsToPixels(270, 120, 4575, 1575));
            QCOMPARE(box->document()->defaultTextOption().alignment(), alignments[i]);
            // 0x94FEFE splits into red 0xFE, green 0xFE and blue 0x94, a pale yellow rather than
            // the pure yellow used for the caption.
            QCOMPARE(box->palette().color(QPalette::Base), fromValue(0x94FEFE));
            QCOMPARE(box->font().family(), QStringLiteral("Arial"));
            QCOMPARE(box->font().pointSize(), 12);
            QCOMPARE(box->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        }
        // The three styles show their captions in their own style.
        QVERIFY(d.chkForm[0]->font().underline());
        QVERIFY(d.chkForm[1]->font().bold());
        QVERIFY(d.chkForm[2]->font().italic());
        // The colour captions are written in their colours.
        const qint32 captionColors[4] = {0x00FFFF, 0x00FF00, 0x0000FF, 0xFF0000};
        // In option order these are yellow, green, red and blue; the third value, 0x0000FF, is red
        // because the low byte is red.
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(d.optFarbe[i]->palette().color(QPalette::WindowText),
                     fromValue(captionColors[i]));
        }
    }

    // Each QRect only carries four twip numbers: left, top, width, height. The alignment options
    // stand on screen as left, centred, right, while their indexes run 0, 2, 1.
    void captionsAndGeometry_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QRect>("twips");
        // Alignment options lie inside Picture1 (240, 1920), so their rectangles are relative.
        QTest::newRow("links") << "optAusrichtung0"
                               << "links" << QRect(0, 0, 735, 255);
        QTest::newRow("zentriert") << "optAusrichtung2"
                                   << "zentriert" << QRect(0, 480, 975, 255);
        QTest::newRow("rechts") << "optAusrichtung1"
                                << "rechts" << QRect(0, 960, 855, 255);
        QTest::newRow("unterstrichen") << "chkForm0"
                                       << "unterstrichen" << QRect(1920, 1920, 1335, 255);
        QTest::newRow("fett") << "chkForm1"
                              << "fett" << QRect(1920, 2280, 735, 255);
        QTest::newRow("kursiv") << "chkForm2"
                                << "kursiv" << QRect(1920, 2640, 855, 255);
        QTest::newRow("Schriftgrad") << "Label1"
                                     << "Schriftgrad" << QRect(2430, 3045, 855, 255);
        QTest::newRow("gelb") << "optFarbe0"
                              << "gelb" << QRect(3960, 1920, 735, 255);
        QTest::newRow("grün") << "optFarbe1"
                              << "grün" << QRect(3960, 2280, 735, 255);
        QTest::newRow("rot") << "optFarbe2"
                             << "rot" << QRect(3960, 2640, 615, 255);
        QTest::newRow("blau") << "optFarbe3"
                              << "blau" << QRect(3960, 3000, 735, 255);
        QTest::newRow("OK") << "cmdOK"
                            << "&OK" << QRect(240, 3480, 1575, 375);
        QTest::newRow("Abbrechen") << "cmdAbbrechen"
                                   << "A&bbrechen" << QRect(3240, 3480, 1575, 375);
        QTest::newRow("Picture1") << "Picture1"
                                  << "" << QRect(240, 1920, 975, 1335);
        // The width joins two parts, 270 + 225 = 495 twips, so the box ends at 2370, just before
        // the label that starts at 2430.
        QTest::newRow("size spin box") << "updwnSchriftgrad"
                                       << "" << QRect(1875, 3000, 270 + 225, 285);
    }
    // Looks the control up by its object name, so renaming an object breaks its row. The lookup is
    // verified first because a null pointer would crash the geometry check.
    void captionsAndGeometry()
    {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QFETCH(QRect, twips);
        frmProperties d;
        auto* w = d.findChild<QWidget*>(name);
        QVERIFY(w);
        // Check boxes, radio buttons and push buttons all derive from QAbstractButton. For a
        // widget that is neither a button nor a label the caption column is not compared.
        if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            QCOMPARE(b->text(), caption);
        } else if (auto* l = qobject_cast<QLabel*>(w)) {
            QCOMPARE(l->text(), caption);
        }
        // geometry() is relative to the parent widget, which is why the alignment options start at
        // 0, 0.
        QCOMPARE(w->geometry(), TwipsToPixels(twips.x(), twips.y(), twips.width(), twips.height()));
    }

    // Follows the focus chain from the message box once around, reduces it to the controls of the
    // dialog and compares the order. The walk does not ask for visibility, so the two hidden text
    // boxes are expected too, at the end.
    void tabOrder()
    {
        frmProperties d;
        d.show();
        QWidget* expected[] = {
            d.txtMessage,  d.optAusrichtung[0], d.optAusrichtung[2], d.optAusrichtung[1],
            d.chkForm[0],  d.chkForm[1],        d.chkForm[2],        d.updwnSchriftgrad,
            d.optFarbe[0], d.optFarbe[1],       d.optFarbe[2],       d.optFarbe[3],
            d.cmdOK,       d.cmdAbbrechen,      d.txtMessageZentr,   d.txtMessageRechts};
        QList<QWidget*> chain;
        QWidget* w = d.txtMessage;
        // The start widget is also the end mark, so the condition is tested after the first step.
        // The limit of 40 entries keeps a chain that never returns to the start from collecting
        // without end.
        do {
            if (w->focusPolicy() & Qt::TabFocus) {
                chain.append(w);
            }
            w = w->nextInFocusChain();
        } while (w != d.txtMessage && chain.size() < 40);
        QList<QWidget*> wanted(std::begin(expected), std::end(expected));
        // The spin box hands its focus to its line edit; compare the controls themselves.
        for (QWidget*& c : chain) {
            if (c == d.txtSchriftgrad) {
                c = d.updwnSchriftgrad;
            }
        }
        // Drops focusable helper widgets that are not among the expected controls. This has to
        // come before std::unique, since a helper standing between two equal entries would keep
        // them apart.
        chain.removeIf([&](QWidget* c) { return !wanted.contains(c); });
        // The spin box and its line edit are now the same pointer, so neighbours collapse into one
        // entry. std::unique removes adjacent repeats only: a control that turns up twice at
        // separate places still fails the comparison.
        chain.erase(std::unique(chain.begin(), chain.end()), chain.end());
        QCOMPARE(chain, wanted);
    }

    // Together the rows use each alignment and each colour, and both ends of the size range, 8 and
    // 25. Texts are written with CR LF because ReadBack returns that form; a lone LF would not
    // come back equal.
    void roundTrip_data()
    {
        QTest::addColumn<NoteData>("original");
        QTest::newRow("plain yellow")
            << note("Milch kaufen", 0, false, false, false, 12, NoteColor::Yellow);
        QTest::newRow("right, underlined, green")
            << note("a", 1, true, false, false, 8, NoteColor::Green);
        QTest::newRow("centred, bold, red")
            << note("Zeile 1\r\nZeile 2\r\n\r\nEnde", 2, false, true, false, 25, NoteColor::Red);
        QTest::newRow("left, italic, blue")
            << note("Tab\tim Text", 0, false, false, true, 17, NoteColor::Blue);
        // The tags and the ampersand must stay literal characters, and the final CR LF must not be
        // trimmed.
        QTest::newRow("all styles, trailing line break")
            << note("Grüße & <b>Markup</b>\r\n", 2, true, true, true, 9, NoteColor::Green);
    }
    // Fills the dialog from a note, reads it back and expects an equal note, then looks at the
    // controls one by one so that two errors cancelling each other out are noticed.
    void roundTrip()
    {
        QFETCH(NoteData, original);
        frmProperties d;
        d.setWindowTitle(frmProperties::EditNoteCaption());
        d.FillFromNote(original);
        // The original also serves as the base that supplies the fields without a control, so the
        // comparison can cover the whole note.
        QCOMPARE(d.ReadBack(original), original);

        // The controls say the same, one by one.
        QCOMPARE(d.txtMessage->toPlainText(), NoteTextToBox(original.text));
        QVERIFY(d.optAusrichtung[original.alignment]->isChecked());
        QCOMPARE(d.chkForm[0]->isChecked(), original.underlined);
        QCOMPARE(d.chkForm[1]->isChecked(), original.bold);
        QCOMPARE(d.chkForm[2]->isChecked(), original.italic);
        QCOMPARE(d.updwnSchriftgrad->value(), original.fontSize);
        QCOMPARE(d.txtSchriftgrad->text(), QString::number(original.fontSize));
        // The note stores a colour value, not an option number; indexOf turns it into the index of
        // the radio button.
        QVERIFY(d.optFarbe[NoteColor::indexOf(original.color)]->isChecked());
        QVERIFY(d.cmdOK->isEnabled());

        // Filling ran every preview: the visible box and the look of all three.
        QPlainTextEdit* const visible[3] = {d.txtMessage, d.txtMessageRechts, d.txtMessageZentr};
        for (QPlainTextEdit* box : boxes(d)) {
            // True for exactly one shown box. With alignment 2, txtMessageZentr must not be hidden
            // and the other two must be.
            QCOMPARE(box->isHidden(), box != visible[original.alignment]);
            QCOMPARE(box->toPlainText(), d.txtMessage->toPlainText());
            QCOMPARE(box->font().underline(), original.underlined);
            QCOMPARE(box->font().bold(), original.bold);
            QCOMPARE(box->font().italic(), original.italic);
            QCOMPARE(box->font().pointSize(), original.fontSize);
            // The background shows DisplayColor of the stored colour, while ReadBack above
            // returned the stored colour itself.
            QCOMPARE(box->palette().color(QPalette::Base), fromValue(DisplayColor(original.color)));
        }
    }

    // The base note differs from the untouched dialog in each setting the editor controls, so a
    // value taken from the base by mistake shows up: alignment 1 against 0, size 20 against 12,
    // blue against yellow.
    void readBackLeavesTheOtherFieldsAlone()
    {
        frmProperties d;
        QTest::keyClicks(d.txtMessage, QStringLiteral("neu"));
        const NoteData base = note("alt", 1, true, true, true, 20, NoteColor::Blue);
        const NoteData back = d.ReadBack(base);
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
        frmProperties d;
        // Blue is chosen first because yellow is the initial choice; without this step a
        // FillFromNote that left the options alone would pass.
        d.optFarbe[3]->setChecked(true);
        d.FillFromNote(note("x", 0, false, false, false, 12, 0x123456));
        QVERIFY(d.optFarbe[0]->isChecked());
        // The unknown value 0x123456 is not kept: reading back gives yellow.
        QCOMPARE(d.ReadBack().color, NoteColor::Yellow);
        QCOMPARE(d.txtMessage->palette().color(QPalette::Base),
                 fromValue(DisplayColor(NoteColor::Yellow)));
    }

    // The box works with a single LF per line break, while a note read back always has CR LF. A
    // lone LF or CR is therefore changed by the trip: "a\rb" is shown as "a\nb" and returns as
    // "a\r\nb". CR LF has to count as one break, or two lines would become three.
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
        QCOMPARE(NoteTextToBox(noteText), boxText);
        frmProperties d;
        NoteData n;
        n.text = noteText;
        d.FillFromNote(n);
        QCOMPARE(d.txtMessage->toPlainText(), boxText);
        QCOMPARE(d.MessageText(), readBack);
    }

    void stylePreview_data()
    {
        QTest::addColumn<int>("index");
        QTest::newRow("unterstrichen") << 0;
        QTest::newRow("fett") << 1;
        QTest::newRow("kursiv") << 2;
    }
    // Clicks one style on and off and checks that all three boxes follow, the hidden ones
    // included, since a later change of alignment brings them up as they are.
    void stylePreview()
    {
        QFETCH(int, index);
        frmProperties d;
        d.show();
        auto style = [index](const QFont& f) {
            return index == 0 ? f.underline() : index == 1 ? f.bold() : f.italic();
        };
        QTest::mouseClick(d.chkForm[index], Qt::LeftButton);
        QVERIFY(d.chkForm[index]->isChecked());
        for (QPlainTextEdit* box : boxes(d)) {
            QVERIFY(style(box->font()));
            // Only this style changed.
            int on = box->font().underline() + box->font().bold() + box->font().italic();
            QCOMPARE(on, 1);
        }
        QTest::mouseClick(d.chkForm[index], Qt::LeftButton);
        for (QPlainTextEdit* box : boxes(d)) {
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
        frmProperties d;
        d.show();
        // Moves the choice away from the target first. Left is checked from the start, so for
        // index 0 the right option is clicked before it; otherwise the click on left would change
        // nothing.
        QTest::mouseClick(d.optAusrichtung[index == 0 ? 1 : 0], Qt::LeftButton);
        QTest::mouseClick(d.optAusrichtung[index], Qt::LeftButton);
        QVERIFY(d.optAusrichtung[index]->isChecked());
        const QList<QPlainTextEdit*> all = boxes(d);
        for (int i = 0; i < 3; ++i) {
            // The dialog has been shown here, so isVisible can be used, and one box at the chosen
            // index must be the visible one.
            QCOMPARE(all[i]->isVisible(), i == index);
        }
        // The colour options are a group of their own: choosing an alignment keeps the colour.
        QVERIFY(d.optFarbe[0]->isChecked());
        QCOMPARE(d.ReadBack().alignment, index);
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
    // The stored colour must not depend on the screen: the preview follows the colour depth of the
    // row, but ReadBack returns the palette value for the chosen index.
    void colourPreview()
    {
        QFETCH(int, depth);
        QFETCH(int, index);
        // Created before the dialog, so the dialog is built, used and destroyed while this depth
        // is in force.
        FakeScreen screen(depth);
        frmProperties d;
        d.show();
        // Yellow is checked from the start, so its row clicks red first to make the second click a
        // real change.
        QTest::mouseClick(d.optFarbe[index == 0 ? 2 : 0], Qt::LeftButton);
        QTest::mouseClick(d.optFarbe[index], Qt::LeftButton);
        QVERIFY(d.optFarbe[index]->isChecked());
        // Evaluated under the row's screen as well, so the expected background is the one for that
        // depth.
        const QColor wanted = fromValue(DisplayColor(NoteColor::Palette[index]));
        for (QPlainTextEdit* box : boxes(d)) {
            QCOMPARE(box->palette().color(QPalette::Base), wanted);
        }
        QVERIFY(d.optAusrichtung[0]->isChecked());
        QCOMPARE(d.ReadBack().color, NoteColor::Palette[index]);
    }

    void sizePreview()
    {
        frmProperties d;
        d.show();
        d.txtSchriftgrad->setFocus();
        // A line edit has no use for the Up key and lets it go on to the spin box, which steps by
        // 1: 12, 13, 14.
        QTest::keyClick(d.txtSchriftgrad, Qt::Key_Up);
        QTest::keyClick(d.txtSchriftgrad, Qt::Key_Up);
        QCOMPARE(d.updwnSchriftgrad->value(), 14);
        for (QPlainTextEdit* box : boxes(d)) {
            QCOMPARE(box->font().pointSize(), 14);
        }
        QCOMPARE(d.ReadBack().fontSize, 14);
    }

    void sizeStaysWithinItsRange_data()
    {
        QTest::addColumn<int>("steps");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("value");
        // From 12, 20 steps up would reach 32 and 10 steps down would reach 2, so both rows run
        // well past the limits, and the surplus steps must have no effect.
        QTest::newRow("up past 25") << 20 << int(Qt::Key_Up) << 25;
        QTest::newRow("down past 8") << 10 << int(Qt::Key_Down) << 8;
    }
    void sizeStaysWithinItsRange()
    {
        QFETCH(int, steps);
        QFETCH(int, key);
        QFETCH(int, value);
        frmProperties d;
        d.show();
        for (int i = 0; i < steps; ++i) {
            QTest::keyClick(d.txtSchriftgrad, Qt::Key(key));
        }
        QCOMPARE(d.updwnSchriftgrad->value(), value);
        // The centred box is hidden here and still has to follow the size.
        QCOMPARE(d.txtMessageZentr->font().pointSize(), value);
    }

    // Typing goes through states that are no valid size, such as the single digit 2 on the way to
    // 20, which is below the minimum of 8. The field has to accept them while the value stays
    // within 8 to 25.
    void typedSizeIsTheSpinBoxValue()
    {
        frmProperties d;
        d.show();
        d.txtSchriftgrad->setFocus();
        d.txtSchriftgrad->selectAll();
        QTest::keyClicks(d.txtSchriftgrad, QStringLiteral("199"));
        // Three digits are typed into a field with a maximum length of 2. Which value results is
        // left open; it only has to be in range and be the one that ReadBack reports.
        QVERIFY(d.txtSchriftgrad->text().size() <= 2);
        const int value = d.updwnSchriftgrad->value();
        QVERIFY(value >= 8 && value <= 25);
        QCOMPARE(d.ReadBack().fontSize, value);
        d.txtSchriftgrad->selectAll();
        QTest::keyClicks(d.txtSchriftgrad, QStringLiteral("20"));
        QCOMPARE(d.updwnSchriftgrad->value(), 20);
        QCOMPARE(d.txtMessage->font().pointSize(), 20);
    }

    void textSynchronisation_data()
    {
        QTest::addColumn<int>("alignment");
        QTest::newRow("typed in the left box") << 0;
        QTest::newRow("typed in the right box") << 1;
        QTest::newRow("typed in the centred box") << 2;
    }
    // Types into the box that belongs to the chosen alignment and expects the text in all three,
    // whichever of them was the source.
    void textSynchronisation()
    {
        QFETCH(int, alignment);
        frmProperties d;
        d.show();
        QTest::mouseClick(d.optAusrichtung[alignment], Qt::LeftButton);
        QPlainTextEdit* box = boxes(d)[alignment == 1 ? 1 : alignment == 2 ? 2 : 0];
        QVERIFY(box->isVisible());
        box->setFocus();
        QTest::keyClicks(box, QStringLiteral("Hallo"));
        // Return starts a new paragraph, which toPlainText reports as LF and MessageText as CR LF.
        QTest::keyClick(box, Qt::Key_Return);
        QTest::keyClicks(box, QStringLiteral("Welt"));
        for (QPlainTextEdit* b : boxes(d)) {
            QCOMPARE(b->toPlainText(), QStringLiteral("Hallo\nWelt"));
        }
        QVERIFY(d.cmdOK->isEnabled());
        QCOMPARE(d.MessageText(), QStringLiteral("Hallo\r\nWelt"));
        // Back to the left: the same text is there.
        QTest::mouseClick(d.optAusrichtung[0], Qt::LeftButton);
        QCOMPARE(d.txtMessage->toPlainText(), QStringLiteral("Hallo\nWelt"));
        // Emptying the box that was typed in disables OK again.
        box->selectAll();
        QTest::keyClick(box, Qt::Key_Delete);
        for (QPlainTextEdit* b : boxes(d)) {
            QCOMPARE(b->toPlainText(), QString());
        }
        QVERIFY(!d.cmdOK->isEnabled());
    }

    // Whitespace counts as text: a space or a bare line break is enough to enable OK, and nothing
    // is trimmed.
    void okEnabledOnlyWithText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("one letter") << "a" << true;
        QTest::newRow("one space") << " " << true;
        QTest::newRow("only a line break") << "\n" << true;
        QTest::newRow("nothing") << "" << false;
    }
    void okEnabledOnlyWithText()
    {
        QFETCH(QString, text);
        QFETCH(bool, enabled);
        frmProperties d;
        QVERIFY(!d.cmdOK->isEnabled());
        // The text goes into a hidden box, so OK depends on the synchronised text and not on the
        // left box alone.
        d.txtMessageZentr->setPlainText(text);
        QCOMPARE(d.cmdOK->isEnabled(), enabled);
        d.txtMessage->clear();
        QVERIFY(!d.cmdOK->isEnabled());
        // An edited note whose text is deleted cannot be confirmed either.
        NoteData n;
        n.text = QStringLiteral("vorher");
        d.FillFromNote(n);
        QVERIFY(d.cmdOK->isEnabled());
        d.txtMessage->selectAll();
        QTest::keyClick(d.txtMessage, Qt::Key_Backspace);
        QVERIFY(!d.cmdOK->isEnabled());
    }

    void okConfirms()
    {
        frmProperties d;
        const int result = showModalAnd(d, [&] {
            // Typing has to come first, because OK is disabled while the text is empty and would
            // ignore the click.
            QTest::keyClicks(d.txtMessage, QStringLiteral("Termin"));
            QTest::mouseClick(d.cmdOK, Qt::LeftButton);
        });
        QCOMPARE(result, 1);
        QVERIFY(!d.isVisible());
        // The controls keep their contents after the dialog has closed, so the caller can read the
        // note afterwards.
        QCOMPARE(d.ReadBack().text, QStringLiteral("Termin"));
    }

    void disabledOkDoesNotConfirm()
    {
        frmProperties d;
        QString tag;
        const int result = showModalAnd(d, [&] {
            QTest::mouseClick(d.cmdOK, Qt::LeftButton);
            // The tag is taken while the dialog still waits, since ending it replaces the value.
            // The reject that follows is needed to leave the loop.
            tag = d.tag();
            d.reject();
        });
        QCOMPARE(tag, DialogTag::Waiting());
        QCOMPARE(result, 0);
    }

    void enterMakesANewLine()
    {
        frmProperties d;
        QString tag;
        showModalAnd(d, [&] {
            d.txtMessage->setFocus();
            QTest::keyClicks(d.txtMessage, QStringLiteral("a"));
            // Return on the main keyboard and Enter on the keypad are different key codes; each
            // must add one line break, which gives the empty line between a and b.
            QTest::keyClick(d.txtMessage, Qt::Key_Return);
            QTest::keyClick(d.txtMessage, Qt::Key_Enter);
            QTest::keyClicks(d.txtMessage, QStringLiteral("b"));
            tag = d.tag();
            d.reject();
        });
        QCOMPARE(tag, DialogTag::Waiting()); // no default button took the Enter
        QCOMPARE(d.MessageText(), QStringLiteral("a\r\n\r\nb"));
    }

    void cancelWays_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Abbrechen") << "button";
        QTest::newRow("Escape in the text box") << "escape";
        QTest::newRow("Escape in the size field") << "escape-size";
        QTest::newRow("close box") << "close";
    }
    // Changes text and colour before leaving, so each way out is tried on an edited dialog. All
    // four must give result 0, the cancel tag and a hidden dialog.
    void cancelWays()
    {
        QFETCH(QString, how);
        frmProperties d;
        NoteData original = note("unverändert", 2, true, false, true, 10, NoteColor::Red);
        d.FillFromNote(original);
        const int result = showModalAnd(d, [&] {
            QTest::keyClicks(d.txtMessage, QStringLiteral(" neu"));
            QTest::mouseClick(d.optFarbe[3], Qt::LeftButton);
            if (how == "button") {
                QTest::mouseClick(d.cmdAbbrechen, Qt::LeftButton);
            } else if (how == "escape") {
                QTest::keyClick(d.txtMessage, Qt::Key_Escape);
            } else if (how == "escape-size") {
                // The key arrives in the line edit of the spin box and has to reach the dialog
                // from there.
                QTest::keyClick(d.txtSchriftgrad, Qt::Key_Escape);
            } else {
                // close() is expected to return false: the close event is declined, yet the dialog
                // still ends as cancelled. A failing QVERIFY in here leaves the lambda only, not
                // the test.
                QVERIFY(!d.close());
            }
        });
        QCOMPARE(result, 0);
        QCOMPARE(d.tag(), DialogTag::Cancel());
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
        FakeShell shell;
        FakeMessageBox messages;
        frmProperties d;
        showModalAnd(d, [&] {
            // The casts give the branches of the conditional one common type, which the different
            // widget classes do not have by themselves.
            QWidget* target = where == "text"   ? static_cast<QWidget*>(d.txtMessage)
                              : where == "size" ? static_cast<QWidget*>(d.txtSchriftgrad)
                                                : static_cast<QWidget*>(d.optFarbe[2]);
            QTest::keyClick(target, Qt::Key_F1);
            d.reject();
        });
        // This setting outlives the test, so it is cleared before the checks: a failing check
        // returns at once and would leave it to later tests.
        setHelpFolderCandidates({});
        // The count is checked first because first() must not be called on an empty list. It also
        // shows that one key press opens the page once.
        QCOMPARE(shell.opened.size(), 1);
        QCOMPARE(shell.opened.first(),
                 QUrl::fromLocalFile(QStringLiteral(TAVLIN_BINARY_DIR "/hilfe/ch2_new.html")));
        QVERIFY(messages.shown.isEmpty());
        QCOMPARE(d.txtMessage->toPlainText(), QString());
    }
};

// The moc output is included below because a class with Q_OBJECT is declared in this source file;
// its slots are found through that generated code.
TAVLIN_TEST_MAIN(tst_Properties)
#include "tst_properties.moc"
