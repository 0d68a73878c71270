#include "app/basapp.h"
#include "notes/basnotecommands.h"
#include "notes/basnotes.h"
#include "notes/basstore.h"
#include "notes/storedatabase.h"
#include "notewindow/frmnote.h"
#include "notewindow/frmproperties.h"
#include "support/testenv.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <functional>

namespace {

NoteData sample(int i)
{
    NoteData d;
    d.text = QStringLiteral("Notiz %1").arg(i);
    d.creationTime = QStringLiteral("01.02.24, 10:%1:00").arg(i, 2, 10, QLatin1Char('0'));
    d.color = NoteColor::Palette[i % 4];
    d.fontSize = 10 + i;
    d.bold = i % 2;
    d.alignment = i % 3;
    d.left = 1500 + 300 * i;
    d.top = 1500;
    return d;
}

frmNote* addNote(const NoteData& d)
{
    auto* note = new frmNote;
    note->fromData(d);
    AddNewNote(note);
    note->show();
    return note;
}

// What the store holds, read by a fresh run on the same file.
QList<NoteData> storedNotes()
{
    // Let windows closed with deleteLater go first, as the event loop would.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    NoteState saved;
    std::swap(saved.notes, noteState().notes);
    const qint32 counter = NoteCounter();
    StoreDatabase::close();
    LoadNotes();
    QList<NoteData> out;
    for (frmNote* n : GetNotes().Items()) {
        out.append(n->toData());
        n->deleteLater();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    std::swap(saved.notes, noteState().notes);
    NoteCounter() = counter;
    return out;
}

QStringList storedTexts()
{
    QStringList texts;
    for (const NoteData& d : storedNotes()) {
        texts.append(d.text);
    }
    return texts;
}

// Runs `withEditor` once the command has opened its editor, then runs the command.
void withEditorOpen(std::function<void(frmProperties*)> withEditor, std::function<void()> command)
{
    QTimer::singleShot(0, [withEditor] {
        frmProperties* editor = NoteEditor();
        QVERIFY(editor);
        QVERIFY(editor->isWaiting());
        withEditor(editor);
    });
    command();
}

void cancelEditor(frmProperties* editor, const QString& how)
{
    if (how == "button") {
        QTest::mouseClick(editor->cmdAbbrechen, Qt::LeftButton);
    } else if (how == "escape") {
        QTest::keyClick(editor->txtMessage, Qt::Key_Escape);
    } else {
        editor->close();
    }
}

} // namespace

class tst_NoteCommands : public QObject {
    Q_OBJECT

private:
    FakeScreen m_screen{24, 15, 15};
    FakeClock m_clock{QDateTime(QDate(2002, 12, 17), QTime(14, 3, 27))};

private Q_SLOTS:
    void init() { TestEnv::freshStore(); }
    void cleanup()
    {
        ResetNoteState();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void newNoteIsCreatedShownAndSaved()
    {
        FakeMessageBox boxes;
        addNote(sample(0));
        addNote(sample(1));
        SaveNotes();
        withEditorOpen(
            [](frmProperties* e) {
                QCOMPARE(e->windowTitle(), QStringLiteral("Neue Notiz"));
                // The design state.
                QCOMPARE(e->txtMessage->toPlainText(), QString());
                QVERIFY(!e->cmdOK->isEnabled());
                QVERIFY(e->optAusrichtung[0]->isChecked() && e->optFarbe[0]->isChecked());
                QCOMPARE(e->updwnSchriftgrad->value(), 12);
                QTest::keyClicks(e->txtMessage, QStringLiteral("Neu"));
                QTest::keyClick(e->txtMessage, Qt::Key_Return);
                QTest::keyClicks(e->txtMessage, QStringLiteral("Zeile"));
                QTest::mouseClick(e->chkForm[2], Qt::LeftButton);
                QTest::mouseClick(e->optAusrichtung[1], Qt::LeftButton);
                QTest::mouseClick(e->optFarbe[1], Qt::LeftButton);
                e->updwnSchriftgrad->setValue(20);
                QTest::mouseClick(e->cmdOK, Qt::LeftButton);
            },
            [] { NewNote(); });

        QCOMPARE(CountNotes(), 3);
        frmNote* note = GetNotes().At(2); // appended after the notes there were
        QCOMPARE(note->tag(), QStringLiteral("3"));
        QCOMPARE(NoteCounter(), 3);
        QCOMPARE(note->Text(), QStringLiteral("Neu\r\nZeile"));
        QVERIFY(note->FontNoteItalic());
        QVERIFY(!note->FontNoteBold());
        QVERIFY(!note->FontNoteUnderlined());
        QCOMPARE(note->FontNoteAlignment(), NoteAlignment::Right);
        QCOMPARE(note->FontNoteSize(), 20);
        QCOMPARE(note->Color(), NoteColor::Green);
        QCOMPARE(note->CreationTime(), Platform::creationTimeText(m_clock.time));
        QVERIFY(note->isVisible());
        QVERIFY(!note->Foreground());
        QVERIFY(!(note->windowFlags() & Qt::WindowStaysOnTopHint));
        QVERIFY(boxes.shown.isEmpty());

        // Saved, and written last.
        const QList<NoteData> stored = storedNotes();
        QCOMPARE(stored.size(), 3);
        QCOMPARE(stored.last().text, QStringLiteral("Neu\r\nZeile"));
        QCOMPARE(stored.last().color, NoteColor::Green);
        QCOMPARE(stored.last().creationTime, note->CreationTime());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(NoteEditor(), nullptr); // unloaded
    }

    void whereTheWindowSystemPutsANewNoteIsStored()
    {
        FakeScreen screen(24, 15, 15);
        withEditorOpen(
            [](frmProperties* e) {
                QTest::keyClicks(e->txtMessage, QStringLiteral("Platz"));
                QTest::mouseClick(e->cmdOK, Qt::LeftButton);
            },
            [] { NewNote(); });
        QCOMPARE(CountNotes(), 1);
        frmNote* note = GetNotes().At(0);
        // The window manager places the new window after it is shown.
        note->move(321, 123);
        QCOMPARE(storedNotes().first().left, 321.0 * 15);
        QCOMPARE(storedNotes().first().top, 123.0 * 15);
        // Only that first placement saves by itself; later moves are saved by their gestures.
        note->move(400, 200);
        QCOMPARE(storedNotes().first().left, 321.0 * 15);
    }

    void newNoteIsFittedToItsText()
    {
        withEditorOpen(
            [](frmProperties* e) {
                e->txtMessage->setPlainText(QStringLiteral("eins\nzwei\ndrei\nvier\nfünf"));
                QTest::mouseClick(e->cmdOK, Qt::LeftButton);
            },
            [] { NewNote(); });
        QCOMPARE(CountNotes(), 1);
        frmNote* note = GetNotes().At(0);
        const double fitted = note->Height();
        // A note of one line is lower than one of five.
        auto* other = new frmNote;
        other->SetText(QStringLiteral("eins"));
        other->AutoSize();
        QVERIFY(fitted > other->Height());
        note->AutoSize();
        QCOMPARE(note->Height(), fitted);
        delete other;
    }

    void firstNewNoteGetsKeyOne()
    {
        withEditorOpen(
            [](frmProperties* e) {
                QTest::keyClicks(e->txtMessage, QStringLiteral("x"));
                e->cmdOK->click();
            },
            [] { NewNote(); });
        QCOMPARE(GetNotes().KeyAt(0), QStringLiteral("1"));
    }

    void newNoteCancelled_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Abbrechen") << "button";
        QTest::newRow("Escape") << "escape";
        QTest::newRow("close box") << "close";
    }
    void newNoteCancelled()
    {
        QFETCH(QString, how);
        frmNote* existing = addNote(sample(0));
        SaveNotes();
        existing->SetLeft(9000); // not saved: a save by the command would show here
        withEditorOpen(
            [how](frmProperties* e) {
                QTest::keyClicks(e->txtMessage, QStringLiteral("verworfen"));
                cancelEditor(e, how);
            },
            [] { NewNote(); });
        QCOMPARE(CountNotes(), 1);
        QCOMPARE(NoteCounter(), 1);
        const QList<NoteData> stored = storedNotes();
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.first().left, sample(0).left);
        QCOMPARE(NoteEditor(), nullptr);
    }

