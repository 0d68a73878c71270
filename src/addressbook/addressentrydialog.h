#pragma once

#include "platform/dialogprotocol.h"

#include <QPointer>
#include <QStringList>

class AddressBook;
class QLineEdit;
class QListWidget;
class QPushButton;

// One dialog for a new address book entry and for editing existing ones.
//
// New ("Neuer Adressbucheintrag"): name, address and comment; OK ("&OK", enabled when name and
// address are not empty) refuses a name the book already has and asks before it takes an
// address that does not resolve; the caller then reads pcName(), ip() and comment() and adds
// the entry.
//
// Edit ("Adressbucheinträge bearbeiten"): the names given to setEntriesToEdit() in a list;
// selecting one fills the fields, and leaving a field changes the entry at once (there is no
// cancel): a new name when no other entry has it, a new address after the same question as
// above, a new comment always. "&Schließen" ends the dialog. Each rule runs when the focus
// moves from the field to another control of the dialog, and, for the field that still has the
// focus, when the dialog ends in any way.
//
// The address fields take only the characters of AddressBookTexts::isAddressCharacter from the
// keyboard; pasted text is not filtered.
class AddressEntryDialog : public ProtocolDialog {
    Q_OBJECT

public:
    enum class Mode { New, Edit };

    AddressEntryDialog(AddressBook& book, Mode mode, QWidget* parent = nullptr);

    Mode mode() const { return m_mode; }

    // New: the fields as the user left them.
    QString pcName() const;
    QString ip() const;
    QString comment() const;

    // Edit: the names of the entries to edit, in order.
    void setEntriesToEdit(const QStringList& pcNames);
    QStringList entriesToEdit() const { return m_entriesToEdit; }

    // New: the dialog protocol. Edit: fills the list; with no entry returns 0 without showing
    // anything, otherwise selects the first entry and waits; 1 when ended by "&Schließen".
    QDialog::DialogCode showModal();

public Q_SLOTS:
    void accept() override;
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void confirmNew();
    void updateOkButton();
    void rowSelected();
    // The edit rules; each works on the entry of the selected row, and does nothing without one.
    void leaveName();
    void leaveIp();
    void leaveComment();
    void leaveField(QObject* field);
    void commitFocusedField();
    QString currentName() const;

    AddressBook& m_book;
    Mode m_mode;
    QStringList m_entriesToEdit;
    QListWidget* m_list = nullptr;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_ip = nullptr;
    QLineEdit* m_comment = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_close = nullptr;
    bool m_busy = false; // a rule or the OK check is running (it may wait for a lookup or a box)
    bool m_selecting = false;
};
