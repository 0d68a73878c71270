/*
 * Drives the address book dialog, the entry dialog for new and existing entries, and the command
 * that opens the address book, through their real controls. Message boxes and host lookup are
 * replaced by fakes, so a test sets the answer beforehand and afterwards reads which boxes were
 * shown. Modal dialogs block their caller, so the code that operates them is registered before the
 * call that opens them and has to end the dialog itself. Results are then checked in the dialog's
 * list and in the shared book, which init() fills with the same three entries before each test and
 * cleanup() deletes.
 */
#include "addressbook/addressbook.h"
#include "addressbook/addressbookcommand.h"
#include "addressbook/addressbookdialog.h"
#include "addressbook/addressentrydialog.h"
#include "addressbook/fakehostlookup.h"
#include "support/testenv.h"
#include "support/textroom.h"

#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTimer>
#include <QTreeWidget>
#include <functional>
#include <memory>

using Platform::MsgResult;

namespace {

// Reads the rows from top to bottom as displayed, so the result also shows the current sorting.
QStringList column(QTreeWidget* list, int c)
{
    QStringList texts;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        texts.append(list->topLevelItem(i)->text(c));
    }
    return texts;
}

// The name is matched in column 1 with its exact spelling, while the check box sits in column 0. A
// name that is not in the list changes nothing and gives no error, so callers check the effect.
void tick(QTreeWidget* list, const QString& name)
{
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        if (list->topLevelItem(i)->text(1) == name) {
            list->topLevelItem(i)->setCheckState(0, Qt::Checked);
        }
    }
}

// Moves the focus from one control of an active dialog to another, as a mouse click does.
void moveFocus(QWidget* to)
{
    to->setFocus(Qt::MouseFocusReason);
}

// Types each character as a key press of its own (also characters QTest has no key for).
void type(QWidget* field, const QString& text)
{
    for (const QChar c : text) {
        // Letters and digits get their upper-case code as the key, so 'a' is sent as 0x41, which
        // is Qt::Key_A. Other characters are sent with key 0, and then just the event's text tells
        // which character was typed.
        QKeyEvent press(QEvent::KeyPress, c.isLetterOrNumber() ? int(c.toUpper().unicode()) : 0,
                        Qt::NoModifier, QString(c));
        // sendEvent() delivers at once, so the field has handled the character before the next one
        // is sent.
        QApplication::sendEvent(field, &press);
        QKeyEvent release(QEvent::KeyRelease, press.key(), Qt::NoModifier, QString(c));
        QApplication::sendEvent(field, &release);
    }
}

// Tests that depend on leaving a field call this first, because Qt gives the keyboard focus to
// widgets of the active window. A failure is only logged here; the checks of the test itself
// decide the result.
void activate(QWidget* dialog)
{
    dialog->activateWindow();
    QApplication::setActiveWindow(dialog);
    if (!QTest::qWaitForWindowActive(dialog)) {
        qWarning("dialog not active");
    }
}

} // namespace

class tst_AddressBookDialog : public QObject {
    Q_OBJECT

private:
    // Lives as long as the test object, while its addresses are set again by init() before each
    // test.
    FakeHostLookup m_names;
    // Exists from init() to cleanup(); it records the boxes shown and gives the answer set with
    // setNextAnswer().
    FakeMessageBox* m_boxes = nullptr;
    AddressBook* m_book = nullptr;