    void newNoteWithoutTextCannotBeConfirmed()
    {
        withEditorOpen(
            [](frmProperties* e) {
                QTest::mouseClick(e->cmdOK, Qt::LeftButton);
                QVERIFY(e->isWaiting());
                e->reject();
            },
            [] { NewNote(); });
        QCOMPARE(CountNotes(), 0);
        QCOMPARE(NoteCounter(), 0);
    }

    void everyUseStartsFromTheDesignState()
    {
        frmNote* note = addNote(sample(5));
        withEditorOpen([](frmProperties* e) { e->reject(); }, [note] { EditNote(note); });
        withEditorOpen(
            [](frmProperties* e) {
                QCOMPARE(e->windowTitle(), QStringLiteral("Neue Notiz"));
                QCOMPARE(e->txtMessage->toPlainText(), QString());
                QVERIFY(e->optAusrichtung[0]->isChecked());
                QVERIFY(!e->chkForm[1]->isChecked());
                QCOMPARE(e->updwnSchriftgrad->value(), 12);
                QVERIFY(e->optFarbe[0]->isChecked());
                e->reject();
            },
            [] { NewNote(); });
    }

    void editNoteFillsAppliesAndSaves()
    {
        FakeMessageBox boxes;
        NoteData original = sample(2); // red, size 12, centred
        original.underlined = true;
        frmNote* note = addNote(original);
        frmNote* other = addNote(sample(3));
        SaveNotes();
        withEditorOpen(
            [&](frmProperties* e) {
                QCOMPARE(e->windowTitle(), QStringLiteral("Notiz bearbeiten"));
                QCOMPARE(e->ReadBack(original), original); // filled from the note
                e->txtMessage->selectAll();
                QTest::keyClicks(e->txtMessage, QStringLiteral("Geaendert"));
                QTest::mouseClick(e->optAusrichtung[0], Qt::LeftButton);
                QTest::mouseClick(e->chkForm[0], Qt::LeftButton); // underline off
                QTest::mouseClick(e->chkForm[1], Qt::LeftButton); // bold on
                QTest::mouseClick(e->optFarbe[3], Qt::LeftButton);
                e->updwnSchriftgrad->setValue(8);
                QTest::mouseClick(e->cmdOK, Qt::LeftButton);
            },
            [note] { EditNote(note); });

        QCOMPARE(note->Text(), QStringLiteral("Geaendert"));
        QCOMPARE(note->FontNoteAlignment(), NoteAlignment::Left);
        QVERIFY(!note->FontNoteUnderlined());
        QVERIFY(note->FontNoteBold());
        QCOMPARE(note->Color(), NoteColor::Blue);
        QCOMPARE(note->FontNoteSize(), 8);
        // Creation time and position stay.
        QCOMPARE(note->CreationTime(), original.creationTime);
        QCOMPARE(note->Left(), original.left);
        QCOMPARE(note->Top(), original.top);
        QCOMPARE(other->toData().text, sample(3).text);
        QVERIFY(boxes.shown.isEmpty());

        const QList<NoteData> stored = storedNotes();
        QCOMPARE(stored.size(), 2);
        QCOMPARE(stored.at(0).text, QStringLiteral("Geaendert"));
        QCOMPARE(stored.at(0).color, NoteColor::Blue);
        QCOMPARE(stored.at(0).creationTime, original.creationTime);
    }

