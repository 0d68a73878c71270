/*
 * Drives the note search and the restoring of store backups through their dialogs and commands,
 * and checks that a burst of screen changes is reported once. FakeBoard supplies the notes to
 * search, while the restore commands work on a real store file in a temporary directory. A
 * command's run and a dialog's showModal block until the dialog closes, so keys and clicks are
 * queued with a timer beforehand. A second timer of ten seconds closes a dialog that a failed
 * check left open.
 */
#include "notes/notesource.h"
#include "notes/registry.h"
#include "notes/storedatabase.h"
#include "rescue/backuprestorecommand.h"
#include "rescue/backuprestoredialog.h"
#include "rescue/notesearchcommand.h"
#include "rescue/notesearchdialog.h"
#include "rescue/screenwatcher.h"
#include "rescuefixture.h"
#include "support/testenv.h"
#include "support/textroom.h"

#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTimer>
#include <QTreeWidget>
#include <memory>

namespace {

// The notes as the board offers them, with which of them are minimized to the tray; choosing a
// note restores it the way the board does.
class FakeBoard final : public QObject, public NoteSource {
public:
    // Keys are not checked for duplicates, and note returns the first match, so a test has to give
    // each note its own key. The parameter hides the member of the same name, hence
    // this->minimized.
    void add(const QString& key, const QString& text, bool minimized = false)
    {
        NoteEntry e;
        e.key = key;
        e.data.text = text;
        m_entries.append(e);
        if (minimized) {
            this->minimized.insert(key);
        }
    }
    QList<NoteEntry> noteEntries() const override { return m_entries; }
    std::optional<NoteData> note(const QString& key) const override
    {
        for (const NoteEntry& e : m_entries) {
            if (e.key == key) {
                return e.data;
            }
        }
        return std::nullopt;
    }
    // Leaves both effects of a choice for the test to see: the key is no longer in minimized, and
    // front holds it. For a note that was not minimized the removal does nothing.
    void bringToFront(const QString& key)
    {
        minimized.remove(key);
        front = key;
    }
    QSet<QString> minimized;
    QString front;

private:
    QList<NoteEntry> m_entries;
};

// Reads the keys in the order of the rows, so a comparison covers both which notes are listed and
// how they are sorted.
QStringList listedKeys(const QListWidget* list)
{
    QStringList keys;
    for (int i = 0; i < list->count(); ++i) {
        keys.append(list->item(i)->data(NoteSearchDialog::KeyRole).toString());
    }
    return keys;
}

} // namespace

class tst_RescueDialogs : public QObject, private StoreUnderTest {
    Q_OBJECT

private Q_SLOTS:
    void searchListsMatchesAsTheUserTypes()
    {
        FakeBoard board;
        board.add(QStringLiteral("1"), QStringLiteral("Zahnarzt Dienstag"));
        board.add(QStringLiteral("2"), QStringLiteral("Milch"));
        board.add(QStringLiteral("3"), QStringLiteral("Müsli <Hafer> & Milch"));
        NoteSearchDialog dialog(board);
        dialog.show();
        auto* field = dialog.findChild<QLineEdit*>(QStringLiteral("txtSuche"));
        auto* list = dialog.findChild<QListWidget*>(QStringLiteral("lstNotizen"));
        auto* count = dialog.findChild<QLabel*>(QStringLiteral("lblAnzahl"));
        QVERIFY(field && list && count);
        QCOMPARE(listedKeys(list), (QStringList{"1", "2", "3"}));

        QTest::keyClicks(field, QStringLiteral("mi"));
        QCOMPARE(listedKeys(list), (QStringList{"2", "3"}));
        // Typing adds to the text already there, so the field now holds "milch mu". Both words
        // must occur, in any order and in either case, and u also finds ü: note 2 has only the
        // first word, note 3 has both.
        QTest::keyClicks(field, QStringLiteral("lch mu"));
        QCOMPARE(listedKeys(list), QStringList{"3"});
        QCOMPARE(count->text(), QStringLiteral("1 Notiz"));
        // Only the matching letters are marked: "mu" marks "Mü" and leaves "sli" outside. The
        // note's own angle brackets and ampersand must be escaped, or "Hafer" would be taken for a
        // tag.
        const QString html = list->item(0)->data(NoteSearchDialog::MarkedHtmlRole).toString();
        QVERIFY2(html.contains(QStringLiteral(">Mü</b>sli &lt;Hafer&gt; &amp; <b")),
                 qPrintable(html));
        QVERIFY(html.contains(QStringLiteral(">Milch</b>")));
        // The field now holds "milch mux", which no note matches. With nothing left to choose, the
        // button has to be disabled as well.
        QTest::keyClicks(field, QStringLiteral("x"));
        QCOMPARE(list->count(), 0);
        QCOMPARE(count->text(), QStringLiteral("Keine Notiz enthält diese Wörter."));
        QVERIFY(!dialog.findChild<QPushButton*>(QStringLiteral("cmdAnzeigen"))->isEnabled());
    }

