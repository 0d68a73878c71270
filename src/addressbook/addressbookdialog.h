#pragma once

#include "addressbook/addressbookentry.h"
#include "platform/dialogprotocol.h"

#include <QList>
#include <QPointer>
#include <optional>

class AddressBook;
class QPushButton;
class QRadioButton;
class QTreeWidget;
class QTreeWidgetItem;

// "Netzwerk-Adressbuch": the entries of the address book in a list with check boxes and
// sortable columns, with buttons to tick all or none, to add ("&Neu..."), edit the ticked
// entries ("Be&arbeiten...") and delete them ("&Löschen", without asking), and the receive
// setting "Notizen empfangen von:". Every change takes effect on the book at once.
//
// Managing mode shows only "&Schließen" to end it; choosing mode (the send dialog's address
// book button) has "&OK" (Enter) and "Ab&brechen", and chosenEntries() returns the ticked
// entries after OK.
//
// The list follows the book whenever it changes, also through another dialog. A row belongs to
// its entry by the text of its name column.
class AddressBookDialog : public ProtocolDialog {
    Q_OBJECT

public:
    enum class Mode { Managing, Choosing };

    AddressBookDialog(AddressBook& book, Mode mode, QWidget* parent = nullptr);
    ~AddressBookDialog() override;

    Mode mode() const { return m_mode; }

    // The entries of the ticked rows from the first displayed row to the last; rows whose entry
    // has gone are passed over.
    QList<AddressBookEntry> chosenEntries() const;
    // The names of the ticked rows, in displayed order.
    QStringList tickedNames() const;

public Q_SLOTS:
    // Brings the list in line with the book: rows of entries that have gone go, rows of entries
    // are updated or added (unticked, at the end, or at their sorted place once the list has
    // been sorted), then the buttons are updated.
    void refreshEntryList();
    void tickAll();
    void tickNone();

private:
    void setAllTicks(bool ticked);
    void updateButtons();
    void sortByColumn(int column);
    void newEntry();
    void editEntries();
    void deleteEntries();
    void showReceiveSetting();
    QTreeWidgetItem* findRow(const QString& pcName) const;

    AddressBook& m_book;
    Mode m_mode;
    QTreeWidget* m_list = nullptr;
    QPushButton* m_all = nullptr;
    QPushButton* m_none = nullptr;
    QPushButton* m_new = nullptr;
    QPushButton* m_edit = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    QRadioButton* m_fromEveryone = nullptr;
    QRadioButton* m_fromBook = nullptr;
    QRadioButton* m_fromNobody = nullptr;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    bool m_refreshing = false;
};

// Runs the address book dialog once: managing mode returns none; choosing mode returns the
// ticked entries after OK (an empty list when none is ticked) and none after cancel.
std::optional<QList<AddressBookEntry>> showAddressBook(AddressBook& book, bool choosing,
                                                       QWidget* parent = nullptr);
