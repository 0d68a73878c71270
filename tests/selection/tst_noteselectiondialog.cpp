/*
 * Checks the shared behaviour of the note selection dialogs through a small subclass that adds a
 * text field and an OK condition of its own. The tests fill a NoteList, hand its address to the
 * dialog and read back list texts, marked rows and chosen keys. Where the way a dialog ends
 * matters, showModalAnd() runs it and a callback plays the user; the callback also ends the
 * dialog, and what it saw is kept in locals that are compared afterwards. Keys are strings counted
 * from "1" in the order of adding, so the expected keys tell which note stands in which row.
 */
#include "selection/fakenotes.h"
#include "selection/noteselectiondialog.h"
#include "support/arrangement.h"
#include "support/testenv.h"

#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <functional>

#include "platform/help.h"

namespace {

// A member of the family in its smallest form; with `needsField` OK also needs a non-empty
// text field, as in the export and network dialogs.
class SampleSelectionDialog : public NoteSelectionDialog {
public:
    SampleSelectionDialog(const NoteSource* source, NoteListOrder order, bool needsField = false,
                          bool buttonsBelow = false)
        : NoteSelectionDialog(source, order, QStringLiteral("Notizenauswahl")),
          m_needsField(needsField)
    {
        // The help test creates a file of exactly this name and expects its URL to be opened, so
        // the two names must change together.
        setHelpPage(QStringLiteral("sample.html"));
        auto* root = new QVBoxLayout(this);
        field = new QLineEdit(this);
        root->addWidget(field);
        // The placing of the marking buttons is all that buttonsBelow changes; the field above and
        // the OK row underneath are the same in both forms.
        layOutNoteFrame(buttonsBelow ? MarkButtons::Below : MarkButtons::Beside);
        // Stretch 1 gives the spare height to the frame with the list; the field and the button
        // row keep their own height.
        root->addWidget(noteFrame(), 1);
        root->addLayout(okCancelRow());
        // Typing changes no mark, so without this connection OK would keep its old state after the
        // field is filled or emptied.
        connect(field, &QLineEdit::textChanged, this, &SampleSelectionDialog::updateOkButton);
    }
    // Public so that tests can type into it. The dialog owns it as its parent.
    QLineEdit* field;
    QListWidget* list() const { return noteList(); }
    QPushButton* button(const char* name) const
    {
        // Looks the button up by object name and gives nullptr if there is none, as for
        // "cmdRefresh" in a dialog without a source. Callers here use the result unchecked, so a
        // renamed button crashes the test instead of failing it.
        return findChild<QPushButton*>(QLatin1String(name));
    }

protected:
    bool okAllowed() const override
    {
        // A mark is needed in either form. A filled field alone is not enough, which the row
        // "field: no notes" covers.
        return hasMarkedEntry() && (!m_needsField || !field->text().isEmpty());
    }

private:
    bool m_needsField;
};

// Row texts from top to bottom, the same order in which chosenKeys() reports the marked rows, so
// the two lists can be compared side by side.
QStringList listTexts(const QListWidget* list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i) {
        texts.append(list->item(i)->text());
    }
    return texts;
}

} // namespace