    void enterRestoresTheMinimizedNoteFound()
    {
        FakeBoard board;
        board.add(QStringLiteral("1"), QStringLiteral("Einkauf: Brot"));
        board.add(QStringLiteral("7"), QStringLiteral("Müsli kaufen"), true);
        NoteSearchCommand command(board);
        // FakeBoard has no Q_OBJECT, so bringToFront is an ordinary method and not a slot.
        // Connecting by member pointer allows that; connecting by name would not.
        connect(&command, &NoteSearchCommand::noteChosen, &board, &FakeBoard::bringToFront);
        // Runs inside command.run, since the dialog does not exist before. A QVERIFY that fails
        // here leaves only the lambda, not the test, and the dialog would stay open without the
        // timer below.
        QTimer::singleShot(0, this, [&] {
            NoteSearchDialog* dialog = command.dialog();
            QVERIFY(dialog && dialog->isVisible());
            QCOMPARE(dialog->windowTitle(), QStringLiteral("Notiz suchen"));
            QTest::keyClicks(dialog->searchField(), QStringLiteral("musli"));
            QTest::keyClick(dialog->searchField(), Qt::Key_Return);
        });
        // With command as its context the timer is dropped when command is destroyed. Otherwise
        // the lambda could run after the test, on references to locals that are gone.
        QTimer::singleShot(10000, &command, [&] {
            if (command.dialog()) {
                command.dialog()->reject();
            }
        });
        command.run();
        QCOMPARE(board.front, QStringLiteral("7"));
        QVERIFY(board.minimized.isEmpty());
        QVERIFY(!command.dialog());
    }