    void editUnchangedStillFitsAndSaves()
    {
        frmNote* note = addNote(sample(1));
        note->AutoSize();
        const double fitted = note->Height();
        note->SetHeight(fitted + 3000); // resized by hand, not saved
        withEditorOpen([](frmProperties* e) { e->cmdOK->click(); }, [note] { EditNote(note); });
        QCOMPARE(note->Height(), fitted);
        const QList<NoteData> stored = storedNotes();
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.first().height, fitted);
    }

    void editOfAColourOutsideThePaletteMakesItYellow()
    {
        NoteData odd = sample(0);
        odd.color = 0x123456;
        frmNote* note = addNote(odd);
        withEditorOpen(
            [](frmProperties* e) {
                QVERIFY(e->optFarbe[0]->isChecked());
                e->cmdOK->click();
            },
            [note] { EditNote(note); });
        QCOMPARE(note->Color(), NoteColor::Yellow);
    }

    void editCancelled_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Abbrechen") << "button";
        QTest::newRow("Escape") << "escape";
        QTest::newRow("close box") << "close";
    }
    void editCancelled()
    {
        QFETCH(QString, how);
        frmNote* note = addNote(sample(4));
        SaveNotes();
        const NoteData before = note->toData();
        note->SetLeft(before.left + 1500); // not saved: a save by the command would show here
        withEditorOpen(
            [how](frmProperties* e) {
                e->txtMessage->setPlainText(QStringLiteral("verworfen"));
                e->optFarbe[2]->click();
                e->chkForm[2]->click();
                cancelEditor(e, how);
            },
            [note] { EditNote(note); });
        NoteData after = note->toData();
        after.left = before.left;
        QCOMPARE(after, before);
        const QList<NoteData> stored = storedNotes();
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.first(), before);
        QCOMPARE(NoteEditor(), nullptr);
    }

    void aNewNoteWhileTheDeletedMessageShowsGetsAFreshEditor()
    {
        // A box runs other handlers while it waits (a tray on the session bus, the menu a second
        // start opens): a new note asked for then must get an editor of its own, in its design
        // state, and must not lose it when the edit that showed the box unloads its editor.
        struct NewNoteDuringBox final : Platform::MessageBoxService {
            Platform::MsgResult show(const QString&, const QString&, Platform::MsgIcon,
                                     Platform::MsgButtons) override
            {
                ++shown;
                withEditorOpen(
                    [this](frmProperties* e) {
                        textAtStart = e->txtMessage->toPlainText();
                        e->txtMessage->setPlainText(QStringLiteral("während der Meldung"));
                        e->cmdOK->click();
                    },
                    [] { NewNote(); });
                return Platform::MsgResult::Ok;
            }
            int shown = 0;
            QString textAtStart = QStringLiteral("not opened");
        } box;
        Platform::setMessageBoxService(&box);
        frmNote* note = addNote(sample(1));
        SaveNotes();
        QPointer<frmNote> noteToWorkFor(note);
        withEditorOpen(
            [&](frmProperties* e) {
                e->txtMessage->setPlainText(QStringLiteral("zu spät"));
                DeleteNote(noteToWorkFor);
                e->cmdOK->click();
            },
            [note] { EditNote(note); });
        Platform::setMessageBoxService(nullptr);

        QCOMPARE(box.shown, 1);
        QCOMPARE(box.textAtStart, QString()); // not the deleted note's editor with "zu spät"
        QCOMPARE(CountNotes(), 1);
        QCOMPARE(GetNotes().At(0)->Text(), QStringLiteral("während der Meldung"));
        QCOMPARE(storedTexts(), QStringList{QStringLiteral("während der Meldung")});
    }

    void editOfANoteDeletedMeanwhile_data()
    {
        QTest::addColumn<bool>("windowGone");
        QTest::newRow("window already destroyed") << true;
        QTest::newRow("window still closing") << false;
    }
    void editOfANoteDeletedMeanwhile()
    {
        QFETCH(bool, windowGone);
        FakeMessageBox boxes;
        frmNote* note = addNote(sample(1));
        frmNote* other = addNote(sample(2));
        SaveNotes();
        QPointer<frmNote> noteToWorkFor(note);
        QPointer<frmNote> watch(note);
        withEditorOpen(
            [&](frmProperties* e) {
                e->txtMessage->setPlainText(QStringLiteral("zu spät"));
                // The tray menu deletes the note while its editor is open.
                DeleteNote(noteToWorkFor);
                if (windowGone) {
                    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                    QVERIFY(watch.isNull());
                }
                e->cmdOK->click();
            },
            [note] { EditNote(note); });

        QCOMPARE(boxes.shown.size(), 1);
        QCOMPARE(boxes.shown.first().title, QStringLiteral("Notiz zwischenzeitlich gelöscht"));
        QCOMPARE(boxes.shown.first().text,
                 QStringLiteral("Die bearbeitete Notiz ist zwischenzeitlich gelöscht "
                                "worden.\r\nDie Änderungen werden verworfen."));
        QCOMPARE(boxes.shown.first().icon, Platform::MsgIcon::Critical);
        QCOMPARE(boxes.shown.first().buttons, Platform::MsgButtons::Ok);
        QCOMPARE(CountNotes(), 1);
        QCOMPARE(GetNotes().At(0), other);
        QCOMPARE(other->Text(), sample(2).text);
        QCOMPARE(storedTexts(), QStringList{sample(2).text});
        QVERIFY(watch.isNull());
    }

    void secondRequestWhileTheEditorIsOpen()
    {
        frmNote* note = addNote(sample(0));
        withEditorOpen(
            [note](frmProperties* e) {
                NewNote();      // returns at once: the editor is taken
                EditNote(note); // likewise
                QCOMPARE(NoteEditor(), e);
                QVERIFY(e->isWaiting());
                QCOMPARE(e->windowTitle(), QStringLiteral("Neue Notiz"));
                QCOMPARE(e->txtMessage->toPlainText(), QString());
                QTest::keyClicks(e->txtMessage, QStringLiteral("erste"));
                e->cmdOK->click();
            },
            [] { NewNote(); });
        QCOMPARE(CountNotes(), 2);
        QCOMPARE(GetNotes().At(1)->Text(), QStringLiteral("erste"));
        QCOMPARE(note->Text(), sample(0).text);
    }

    void deleteNoteRemovesClosesClearsAndSaves()
    {
        frmNote* a = addNote(sample(0));
        frmNote* b = addNote(sample(1));
        frmNote* c = addNote(sample(2));
        SaveNotes();
        QPointer<frmNote> noteToWorkFor(b);
        QPointer<frmNote> watch(b);
        DeleteNote(noteToWorkFor);
        QVERIFY(noteToWorkFor.isNull()); // the caller's reference is cleared
        QCOMPARE(CountNotes(), 2);
        QCOMPARE(GetNotes().At(0), a);
        QCOMPARE(GetNotes().At(1), c);
        QCOMPARE(storedTexts(), (QStringList{sample(0).text, sample(2).text}));
        QVERIFY(watch.isNull()); // the window is gone
    }

    void deleteWithoutANoteDoesNothing()
    {
        addNote(sample(0));
        QPointer<frmNote> none;
        DeleteNote(none);
        QCOMPARE(CountNotes(), 1);
    }

    void deleteAMinimizedNoteRemovesItsTrayIcon()
    {
        frmNote* a = addNote(sample(0));
        a->SetMinimized(true);
        QPointer<frmNote> ref(a);
        DeleteNote(ref);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(CountNotes(), 0);
        QCOMPARE(storedNotes().size(), 0);
    }

    void minimizeAllWithOneAlreadyMinimized()
    {
        QList<frmNote*> notes;
        for (int i = 0; i < 4; ++i) {
            notes.append(addNote(sample(i)));
        }
        notes[2]->SetMinimized(true);
        QCOMPARE(CountVisibleNotes(), 3);

        MinimizeAllNotes();
        QCOMPARE(CountMinimizedByAll(), 3);
        QCOMPARE(CountVisibleNotes(), 0);
        QVERIFY(!MinimizedByAll()->Contains(notes[2]->tag()));
        for (frmNote* n : notes) {
            QVERIFY(n->Minimized());
            QVERIFY(!n->isVisible());
        }

        UnMinimizeAllNotes();
        QCOMPARE(MinimizedByAll(), nullptr);
        QCOMPARE(CountMinimizedByAll(), 0);
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(notes[i]->Minimized(), i == 2);
            QCOMPARE(notes[i]->isVisible(), i != 2);
        }
    }

    void secondMinimizeAllReplacesTheFirst()
    {
        frmNote* a = addNote(sample(0));
        frmNote* b = addNote(sample(1));
        frmNote* c = addNote(sample(2));
        MinimizeAllNotes();
        b->SetMinimized(false); // the user brings one back through its tray icon
        QCOMPARE(CountMinimizedByAll(), 2);
        MinimizeAllNotes();
        QCOMPARE(CountMinimizedByAll(), 1);
        UnMinimizeAllNotes();
        QVERIFY(a->Minimized());
        QVERIFY(!b->Minimized());
        QVERIFY(c->Minimized());
    }

    void deletedNoteNeverComesBackThroughTheUndo()
    {
        frmNote* a = addNote(sample(0));
        frmNote* b = addNote(sample(1));
        frmNote* c = addNote(sample(2));
        MinimizeAllNotes();
        QPointer<frmNote> ref(b);
        QPointer<frmNote> watch(b);
        DeleteNote(ref);
        QCOMPARE(CountMinimizedByAll(), 2);
        UnMinimizeAllNotes(); // the window of b is still waiting for its deletion here
        QCOMPARE(CountNotes(), 2);
        QVERIFY(!a->Minimized() && a->isVisible());
        QVERIFY(!c->Minimized() && c->isVisible());
        if (watch) {
            QVERIFY(!watch->isVisible());
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(watch.isNull());
        QCOMPARE(storedTexts(), (QStringList{sample(0).text, sample(2).text}));
    }

    void quittingWhileTheEditorIsOpen()
    {
        // "Beenden" from the tray menu while a note is being edited: the edit is dropped, the
        // program's loop ends, and nothing touches the closed note afterwards.
        FakeMessageBox boxes;
        frmNote* note = addNote(sample(0));
        SaveNotes();
        QPointer<frmNote> watch(note);
        bool editReturned = false;
        QTimer::singleShot(0, [&] {
            EditNote(note);
            editReturned = true;
        });
        QTimer::singleShot(0, [] {
            frmProperties* editor = NoteEditor();
            QVERIFY(editor && editor->isWaiting());
            editor->txtMessage->setPlainText(QStringLiteral("nie gespeichert"));
            ExitApplication();
        });
        QCOMPARE(QCoreApplication::exec(), 0);
        QVERIFY(editReturned);
        QVERIFY(boxes.shown.isEmpty());
        QCOMPARE(CountNotes(), 0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(watch.isNull());
        QCOMPARE(NoteEditor(), nullptr);
        QCOMPARE(storedTexts(), QStringList{sample(0).text});
    }

    void undoWithoutMinimizeAllDoesNothing()
    {
        frmNote* a = addNote(sample(0));
        a->SetMinimized(true);
        UnMinimizeAllNotes();
        QVERIFY(a->Minimized());
        QCOMPARE(CountMinimizedByAll(), 0);
    }
};

TAVLIN_TEST_MAIN(tst_NoteCommands)
#include "tst_notecommands.moc"