// Each test builds its own notes and dialog, so no state passes between them. The notes are
// declared before the dialog: it holds a pointer to them, and locals are destroyed in reverse
// order.
class tst_NoteSelectionDialog : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void entryOrder_data()
    {
        QTest::addColumn<int>("order");
        QTest::addColumn<QStringList>("added");
        QTest::addColumn<QStringList>("expectedTexts");
        QTest::addColumn<QStringList>("expectedKeys");
        // The order travels through the table as an int and is cast back when the dialog is built.
        const int sorted = int(NoteListOrder::Sorted);
        const int asAdded = int(NoteListOrder::AsAdded);
        // "b" is added first and gets key "1", "A" gets "2"; sorting puts "A" on top, so the keys
        // come out as 2, 1. The next row has the same input left unsorted.
        QTest::newRow("sorted: b then A")
            << sorted << QStringList{"b", "A"} << QStringList{"A", "b"} << QStringList{"2", "1"};
        QTest::newRow("as added: b then A")
            << asAdded << QStringList{"b", "A"} << QStringList{"b", "A"} << QStringList{"1", "2"};
        // Equal texts but for case keep the order they were added in.
        QTest::newRow("sorted, equal texts stable")
            << sorted << QStringList{"x", "B", "X", "a", "x"}
            << QStringList{"a", "B", "x", "X", "x"} << QStringList{"4", "2", "1", "3", "5"};
        // By character code "Zebra" would precede "apfel", since capitals come before small
        // letters; the expected order ignores case. "10 Eier" was added last, hence key "3" in the
        // first row.
        QTest::newRow("sorted, digits and words")
            << sorted << QStringList{"Zebra", "apfel", "10 Eier"}
            << QStringList{"10 Eier", "apfel", "Zebra"} << QStringList{"3", "2", "1"};
    }
    void entryOrder()
    {
        QFETCH(int, order);
        QFETCH(QStringList, added);
        QFETCH(QStringList, expectedTexts);
        QFETCH(QStringList, expectedKeys);
        NoteList notes;
        for (const QString& text : added) {
            notes.add(text);
        }
        SampleSelectionDialog dialog(&notes, NoteListOrder(order));
        QCOMPARE(listTexts(dialog.list()), expectedTexts);
        QCOMPARE(dialog.chosenKeys(), expectedKeys); // all marked, in list order
    }

    // A line break of two characters (\r\n) becomes one space, just as the tab and the single \n
    // do. The key comes from the note and is not affected by the cleaning.
    void entriesShowTheCleanedTextAndCarryTheKey()
    {
        NoteList notes;
        notes.add(QStringLiteral("Einkauf\r\nMilch\tBrot\nButter"));
        SampleSelectionDialog dialog(&notes, NoteListOrder::Sorted);
        QCOMPARE(dialog.entryCount(), 1);
        QCOMPARE(dialog.list()->item(0)->text(), QStringLiteral("Einkauf Milch Brot Butter"));
        QVERIFY(dialog.isMarked(0));
        QCOMPARE(dialog.chosenKeys(), QStringList{"1"});
    }

    // What enables OK, after loading and after the marking buttons.
    void okCondition_data()
    {
        QTest::addColumn<int>("noteCount");
        QTest::addColumn<bool>("needsField");
        QTest::addColumn<QString>("fieldText");
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("okEnabled");
        QTest::newRow("no notes") << 0 << false << ""
                                  << "" << false;
        QTest::newRow("no notes, Alle") << 0 << false << ""
                                        << "Alle" << false;
        QTest::newRow("notes, loaded") << 2 << false << ""
                                       << "" << true;
        QTest::newRow("notes, Keine") << 2 << false << ""
                                      << "Keine" << false;
        QTest::newRow("notes, Keine, Alle") << 2 << false << ""
                                            << "Keine Alle" << true;
        // "Keine" clears both marks, then the click sets the one in row 0: a single mark is enough
        // for OK.
        QTest::newRow("notes, Keine, click") << 2 << false << ""
                                             << "Keine click" << true;
        // Both notes start out marked, so the click takes one mark away and the other keeps OK
        // enabled.
        QTest::newRow("notes, click unmarks one") << 2 << false << ""
                                                  << "click" << true;
        // Refreshing fills the list anew with everything marked, which undoes "Keine".
        QTest::newRow("notes, Keine, refresh") << 2 << false << ""
                                               << "Keine refresh" << true;
        QTest::newRow("field: empty") << 2 << true << ""
                                      << "" << false;
        QTest::newRow("field: filled") << 2 << true << "x"
                                       << "" << true;
        QTest::newRow("field: filled, Keine") << 2 << true << "x"
                                              << "Keine" << false;
        QTest::newRow("field: filled, Keine, Alle") << 2 << true << "x"
                                                    << "Keine Alle" << true;
        QTest::newRow("field: no notes") << 0 << true << "x"
                                         << "" << false;
    }
    void okCondition()
    {
        QFETCH(int, noteCount);
        QFETCH(bool, needsField);
        QFETCH(QString, fieldText);
        QFETCH(QString, action);
        QFETCH(bool, okEnabled);
        NoteList notes;
        for (int i = 0; i < noteCount; ++i) {
            notes.add(QStringLiteral("Notiz %1").arg(i));
        }
        SampleSelectionDialog dialog(&notes, NoteListOrder::Sorted, needsField);
        QPushButton* ok = dialog.button("cmdOK");
        // Checked before the dialog is shown, and expected even with marked notes and no field to
        // fill. The row "notes, loaded" then expects OK enabled in the callback without any
        // action, so the state has to be brought up to date in between.
        QVERIFY(!ok->isEnabled()); // disabled when the dialog loads
        // Compared only after the modal call: a failing QCOMPARE inside the lambda would leave
        // just the lambda, before the dialog is ended.
        bool enabledWhileWaiting = false;
        const QDialog::DialogCode result = showModalAnd(dialog, [&] {
            QTest::keyClicks(dialog.field, fieldText);
            // "Keine Alle" gives two steps, an empty action none. Without SkipEmptyParts the empty
            // action would give one empty step, which would fall through to the last branch and
            // click row 0.
            for (const QString& step : action.split(u' ', Qt::SkipEmptyParts)) {
                if (step == u"Alle") {
                    QTest::mouseClick(dialog.button("cmdAlle"), Qt::LeftButton);
                } else if (step == u"Keine") {
                    QTest::mouseClick(dialog.button("cmdKeine"), Qt::LeftButton);
                } else if (step == u"refresh") {
                    QTest::mouseClick(dialog.button("cmdRefresh"), Qt::LeftButton);
                } else {
                    clickRow(dialog.list(), 0);
                }
            }
            enabledWhileWaiting = ok->isEnabled();
            QTest::mouseClick(ok, Qt::LeftButton); // does nothing while disabled
            // Still waiting means that OK was disabled and its click had no effect, so the dialog
            // has to be ended here. After a working OK this is skipped and the result stays 1.
            if (dialog.state() == DialogState::Waiting) {
                dialog.reject();
            }
        });
        QCOMPARE(enabledWhileWaiting, okEnabled);
        QCOMPARE(result, okEnabled ? 1 : 0);
    }

    void clickAndSpaceToggleOneMark_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("click on the text") << "text";
        QTest::newRow("click on the check box") << "box";
        QTest::newRow("space bar") << "space";
    }
    void clickAndSpaceToggleOneMark()
    {
        QFETCH(QString, how);
        NoteList notes;
        notes.add(QStringLiteral("a"));
        notes.add(QStringLiteral("b"));
        notes.add(QStringLiteral("c"));
        SampleSelectionDialog dialog(&notes, NoteListOrder::Sorted);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // The space bar acts on the list's current row, so that row is set first; a click brings
        // its own position.
        auto act = [&](int row) {
            if (how == u"space") {
                dialog.list()->setCurrentRow(row);
                QTest::keyClick(dialog.list(), Qt::Key_Space);
            } else {
                clickRow(dialog.list(), row, how == u"box" ? 8 : -1);
            }
        };
        // Row 1 is "b" with key "2". The first action leaves rows 0 and 2 marked, the second on
        // the same row brings the mark back.
        act(1);
        QCOMPARE(dialog.chosenKeys(), (QStringList{"1", "3"}));
        QCOMPARE(dialog.markedRows(), (QList<int>{0, 2}));
        act(1);
        QCOMPARE(dialog.chosenKeys(), (QStringList{"1", "2", "3"}));
    }

    void refreshLosesMarksAndShowsTheCurrentNotes()
    {
        NoteList notes;
        const QString first = notes.add(QStringLiteral("erste"));
        notes.add(QStringLiteral("zweite"));
        SampleSelectionDialog dialog(&notes, NoteListOrder::Sorted);
        // All marks are taken off first, so that the full set of keys after the refresh can only
        // come from the refresh itself.
        dialog.markNone();
        // Created and deleted while the dialog is open: nothing changes until the refresh.
        notes.add(QStringLiteral("dritte"));
        notes.remove(first);
        // The deleted note is still listed and the new one is not: the dialog shows what it read
        // when it was filled.
        QCOMPARE(listTexts(dialog.list()), (QStringList{"erste", "zweite"}));
        QCOMPARE(dialog.chosenKeys(), QStringList());
        QTest::mouseClick(dialog.findChild<QPushButton*>("cmdRefresh"), Qt::LeftButton);
        QCOMPARE(listTexts(dialog.list()), (QStringList{"dritte", "zweite"}));
        // The new note sorts to the top with key "3"; the key "1" of the deleted note is not given
        // out again.
        QCOMPARE(dialog.chosenKeys(), (QStringList{"3", "2"}));
    }

    void endingTheDialog_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("result");
        QTest::newRow("OK") << "ok" << 1;
        QTest::newRow("Enter in the list") << "enter" << 1;
        QTest::newRow("Abbrechen") << "cancel" << 0;
        QTest::newRow("Escape") << "escape" << 0;
        QTest::newRow("close box") << "close" << 0;
    }
    void endingTheDialog()
    {
        QFETCH(QString, how);
        QFETCH(int, result);
        NoteList notes;
        notes.add(QStringLiteral("b"));
        notes.add(QStringLiteral("A"));
        SampleSelectionDialog dialog(&notes, NoteListOrder::Sorted);
        // Starts as true because only the close box case assigns it; the other ways of ending must
        // leave it so.
        bool closeAccepted = true;
        const int got = showModalAnd(dialog, [&] {
            // Sorted, "A" with key "2" is in row 0 and "b" with key "1" below it. Unmarking "A"
            // leaves key "1", which must still be readable after each way of ending, cancelling
            // included.
            clickRow(dialog.list(), 0); // unmark A
            if (how == u"ok") {
                QTest::mouseClick(dialog.button("cmdOK"), Qt::LeftButton);
            } else if (how == u"enter") {
                QTest::keyClick(dialog.list(), Qt::Key_Return);
            } else if (how == u"cancel") {
                QTest::mouseClick(dialog.button("cmdAbbrechen"), Qt::LeftButton);
            } else if (how == u"escape") {
                QTest::keyClick(dialog.list(), Qt::Key_Escape);
            } else {
                closeAccepted = dialog.close();
            }
        });
        QCOMPARE(got, result);
        QVERIFY(!dialog.isVisible());
        // For the close box close() has to return false, meaning the close event was not accepted,
        // although the dialog is hidden and gives 0 like a cancel.
        QVERIFY(closeAccepted == (how != u"close"));
        // The controls stay readable for the caller.
        QCOMPARE(dialog.chosenKeys(), QStringList{"1"});
    }

    void f1WithShiftOnTheListOpensTheHelpPage()
    {
        QTemporaryDir folder;
        QDir().mkpath(folder.path() + QStringLiteral("/hilfe"));
        QFile page(folder.path() + QStringLiteral("/hilfe/sample.html"));
        QVERIFY(page.open(QIODevice::WriteOnly));
        // An empty page will do: the test looks at which URL is opened, not at the content.
        page.close();
        setHelpFolderCandidates({folder.path()});
        FakeShell shell;
        NoteList notes;
        notes.add(QStringLiteral("a"));
        SampleSelectionDialog dialog(&notes, NoteListOrder::Sorted);
        // A value other than the expected one, so the test fails if the callback never runs.
        DialogState stateAfter = DialogState::Unused;
        showModalAnd(dialog, [&] {
            QTest::keyClick(dialog.list(), Qt::Key_F1, Qt::ShiftModifier);
            // Read before reject(), which ends the waiting: opening the help must not close the
            // dialog.
            stateAfter = dialog.state();
            dialog.reject();
        });
        // Reset before the comparisons, because a failing QCOMPARE returns at once and the
        // candidate would go on naming a temporary folder that is deleted on return.
        setHelpFolderCandidates({});
        QCOMPARE(shell.opened, QList<QUrl>{QUrl::fromLocalFile(page.fileName())});
        QCOMPARE(stateAfter, DialogState::Waiting);
        QCOMPARE(dialog.chosenKeys(), QStringList{"1"}); // F1 did not touch the marks
    }

    // A null source is allowed: the list is empty and there is nothing to read again, so the
    // refresh button is missing while "cmdAlle" remains. The dialog can still be shown and closed.
    void withoutSourceThereIsNoRefresh()
    {
        SampleSelectionDialog dialog(nullptr, NoteListOrder::AsAdded);
        QCOMPARE(dialog.findChild<QPushButton*>("cmdRefresh"), nullptr);
        QCOMPARE(dialog.entryCount(), 0);
        QVERIFY(dialog.findChild<QPushButton*>("cmdAlle"));
        QCOMPARE(showModalAnd(dialog, [&] { dialog.close(); }), QDialog::Rejected);
    }

    // The marking buttons in a column right of the list, or in a row below it (the print
    // dialog); OK and cancel at the bottom right.
    void sharedControlsArrangedAsDesigned_data()
    {
        using Arrangement::Relation;
        QTest::addColumn<bool>("below");
        QTest::addColumn<QString>("control");
        QTest::addColumn<Relation>("relation");
        QTest::addColumn<QString>("reference");
        const struct {
            bool below;
            const char* control;
            Relation relation;
            const char* reference;
        } rows[] = {
            {false, "lstNotizen", Relation::Inside, "Frame1"},
            {false, "cmdAlle", Relation::RightOf, "lstNotizen"},
            {false, "cmdKeine", Relation::Below, "cmdAlle"},
            {false, "cmdRefresh", Relation::Below, "cmdKeine"},
            {false, "cmdRefresh", Relation::Inside, "Frame1"},
            {false, "cmdOK", Relation::Below, "Frame1"},
            {false, "cmdAbbrechen", Relation::RightOf, "cmdOK"},
            {false, "cmdAbbrechen", Relation::SameRight, "Frame1"},
            {true, "cmdAlle", Relation::Below, "lstNotizen"},
            {true, "cmdAlle", Relation::SameLeft, "lstNotizen"},
            {true, "cmdKeine", Relation::RightOf, "cmdAlle"},
            {true, "cmdRefresh", Relation::RightOf, "cmdKeine"},
            {true, "cmdRefresh", Relation::Inside, "Frame1"},
            {true, "cmdAbbrechen", Relation::RightOf, "cmdOK"},
        };
        // One test row per relation, each with a fresh dialog, so a failure points at a single
        // pair of controls.
        for (const auto& r : rows) {
            QTest::addRow("%s: %s, %s", r.below ? "below" : "beside", r.control, r.reference)
                << r.below << QString::fromLatin1(r.control) << r.relation
                << QString::fromLatin1(r.reference);
        }
    }
    void sharedControlsArrangedAsDesigned()
    {
        QFETCH(bool, below);
        QFETCH(QString, control);
        QFETCH(Arrangement::Relation, relation);
        QFETCH(QString, reference);
        NoteList notes;
        notes.add(QStringLiteral("eins"));
        SampleSelectionDialog dialog(&notes, NoteListOrder::AsAdded, false, below);
        // Layouts give the controls their final geometry when the window is shown; positions
        // compared before that would mean nothing.
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto* frame = dialog.findChild<QGroupBox*>("Frame1");
        QCOMPARE(frame->title(), QStringLiteral("Notizenauswahl"));
        // The list has to be a direct child of the frame, not merely drawn within its area, which
        // is all that positions could show.
        QCOMPARE(dialog.list()->parentWidget(), frame);
        QVERIFY(dialog.button("cmdOK")->isDefault());
        const QWidget* c = child<QWidget>(dialog, control);
        const QWidget* r = child<QWidget>(dialog, reference);
        QVERIFY2(Arrangement::holds(c, relation, r), qPrintable(Arrangement::describe(c, r)));
    }
};

TAVLIN_TEST_MAIN(tst_NoteSelectionDialog)
#include "tst_noteselectiondialog.moc"