    void arrowsAndDoubleClickChoose()
    {
        FakeBoard board;
        board.add(QStringLiteral("1"), QStringLiteral("eins"));
        board.add(QStringLiteral("2"), QStringLiteral("zwei"));
        board.add(QStringLiteral("3"), QStringLiteral("drei"));
        NoteSearchDialog dialog(board);
        QSignalSpy chosen(&dialog, &NoteSearchDialog::noteChosen);
        dialog.show();
        // The first row is current when the dialog opens, so two steps down reach the third note.
        // Key_Enter is the key on the number pad, which has to work as well as Key_Return.
        QTest::keyClick(dialog.searchField(), Qt::Key_Down);
        QTest::keyClick(dialog.searchField(), Qt::Key_Down);
        QTest::keyClick(dialog.searchField(), Qt::Key_Enter);
        QCOMPARE(chosen.size(), 1);
        // takeFirst also empties the spy, which the check after the single click relies on.
        QCOMPARE(chosen.takeFirst().at(0).toString(), QStringLiteral("3"));

        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QListWidget* list = dialog.resultList();
        // visualItemRect gives viewport coordinates, so the clicks go to the viewport and not to
        // the list widget.
        const QRect second = list->visualItemRect(list->item(1));
        QVERIFY(second.isValid());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second.center());
        QVERIFY(chosen.isEmpty()); // a single click only selects
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, second.center());
        QCOMPARE(chosen.size(), 1);
        QCOMPARE(chosen.last().at(0).toString(), QStringLiteral("2"));
        QVERIFY(!dialog.isVisible());
    }

    void restoreDialogListsCopiesAndAsksFirst()
    {
        const QDateTime t(QDate(2026, 4, 2), QTime(9, 15));
        // The last value is the number of notes, and -1 marks a copy that cannot be read. The
        // copies run from newest to oldest, and the dialog keeps that order.
        const QList<StoreBackup::Info> infos = {{QStringLiteral("/b/3"), t, 1},
                                                {QStringLiteral("/b/2"), t.addDays(-1), -1},
                                                {QStringLiteral("/b/1"), t.addDays(-2), 12}};
        FakeMessageBox box;
        BackupRestoreDialog dialog(infos);
        QTreeWidget* list = dialog.backupList();
        QCOMPARE(list->topLevelItemCount(), 3);
        QCOMPARE(list->topLevelItem(0)->text(0), BackupRestoreDialog::madeText(t));
        {
            // Without a regional setting a copy's time reads as the notes' creation times do.
            const QByteArray before = qgetenv("LC_ALL");
            qputenv("LC_ALL", "C");
            const QString made = BackupRestoreDialog::madeText(t);
            // A null value means the variable was not set, which differs from being set but empty.
            // It is put back before the comparison, because a failing QCOMPARE returns at once and
            // would leave "C" for the tests that follow.
            if (before.isNull()) {
                qunsetenv("LC_ALL");
            } else {
                qputenv("LC_ALL", before);
            }
            QCOMPARE(made, QStringLiteral("02.04.2026, 09:15:00"));
        }
        QCOMPARE(list->topLevelItem(0)->text(1), QStringLiteral("1 Notiz"));
        QCOMPARE(list->topLevelItem(1)->text(1), QStringLiteral("nicht lesbar"));
        QCOMPARE(list->topLevelItem(2)->text(1), QStringLiteral("12 Notizen"));
        QCOMPARE(list->currentItem(), list->topLevelItem(0));
        auto* ok = dialog.findChild<QPushButton*>(QStringLiteral("cmdOK"));
        QVERIFY(ok->isEnabled());

        QDialog::DialogCode result = QDialog::Rejected;
        QTimer::singleShot(0, this, [&] {
            // "Nein" leaves the dialog open; the unreadable copy cannot be chosen.
            QTest::mouseClick(ok, Qt::LeftButton);
            QVERIFY(dialog.isWaiting());
            QVERIFY(!(list->topLevelItem(1)->flags() & Qt::ItemIsEnabled));
            list->setCurrentItem(list->topLevelItem(2));
            // The answer must be set before the click, because the question is asked and answered
            // while the click is handled. No answer was set for the first click, which counted as
            // a refusal, so box.shown ends up with two questions.
            box.setNextAnswer(Platform::MsgResult::Yes);
            QTest::mouseClick(ok, Qt::LeftButton);
        });
        // A failed check above must not leave the dialog waiting for ever.
        QTimer::singleShot(10000, &dialog, &BackupRestoreDialog::reject);
        result = dialog.showModal();
        QCOMPARE(result, QDialog::Accepted);
        QCOMPARE(box.shown.size(), 2);
        QCOMPARE(box.shown[0].title, QStringLiteral("Sicherung wiederherstellen"));
        QCOMPARE(box.shown[0].buttons, Platform::MsgButtons::YesNo);
        QVERIFY(box.shown[1].text.contains(QStringLiteral("(12 Notizen)")));
        QVERIFY(dialog.chosenBackup());
        QCOMPARE(dialog.chosenBackup()->filePath, QStringLiteral("/b/1"));
    }

    void restoreDialogWithoutCopies()
    {
        BackupRestoreDialog dialog({});
        QVERIFY(!dialog.findChild<QPushButton*>(QStringLiteral("cmdOK"))->isEnabled());
        QVERIFY(dialog.findChild<QLabel*>(QStringLiteral("lblHinweis"))
                    ->text()
                    .startsWith(QStringLiteral("Es gibt noch keine Sicherung.")));
    }

    // Laid out by Qt: every text whole at the desktop's font and a large one, at the size the
    // dialog opens with, at its least size and larger.
    void dialogsFitTheirTexts_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<bool>("large");
        // The test picks the dialog by comparing these names, and one it does not know ends up as
        // the restore dialog without copies. A new dialog therefore needs a branch there too.
        for (const char* dialog : {"search", "restore", "restore without copies"}) {
            QTest::addRow("%s, desktop font", dialog) << QString::fromLatin1(dialog) << false;
            QTest::addRow("%s, large font", dialog) << QString::fromLatin1(dialog) << true;
        }
    }
    void dialogsFitTheirTexts()
    {
        QFETCH(QString, dialog);
        QFETCH(bool, large);
        // Declared before the dialog, so the font is in place when the dialog is built and remains
        // until it is destroyed, as locals go in reverse order.
        const DesktopFont desktop(large);
        FakeBoard board;
        board.add(QStringLiteral("1"), QStringLiteral("Zahnarzt am Dienstag um 9 Uhr"));
        const QDateTime made(QDate(2026, 12, 30), QTime(16, 6, 24));
        std::unique_ptr<ProtocolDialog> shown;
        if (dialog == QLatin1String("search")) {
            shown = std::make_unique<NoteSearchDialog>(board);
        } else if (dialog == QLatin1String("restore")) {
            shown = std::make_unique<BackupRestoreDialog>(
                QList<StoreBackup::Info>{{QStringLiteral("/b/1"), made, 12}});
        } else {
            shown = std::make_unique<BackupRestoreDialog>(QList<StoreBackup::Info>{});
        }
        QCOMPARE(cutTextsAtEverySize(shown.get()), QStringList());
        // The hint combines the flags of two buttons, so the dialog may have neither of them.
        QVERIFY(!(shown->windowFlags() & Qt::WindowMinMaxButtonsHint));
    }

    void restoreCommandPutsTheCopyBack()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("store.sqlite"));
        StoreDatabase& db = openStore(path);
        writeNotes(db, {QStringLiteral("alt")});
        FakeClock clock(QDateTime(QDate(2026, 4, 2), QTime(9, 0)));
        StoreBackup backup(path);
        QVERIFY(!backup.makeBackup(clock.time).isEmpty());
        writeNotes(db, {QStringLiteral("neu 1"), QStringLiteral("neu 2")});
        // An hour later, so the copy holding "alt" dates from 9:00 and one made during the restore
        // from 10:00.
        clock.time = clock.time.addSecs(3600);

        FakeMessageBox box;
        box.setNextAnswer(Platform::MsgResult::Yes);
        BackupRestoreCommand command(backup);
        QSignalSpy restored(&command, &BackupRestoreCommand::restored);
        // The program reopens the store and loads its notes when told.
        connect(&command, &BackupRestoreCommand::restored, this, [this] { m_db->close(); });
        QTimer::singleShot(0, this, [&] {
            QVERIFY(command.dialog());
            QTest::mouseClick(command.dialog()->findChild<QPushButton*>(QStringLiteral("cmdOK")),
                              Qt::LeftButton);
        });
        QTimer::singleShot(10000, &command, [&] {
            if (command.dialog()) {
                command.dialog()->reject();
            }
        });
        command.run();
        QCOMPARE(restored.size(), 1);
        QCOMPARE(readNotes(*m_db), QStringList{"alt"});
        const QList<StoreBackup::Info> list = backup.list();
        QCOMPARE(list.size(), 2);
        // Restoring first saves the store as it was: the newest copy bears the time 10:00 and
        // holds "neu 1" and "neu 2". The count is 2 and not 3, as the second writeNotes replaced
        // "alt".
        QCOMPARE(list[0].made, clock.time);
        QCOMPARE(list[0].noteCount, 2);
        // m_db outlives the test, but dir deletes its files on leaving it, so the store is closed
        // first; some systems refuse to delete an open file.
        m_db->close();
    }

    void restoreCommandReportsACopyGoneMeanwhile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("store.sqlite"));
        writeNotes(openStore(path), {QStringLiteral("bleibt")});
        StoreBackup backup(path);
        const QString copy = backup.makeBackup(QDateTime(QDate(2026, 4, 2), QTime(9, 0)));
        QVERIFY(!copy.isEmpty());

        FakeMessageBox box;
        box.setNextAnswer(Platform::MsgResult::Yes);
        BackupRestoreCommand command(backup);
        QSignalSpy restored(&command, &BackupRestoreCommand::restored);
        QTimer::singleShot(0, this, [&] {
            // The copy disappears after the dialog has listed it and before OK is clicked, so the
            // command meets the missing file only while restoring.
            QFile::remove(copy);
            QTest::mouseClick(command.dialog()->findChild<QPushButton*>(QStringLiteral("cmdOK")),
                              Qt::LeftButton);
        });
        QTimer::singleShot(10000, &command, [&] {
            if (command.dialog()) {
                command.dialog()->reject();
            }
        });
        command.run();
        QCOMPARE(restored.size(), 0);
        // The question comes first, then the error. restored must not be emitted, as the store has
        // not changed and nothing needs reloading.
        QCOMPARE(box.shown.size(), 2);
        QCOMPARE(box.shown[1].title, QStringLiteral("Sicherung nicht wiederhergestellt"));
        QCOMPARE(box.shown[1].icon, Platform::MsgIcon::Critical);
        m_db->close();
        QCOMPARE(readNotes(*m_db), QStringList{"bleibt"});
        m_db->close();
    }

    void screenChangesAreReportedOnceSettled()
    {
        ScreenWatcher watcher;
        QSignalSpy changed(&watcher, &ScreenWatcher::screensChanged);
        QScreen* screen = QGuiApplication::primaryScreen();
        QVERIFY(screen);
        // Emitted by hand with the current geometry, so the screen itself does not change. Three
        // different signals in a row stand for the burst that one real change can cause.
        Q_EMIT screen->availableGeometryChanged(screen->availableGeometry());
        Q_EMIT qApp->screenAdded(screen);
        Q_EMIT screen->geometryChanged(screen->geometry());
        // wait sees only signals that arrive after it starts, so a report sent during the emits
        // would fail here. The further wait of twice SettleMs gives a second report time to show
        // up before the count is checked.
        QVERIFY(changed.wait(5000));
        QTest::qWait(ScreenWatcher::SettleMs * 2);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.first().at(0).value<QList<QRect>>(), ScreenWatcher::availableGeometries());
        QCOMPARE(ScreenWatcher::availableGeometries().first(), screen->availableGeometry());
    }
};

TAVLIN_TEST_MAIN(tst_RescueDialogs)
#include "tst_rescuedialogs.moc"