    QStringList boxTitles() const { return m_boxes->titles(); }

private Q_SLOTS:
    void init()
    {
        // The one host name that resolves. Others used in the tests, such as gibtsnicht or
        // weg.lan, count as unknown, and no real network is needed.
        m_names.addresses = {{QStringLiteral("buero.lan"), QStringLiteral("192.168.7.10")}};
        m_boxes = new FakeMessageBox;
        m_book = new AddressBook;
        // The order pc1, pc2, Labor is not alphabetical, so sorting is visible. The address of pc1
        // is a host name and the other two are dotted, which gives both kinds to test with.
        // Expected lists and sizes below start from these three entries.
        m_book->add({QStringLiteral("pc1"), QStringLiteral("buero.lan"), QStringLiteral("eins")});
        m_book->add({QStringLiteral("pc2"), QStringLiteral("10.0.0.2"), QStringLiteral("zwei")});
        m_book->add({QStringLiteral("Labor"), QStringLiteral("10.0.0.3"), QString()});
    }
    void cleanup()
    {
        delete m_boxes;
        m_boxes = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (qobject_cast<ProtocolDialog*>(w)) {
                delete w;
            }
        }
        // The dialogs were constructed with a reference to this book, so it is deleted after them.
        delete m_book;
        m_book = nullptr;
    }

    // A dialog opened from another dialog answers its own shortcuts: "&Kommentar:" of the entry
    // dialog reaches its field although the address book behind it has "&Keine".
    void shortcutsOfADialogOpenedFromAnotherAreItsOwn()
    {
        AddressBookDialog book(*m_book, AddressBookDialog::Mode::Managing);
        book.show();
        // Has the address book dialog as its parent but lives on the stack. Being declared later
        // it is destroyed first, and so it is gone before the parent would delete its children.
        AddressEntryDialog entry(*m_book, AddressEntryDialog::Mode::New, &book);
        entry.show();
        entry.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&entry));
        auto* comment = child<QLineEdit>(entry, QStringLiteral("txtComment"));
        // Without this check the shortcut would prove nothing, as the field could have had the
        // focus from the start.
        QVERIFY(!comment->hasFocus());
        QTest::keyClick(&entry, Qt::Key_K, Qt::AltModifier);
        QTRY_VERIFY(comment->hasFocus());
    }

    void addressFieldTakesOnlyAddressCharacters_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("name with upper case, dot and hyphen") << "PC-1.local"
                                                              << "PC-1.local";
        QTest::newRow("dotted address") << "192.168.0.1"
                                        << "192.168.0.1";
        QTest::newRow("space, underscore, slash swallowed") << "a b_c/d"
                                                            << "abcd";
        QTest::newRow("umlauts and colon swallowed") << "müller:80"
                                                     << "mller80";
    }
    void addressFieldTakesOnlyAddressCharacters()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        AddressEntryDialog dialog(*m_book, AddressEntryDialog::Mode::New);
        auto* ip = child<QLineEdit>(&dialog, "txtIP");
        // Typed key by key, because the field filters key presses; setText() would put the text in
        // without passing the filter.
        type(ip, typed);
        QCOMPARE(ip->text(), shown);
        // Backspace is no address character either, but it has to get through: "PC-1.local"
        // becomes "PC-1.loca".
        QTest::keyClick(ip, Qt::Key_Backspace);
        QCOMPARE(ip->text(), shown.chopped(1));
        // Other fields take everything.
        auto* name = child<QLineEdit>(&dialog, "txtPCName");
        // Gets the same input as the address field and must keep it whole, for example "a b_c/d".
        type(name, typed);
        QCOMPARE(name->text(), typed);
    }

    void pastedAddressIsNotFiltered()
    {
        AddressEntryDialog dialog(*m_book, AddressEntryDialog::Mode::Edit);
        auto* ip = child<QLineEdit>(&dialog, "txtIP");
        QGuiApplication::clipboard()->setText(QStringLiteral("a b_c"));
        // Typed, this text would end up as "abc". Pasting does not go through the filter for typed
        // characters, so the space and the underscore stay.
        ip->paste();
        QCOMPARE(ip->text(), QStringLiteral("a b_c"));
    }

    void newEntryOkNeedsNameAndAddress()
    {
        AddressEntryDialog dialog(*m_book, AddressEntryDialog::Mode::New);
        auto* ok = child<QPushButton>(&dialog, "cmdOK");
        QVERIFY(!ok->isEnabled());
        child<QLineEdit>(&dialog, "txtPCName")->setText(QStringLiteral("neu"));
        QVERIFY(!ok->isEnabled());
        // "x" is unknown to the fake lookup and still enables the button: both fields must have
        // text, and whether the host can be reached is a matter for the click on OK.
        child<QLineEdit>(&dialog, "txtIP")->setText(QStringLiteral("x"));
        QVERIFY(ok->isEnabled());
        // Clearing one field must disable the button again, so its state follows every edit and is
        // not just switched on once.
        child<QLineEdit>(&dialog, "txtPCName")->clear();
        QVERIFY(!ok->isEnabled());
    }

    // "&Neu..." in the address book: the checks of the new-entry dialog and what is filed.
    void newEntry_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("answer"); // to the "nicht erreichbar" box: 1 yes, 0 no
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<bool>("filed");
        const QString exists = QStringLiteral("Eintrag existiert bereits.");
        const QString unreachable = QStringLiteral("Computer nicht erreichbar");
        QTest::newRow("name resolves") << "server"
                                       << "buero.lan" << 0 << QStringList{} << true;
        // The prepared answer is No. If the dialog did ask, the entry would be refused and the row
        // would fail on the boxes and on the book.
        QTest::newRow("dotted address never asks") << "server"
                                                   << "10.9.9.9" << 0 << QStringList{} << true;
        QTest::newRow("unknown host, keep it")
            << "server"
            << "gibtsnicht" << 1 << QStringList{unreachable} << true;
        // Differs from the row above in the answer alone: No keeps the dialog open and files
        // nothing.
        QTest::newRow("unknown host, do not keep it")
            << "server"
            << "gibtsnicht" << 0 << QStringList{unreachable} << false;
        QTest::newRow("name in other case exists")
            << "PC1"
            << "10.9.9.9" << 0 << QStringList{exists} << false;
    }
    void newEntry()
    {
        QFETCH(QString, name);
        QFETCH(QString, address);
        QFETCH(int, answer);
        QFETCH(QStringList, boxes);
        QFETCH(bool, filed);
        // Set before the dialog opens, because the box appears and is answered while the click on
        // OK is still running.
        m_boxes->setNextAnswer(answer ? MsgResult::Yes : MsgResult::No);
        AddressBookDialog dialog(*m_book, AddressBookDialog::Mode::Managing);
        bool stayedOpen = false;
        // Registered before the click on "cmdNeu", which opens the entry dialog and returns once
        // that is closed. The lambda runs in between, while the dialog waits for input.
        whenWaiting<AddressEntryDialog>([&](AddressEntryDialog* d) {
            child<QLineEdit>(d, "txtPCName")->setText(name);
            child<QLineEdit>(d, "txtIP")->setText(address);
            child<QLineEdit>(d, "txtComment")->setText(QStringLiteral("Kommentar"));
            child<QPushButton>(d, "cmdOK")->click();
            // A dialog still waiting after OK has refused the entry. It is then cancelled here, as
            // otherwise the click that opened it would not return.
            stayedOpen = d->state() == DialogState::Waiting;
            if (stayedOpen) {
                child<QPushButton>(d, "cmdAbbrechen")->click();
            }
        });
        child<QPushButton>(&dialog, "cmdNeu")->click();

        QCOMPARE(boxTitles(), boxes);
        QCOMPARE(stayedOpen, !filed);
        // Three entries come from init(); an accepted one makes four, and a refused or cancelled
        // one leaves the book as it was.
        QCOMPARE(m_book->size(), filed ? 4 : 3);
        auto* list = child<QTreeWidget>(&dialog, "lvwEntries");
        // Checked after refusals too: the list must match the book in either case.
        QCOMPARE(list->topLevelItemCount(), m_book->size());
        if (filed) {
            const AddressBookEntry added{name, address, QStringLiteral("Kommentar")};
            QCOMPARE(m_book->entries().last(), added);
            // The list has not been sorted by a column, so the new entry is in the last row, index
            // 3, and starts without a tick.
            QTreeWidgetItem* row = list->topLevelItem(3);
            QCOMPARE(row->text(1), name);
            QCOMPARE(row->text(2), address);
            QCOMPARE(row->checkState(0), Qt::Unchecked);
        }
        if (boxes.contains(QStringLiteral("Eintrag existiert bereits."))) {
            // The message quotes the name as it was typed, "PC1", and not the "pc1" that is
            // stored.
            QCOMPARE(m_boxes->shown.first().text,
                     QStringLiteral("Es existiert bereits ein Eintrag für den Computer "
                                    "\"PC1\".\r\nGeben Sie bitte einen anderen Computernamen "
                                    "an."));
            QCOMPARE(m_boxes->shown.first().icon, Platform::MsgIcon::Critical);
        }
        if (boxes.contains(QStringLiteral("Computer nicht erreichbar"))) {
            QCOMPARE(m_boxes->shown.first().text,
                     QStringLiteral("Der Computer mit der Adresse gibtsnicht ist nicht "
                                    "erreichbar.\r\nMöchten Sie die Adresse dennoch "
                                    "übernehmen?"));
            // The question has to offer Yes and No, since the answer decides whether the unknown
            // address is kept.
            QCOMPARE(m_boxes->shown.first().buttons, Platform::MsgButtons::YesNo);
        }
    }

    // Leaving the name field of the edit dialog renames the entry unless the name is taken
    // (also by the entry itself in other letter case) or empty: no entry can get lost.
    void editName_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<QString>("fieldAfter");
        QTest::newRow("new name") << "server" << QStringList{"pc2", "Labor", "server"}
                                  << QStringList{} << "server";
        QTest::newRow("other case of itself") << "PC1" << QStringList{"pc1", "pc2", "Labor"}
                                              << QStringList{"Eintrag existiert bereits."} << "PC1";
        QTest::newRow("name of another entry")
            << "labor" << QStringList{"pc1", "pc2", "Labor"}
            << QStringList{"Eintrag existiert bereits."} << "labor";
        QTest::newRow("empty name")
            << "" << QStringList{"pc1", "pc2", "Labor"} << QStringList{"Name fehlt"} << "pc1";
    }
    void editName()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, after);
        QFETCH(QStringList, boxes);
        QFETCH(QString, fieldAfter);
        AddressEntryDialog dialog(*m_book, AddressEntryDialog::Mode::Edit);
        // Two entries are listed, so the test sees that row 0 belongs to the one being renamed.
        dialog.setEntriesToEdit({QStringLiteral("pc1"), QStringLiteral("pc2")});
        QString rowAfter;
        // showModal() blocks, so the steps are queued first. The timer of 0 ms fires as soon as
        // the dialog's own event loop runs.
        QTimer::singleShot(0, &dialog, [&] {
            activate(&dialog);
            auto* name = child<QLineEdit>(&dialog, "txtPCName");
            QCOMPARE(name->text(), QStringLiteral("pc1"));
            // The field needs the focus before it can lose it. Moving on to the comment field is
            // what makes the dialog take over the name; setText() alone does not leave the field.
            moveFocus(name);
            name->setText(typed);
            moveFocus(child<QLineEdit>(&dialog, "txtComment"));
            rowAfter = child<QListWidget>(&dialog, "lstEdit")->item(0)->text();
            // A name that is taken stays in the field, so the user can correct it, while an empty
            // one is replaced by the old name pc1.
            QCOMPARE(name->text(), fieldAfter);
            // The dialog closes even after a refused name, and the refusal must not be shown
            // twice: the expected lists hold one box title at most.
            child<QPushButton>(&dialog, "cmdSchliessen")->click();
        });
        QCOMPARE(dialog.showModal(), QDialog::Accepted);
        QStringList names;
        for (const AddressBookEntry& e : m_book->entries()) {
            names.append(e.pcName);
        }
        QCOMPARE(names, after);
        QCOMPARE(boxTitles(), boxes);
        // No box means the rename was done and the row shows the new name. After a refusal the row
        // keeps pc1, even where the field still holds the typed text.
        QCOMPARE(rowAfter, boxes.isEmpty() ? typed : QStringLiteral("pc1"));
        if (boxes.isEmpty()) {
            // Address and comment must have moved to the new name along with the entry.
            QCOMPARE(*m_book->entry(QStringLiteral("server")),
                     (AddressBookEntry{"server", "buero.lan", "eins"}));
        }
    }

    void editAddressAndComment_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("boxes");
        QTest::addColumn<QString>("ipAfter");
        QTest::newRow("resolves") << "buero.lan" << 0 << 0 << "buero.lan";
        QTest::newRow("dotted") << "10.7.7.7" << 0 << 0 << "10.7.7.7";
        QTest::newRow("unknown, keep") << "weg.lan" << 1 << 1 << "weg.lan";
        QTest::newRow("unknown, do not keep") << "weg.lan" << 0 << 1 << "10.0.0.2";
    }
    void editAddressAndComment()
    {
        QFETCH(QString, typed);
        QFETCH(int, answer);
        QFETCH(int, boxes);
        QFETCH(QString, ipAfter);
        m_boxes->setNextAnswer(answer ? MsgResult::Yes : MsgResult::No);
        AddressEntryDialog dialog(*m_book, AddressEntryDialog::Mode::Edit);
        dialog.setEntriesToEdit({QStringLiteral("pc2")});
        QTimer::singleShot(0, &dialog, [&] {
            activate(&dialog);
            auto* ip = child<QLineEdit>(&dialog, "txtIP");
            auto* comment = child<QLineEdit>(&dialog, "txtComment");
            // Goes into the address field and out again, as a user would, before the comment is
            // changed. A refused address must not take the comment with it: the last row expects
            // the old address together with "neu".
            moveFocus(ip);
            ip->setText(typed);
            moveFocus(comment);
            comment->setText(QStringLiteral("neu"));
            // Still in the comment field: ending the dialog keeps what it holds.
            child<QPushButton>(&dialog, "cmdSchliessen")->click();
        });
        QCOMPARE(dialog.showModal(), QDialog::Accepted);
        // Also counts repeats: the unknown address may be asked about once, and closing the dialog
        // must not ask again.
        QCOMPARE(m_boxes->shown.size(), boxes);
        QCOMPARE(*m_book->entry(QStringLiteral("pc2")), (AddressBookEntry{"pc2", ipAfter, "neu"}));
    }

    void editListDropsEntriesThatHaveGone()
    {
        AddressEntryDialog dialog(*m_book, AddressEntryDialog::Mode::Edit);
        dialog.setEntriesToEdit(
            {QStringLiteral("pc1"), QStringLiteral("pc2"), QStringLiteral("Labor")});
        QStringList rows;
        QString shownIp;
        QTimer::singleShot(0, &dialog, [&] {
            // The entries are removed from the book while the dialog is open and still has them in
            // its list.
            m_book->remove(QStringLiteral("pc2"));
            m_book->remove(QStringLiteral("Labor"));
            auto* list = child<QListWidget>(&dialog, "lstEdit");
            // Row 1 was pc2 when the dialog opened. After this selection the rows of both removed
            // entries must be gone, and the fields must show pc1, which is why buero.lan is
            // expected.
            list->setCurrentRow(1);
            for (int i = 0; i < list->count(); ++i) {
                rows.append(list->item(i)->text());
            }
            shownIp = child<QLineEdit>(&dialog, "txtIP")->text();
            dialog.reject();
        });
        QCOMPARE(dialog.showModal(), QDialog::Rejected);
        QCOMPARE(rows, QStringList{QStringLiteral("pc1")});
        QCOMPARE(shownIp, QStringLiteral("buero.lan"));
    }

    void editWithNothingToEditShowsNothing()
    {
        AddressEntryDialog dialog(*m_book, AddressEntryDialog::Mode::Edit);
        // No entries were set and nothing is queued to close the dialog, so showModal() has to
        // return by itself; if it opened the dialog, the test would hang here.
        QCOMPARE(dialog.showModal(), QDialog::Rejected);
        QVERIFY(!dialog.isVisible());
    }

    // Laid out by Qt: every text whole at the desktop's font and a large one, at the size the
    // dialog opens with, at its least size and larger; the list's column titles whole too.
    void dialogsFitTheirTexts_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<bool>("large");
        // Four dialogs with two fonts each give eight rows, named after both so that a failure
        // tells which combination does not fit.
        for (const char* dialog : {"managing", "choosing", "new entry", "edit entries"}) {
            QTest::addRow("%s, desktop font", dialog) << QString::fromLatin1(dialog) << false;
            QTest::addRow("%s, large font", dialog) << QString::fromLatin1(dialog) << true;
        }
    }
    void dialogsFitTheirTexts()
    {
        QFETCH(QString, dialog);
        QFETCH(bool, large);
        // Created before the dialogs, so they are laid out with this font, and declared before the
        // pointer that owns them, so it also outlives them.
        const DesktopFont desktop(large);
        std::unique_ptr<ProtocolDialog> shown;
        if (dialog == QLatin1String("managing") || dialog == QLatin1String("choosing")) {
            auto book = std::make_unique<AddressBookDialog>(
                *m_book, dialog == QLatin1String("managing") ? AddressBookDialog::Mode::Managing
                                                             : AddressBookDialog::Mode::Choosing);
            const QHeaderView* header = child<QTreeWidget>(book.get(), "lvwEntries")->header();
            // Leaves out column 0 with the check boxes and the last column. The ones between must
            // be at least as wide as their size hint, which covers the title.
            for (int c = 1; c < header->count() - 1; ++c) {
                QVERIFY2(header->sectionSize(c) >= header->sectionSizeHint(c),
                         qPrintable(header->model()->headerData(c, Qt::Horizontal).toString()));
            }
            shown = std::move(book);
        } else {
            shown = std::make_unique<AddressEntryDialog>(
                *m_book, dialog == QLatin1String("new entry") ? AddressEntryDialog::Mode::New
                                                              : AddressEntryDialog::Mode::Edit);
        }
        // Compared with an empty list instead of testing for emptiness, so that a failure prints
        // the difference.
        QCOMPARE(cutTextsAtEverySize(shown.get()), QStringList());
        QVERIFY(!(shown->windowFlags() & Qt::WindowMinMaxButtonsHint));
    }

    void buttonsFollowTheTicksAndDeleteAsksNothing()
    {
        AddressBookDialog dialog(*m_book, AddressBookDialog::Mode::Managing);
        auto* list = child<QTreeWidget>(&dialog, "lvwEntries");
        auto* edit = child<QPushButton>(&dialog, "cmdBearbeiten");
        auto* del = child<QPushButton>(&dialog, "cmdLöschen");
        QCOMPARE(column(list, 1), (QStringList{"pc1", "pc2", "Labor"}));
        QCOMPARE(column(list, 2), (QStringList{"buero.lan", "10.0.0.2", "10.0.0.3"}));
        // Without a tick there is nothing to edit or delete, so both buttons start disabled; they
        // follow the ticks from here on, whether set by the buttons or in the list.
        QVERIFY(!edit->isEnabled() && !del->isEnabled());
        child<QPushButton>(&dialog, "cmdAlle")->click();
        QVERIFY(edit->isEnabled() && del->isEnabled());
        child<QPushButton>(&dialog, "cmdKeine")->click();
        QVERIFY(!edit->isEnabled() && !del->isEnabled());
        // The first and the last row are ticked, so the deletion has to skip pc2 between them.
        tick(list, QStringLiteral("pc1"));
        tick(list, QStringLiteral("Labor"));
        QVERIFY(edit->isEnabled());
        del->click();
        // Deleting happens without a question, so no box may have been shown.
        QCOMPARE(m_boxes->shown.size(), 0);
        QCOMPARE(column(list, 1), QStringList{QStringLiteral("pc2")});
        QCOMPARE(m_book->size(), 1);
        // The ticked rows are gone and pc2 has no tick, so the button must be disabled again after
        // the deletion, not just after a click on a check box.
        QVERIFY(!edit->isEnabled());
    }

    void editRunsOverTheTickedEntries()
    {
        AddressBookDialog dialog(*m_book, AddressBookDialog::Mode::Managing);
        auto* list = child<QTreeWidget>(&dialog, "lvwEntries");
        // Ticked in the order Labor, pc1, while the entry dialog is expected to get them as the
        // list shows them: pc1, then Labor.
        tick(list, QStringLiteral("Labor"));
        tick(list, QStringLiteral("pc1"));
        QStringList edited;
        whenWaiting<AddressEntryDialog>([&](AddressEntryDialog* d) {
            // Read before anything is edited, so it holds the names as they were handed over.
            edited = d->entriesToEdit();
            activate(d);
            auto* name = child<QLineEdit>(d, "txtPCName");
            moveFocus(name);
            name->setText(QStringLiteral("Rechner"));
            // The name field still has the focus here, as click() does not move it. Closing must
            // therefore take over the name itself; otherwise pc1 would remain in the list.
            child<QPushButton>(d, "cmdSchliessen")->click();
        });
        child<QPushButton>(&dialog, "cmdBearbeiten")->click();
        QCOMPARE(edited, (QStringList{"pc1", "Labor"}));
        // The renamed entry moved to the end; its row is unticked, the other keeps its tick.
        QCOMPARE(column(list, 1), (QStringList{"pc2", "Labor", "Rechner"}));
        QCOMPARE(dialog.tickedNames(), QStringList{QStringLiteral("Labor")});
    }

    void sortingByColumns()
    {
        // A name in lower case that belongs before Labor: a comparison by letter codes would put
        // the capital L first, so the expected order shows that case is ignored.
        m_book->add({QStringLiteral("alpha"), QStringLiteral("10.0.0.9"), QStringLiteral("b")});
        AddressBookDialog dialog(*m_book, AddressBookDialog::Mode::Managing);
        auto* list = child<QTreeWidget>(&dialog, "lvwEntries");
        QHeaderView* header = list->header();
        QCOMPARE(column(list, 1), (QStringList{"pc1", "pc2", "Labor", "alpha"}));
        // Emits the signal that the header sends for a mouse click, so no positions of header
        // sections are needed. The first click on a column sorts ascending and the second one
        // turns the order round.
        Q_EMIT header->sectionClicked(1);
        QCOMPARE(column(list, 1), (QStringList{"alpha", "Labor", "pc1", "pc2"}));
        Q_EMIT header->sectionClicked(1);
        QCOMPARE(column(list, 1), (QStringList{"pc2", "pc1", "Labor", "alpha"}));
        // Changing to another column starts ascending again, although the name column was last
        // sorted descending.
        Q_EMIT header->sectionClicked(2);
        QCOMPARE(column(list, 2), (QStringList{"10.0.0.2", "10.0.0.3", "10.0.0.9", "buero.lan"}));
        // A new entry takes its sorted place.
        m_book->add({QStringLiteral("neu"), QStringLiteral("10.0.0.25"), QString()});
        QCOMPARE(column(list, 2),
                 (QStringList{"10.0.0.2", "10.0.0.25", "10.0.0.3", "10.0.0.9", "buero.lan"}));
    }

    void choosingReturnsTickedEntriesInDisplayedOrder_data()
    {
        QTest::addColumn<QStringList>("ticked");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<bool>("none");
        QTest::addColumn<QStringList>("chosen");
        // Shown descending, the list reads pc2, pc1, Labor, so the ticked ones come back as pc1,
        // Labor; ascending it would be the other way round.
        QTest::newRow("two ticked, sorted descending")
            << QStringList{"pc1", "Labor"} << true << false << QStringList{"pc1", "Labor"};
        QTest::newRow("nothing ticked gives an empty list")
            << QStringList{} << true << false << QStringList{};
        // Gives the same empty list of names as the row above. The column "none" tells them apart:
        // confirming without a tick returns an empty list, cancelling returns no list.
        QTest::newRow("cancel gives none") << QStringList{"pc1"} << false << true << QStringList{};
    }
    void choosingReturnsTickedEntriesInDisplayedOrder()
    {
        QFETCH(QStringList, ticked);
        QFETCH(bool, ok);
        QFETCH(bool, none);
        QFETCH(QStringList, chosen);
        bool okShown = false;
        // Has to be set up before showAddressBook(), which returns after the dialog has been
        // closed by the lambda.
        whenWaiting<AddressBookDialog>([&](AddressBookDialog* d) {
            auto* list = child<QTreeWidget>(d, "lvwEntries");
            Q_EMIT list->header()->sectionClicked(1);
            Q_EMIT list->header()->sectionClicked(1); // descending: pc2, pc1, Labor
            for (const QString& name : ticked) {
                tick(list, name);
            }
            // Recorded here and checked after the call, because a failing QVERIFY would leave the
            // lambda before the click that closes the dialog.
            okShown = !child<QPushButton>(d, "cmdOK")->isHidden();
            child<QPushButton>(d, ok ? "cmdOK" : "cmdAbbrechen")->click();
        });
        const std::optional<QList<AddressBookEntry>> result = showAddressBook(*m_book, true);
        QVERIFY(okShown);
        QCOMPARE(!result.has_value(), none);
        QStringList names;
        // value_or() lets the loop run after a cancel as well, where the result holds no list.
        for (const AddressBookEntry& e : result.value_or(QList<AddressBookEntry>())) {
            names.append(e.pcName);
        }
        QCOMPARE(names, chosen);
    }

    void managingModeOnlyCloses()
    {
        AddressBookDialog dialog(*m_book, AddressBookDialog::Mode::Managing);
        // The dialog is not shown in this test, so isVisible() would be false for each of its
        // buttons; isHidden() tells whether the button itself was hidden.
        QVERIFY(child<QPushButton>(&dialog, "cmdOK")->isHidden());
        // The same button serves both modes and just changes its label: closing when managing,
        // cancelling when choosing.
        QCOMPARE(child<QPushButton>(&dialog, "cmdAbbrechen")->text(), QStringLiteral("&Schließen"));
        AddressBookDialog choosing(*m_book, AddressBookDialog::Mode::Choosing);
        QCOMPARE(child<QPushButton>(&choosing, "cmdAbbrechen")->text(),
                 QStringLiteral("Ab&brechen"));
        QVERIFY(child<QPushButton>(&choosing, "cmdOK")->isDefault());
    }

    // The receive setting changes at once, and the command tells its owner to store the book.
    void receiveSettingAndCommand()
    {
        AddressBookCommand command(*m_book);
        QSignalSpy stored(&command, &AddressBookCommand::addressBookChanged);
        whenWaiting<AddressBookDialog>([&](AddressBookDialog* d) {
            QVERIFY(child<QRadioButton>(d, "optEmpfangAlle")->isChecked());
            child<QRadioButton>(d, "optEmpfangAdressbuch")->click();
            // Checked while the dialog is still open, so the setting reaches the book with the
            // click and does not wait for the dialog to close.
            QCOMPARE(m_book->receiveFrom(), ReceiveFrom::AddressBook);
            // Closing with this button does not take the new setting back, and the command still
            // reports the change.
            child<QPushButton>(d, "cmdAbbrechen")->click();
        });
        command.run();
        // One run with a change gives one signal to the owner.
        QCOMPARE(stored.size(), 1);
        // Closed without a change: nothing to store.
        whenWaiting<AddressBookDialog>(
            [&](AddressBookDialog* d) { child<QPushButton>(d, "cmdAbbrechen")->click(); });
        command.run();
        // The count stays at 1 from the first run, so the second run has sent nothing.
        QCOMPARE(stored.size(), 1);
        // Once run() has returned, the command must no longer hand out the dialog that it had
        // opened.
        QVERIFY(!command.dialog());
    }
};

TAVLIN_TEST_MAIN(tst_AddressBookDialog)
#include "tst_addressbookdialog.moc"
