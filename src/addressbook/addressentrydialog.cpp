#include "addressbook/addressentrydialog.h"

#include "addressbook/addressbook.h"
#include "addressbook/addressbooktexts.h"
#include "platform/hostlookup.h"
#include "platform/messagebox.h"

#include <QCloseEvent>
#include <QFocusEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <functional>

namespace {

// Swallows key presses that would type a character outside the address characters. Keys that
// type nothing (backspace, arrows, shortcuts such as Ctrl+V) pass.
class AddressCharacterFilter final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const QString typed = static_cast<QKeyEvent*>(event)->text();
            // Control characters, such as the one Ctrl+V or backspace carries, are not printable
            // and skip the check. A space is printable and is therefore refused.
            if (!typed.isEmpty() && typed.at(0).isPrint()) {
                for (const QChar c : typed) {
                    if (!AddressBookTexts::isAddressCharacter(c)) {
                        // Returning true ends the event here, so the field never sees the key.
                        return true;
                    }
                }
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

bool askKeepUnreachable(const QString& address)
{
    // Anything but Yes counts as a refusal.
    return Platform::messageBox(
               AddressBookTexts::unreachableTitle(), AddressBookTexts::unreachableText(address),
               Platform::MsgIcon::Warning, Platform::MsgButtons::YesNo) == Platform::MsgResult::Yes;
}

QFrame* separator(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setObjectName(QStringLiteral("Line1"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

void showExistsBox(const QString& name)
{
    Platform::messageBox(AddressBookTexts::existsTitle(), AddressBookTexts::existsText(name),
                         Platform::MsgIcon::Critical);
}

// Reports the moment the focus leaves a field for another control of the same dialog; a window
// switch, a popup (the context menu for pasting) or a message box is no such moment.
class FieldLeaveWatcher final : public QObject {
public:
    FieldLeaveWatcher(QObject* parent, std::function<void(QObject*)> left)
        : QObject(parent), m_left(std::move(left))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::FocusOut) {
            switch (static_cast<QFocusEvent*>(event)->reason()) {
            case Qt::MouseFocusReason:
            case Qt::TabFocusReason:
            case Qt::BacktabFocusReason:
            case Qt::ShortcutFocusReason:
            // This is the reason setFocus() gives by default, so focus moved by code counts as
            // leaving too.
            case Qt::OtherFocusReason:
                m_left(watched);
                break;
            default:
                break;
            }
        }
        // The event itself always continues, so the field still handles its loss of focus.
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void(QObject*)> m_left;
};

} // namespace

AddressEntryDialog::AddressEntryDialog(AddressBook& book, Mode mode, QWidget* parent)
    : ProtocolDialog(parent), m_book(book), m_mode(mode)
{
    setHelpPage(QStringLiteral("ch4_networkaddressbook.html"));
    // Laid out from top to bottom; the window starts at the size its texts need and may grow:
    // the fields grow wider, the list of the entries to edit taller.
    auto* root = new QVBoxLayout(this);

    if (mode == Mode::Edit) {
        setWindowTitle(tr("Adressbucheinträge bearbeiten"));
        m_list = new QListWidget(this);
        m_list->setObjectName(QStringLiteral("lstEdit"));
        m_list->setAccessibleName(tr("Zu bearbeitende Einträge"));
        m_list->setMinimumHeight(90);
        root->addWidget(m_list, 1);
        root->addWidget(separator(this));
    } else {
        setWindowTitle(tr("Neuer Adressbucheintrag"));
    }

    auto addField = [&](const char* labelName, const QString& caption, const char* fieldName) {
        auto* label = new QLabel(caption, this);
        label->setObjectName(QLatin1String(labelName));
        auto* field = new QLineEdit(this);
        field->setObjectName(QLatin1String(fieldName));
        field->setMinimumWidth(300);
        label->setBuddy(field);
        root->addWidget(label);
        root->addWidget(field);
        return field;
    };
    m_name = addField("Label1", tr("&Name des Computers:"), "txtPCName");
    m_ip = addField("Label2", tr("Netzwerkname oder &IP-Adresse des Computers:"), "txtIP");
    m_comment = addField("Label3", tr("&Kommentar:"), "txtComment");
    m_ip->installEventFilter(new AddressCharacterFilter(m_ip));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    if (mode == Mode::New) {
        root->addStretch(1); // more height goes below the fields, above the buttons
    }
    root->addLayout(buttons);
    if (mode == Mode::Edit) {
        root->insertWidget(root->count() - 1, separator(this));
        m_close = new QPushButton(tr("&Schließen"), this);
        m_close->setObjectName(QStringLiteral("cmdSchliessen"));
        buttons->addWidget(m_close);
        connect(m_close, &QPushButton::clicked, this, &AddressEntryDialog::accept);
        connect(m_list, &QListWidget::currentRowChanged, this, &AddressEntryDialog::rowSelected);
        auto* watcher = new FieldLeaveWatcher(this, [this](QObject* field) {
            if (isWaiting() && state() == DialogState::Waiting) {
                leaveField(field);
            }
        });
        for (QLineEdit* field : {m_name, m_ip, m_comment}) {
            field->installEventFilter(watcher);
        }
    } else {
        m_ok = new QPushButton(tr("&OK"), this);
        m_ok->setObjectName(QStringLiteral("cmdOK"));
        m_ok->setEnabled(false);
        m_ok->setDefault(true);
        m_cancel = new QPushButton(tr("Ab&brechen"), this);
        m_cancel->setObjectName(QStringLiteral("cmdAbbrechen"));
        buttons->addWidget(m_ok);
        buttons->addWidget(m_cancel);
        connect(m_ok, &QPushButton::clicked, this, &AddressEntryDialog::confirmNew);
        connect(m_cancel, &QPushButton::clicked, this, &AddressEntryDialog::reject);
        connect(m_name, &QLineEdit::textChanged, this, &AddressEntryDialog::updateOkButton);
        connect(m_ip, &QLineEdit::textChanged, this, &AddressEntryDialog::updateOkButton);
    }
}

QString AddressEntryDialog::pcName() const
{
    return m_name->text();
}

QString AddressEntryDialog::ip() const
{
    return m_ip->text();
}

QString AddressEntryDialog::comment() const
{
    return m_comment->text();
}

// Only stores the names. The list is filled from them in showModal(), so this has to be called
// first.
void AddressEntryDialog::setEntriesToEdit(const QStringList& pcNames)
{
    m_entriesToEdit = pcNames;
}

QDialog::DialogCode AddressEntryDialog::showModal()
{
    if (m_mode == Mode::Edit && !isWaiting()) {
        m_selecting = true;
        m_list->clear();
        m_list->addItems(m_entriesToEdit);
        m_selecting = false;
        if (m_list->count() == 0) {
            return QDialog::Rejected;
        }
        m_selecting = true;
        m_list->setCurrentRow(0);
        m_selecting = false;
        rowSelected();
    }
    return ProtocolDialog::showModal();
}

void AddressEntryDialog::updateOkButton()
{
    m_ok->setEnabled(!m_name->text().isEmpty() && !m_ip->text().isEmpty());
}

void AddressEntryDialog::confirmNew()
{
    // A second click can arrive while the lookup or a box is still waiting; m_busy turns it away.
    if (m_busy || !m_ok->isEnabled()) {
        return;
    }
    m_busy = true;
    QPointer<AddressEntryDialog> self(this);
    const QString name = m_name->text();
    const QString address = m_ip->text();
    bool done = false;
    // The name is checked first because that needs no lookup. done stays false for a taken name or
    // a refused address, which leaves the dialog open for correction.
    if (m_book.contains(name)) {
        showExistsBox(name);
    } else if (Platform::resolveHostAddress(address).isEmpty()) {
        // The lookup and the box wait on event loops: the dialog may be gone afterwards.
        done = self && askKeepUnreachable(address);
    } else {
        done = true;
    }
    if (!self) {
        return;
    }
    m_busy = false;
    if (done) {
        ProtocolDialog::accept();
    }
}

// Gives an empty name when no row is current. The book holds no empty names, so lookups with it
// find nothing and the leave methods do nothing.
QString AddressEntryDialog::currentName() const
{
    const QListWidgetItem* item = m_list ? m_list->currentItem() : nullptr;
    return item ? item->text() : QString();
}

void AddressEntryDialog::rowSelected()
{
    if (m_selecting) {
        return;
    }
    m_selecting = true;
    // Rows whose entry has gone disappear when they are selected.
    while (m_list->currentItem() && !m_book.contains(m_list->currentItem()->text())) {
        // takeItem() gives up ownership and makes a neighbouring row current, which the loop tests
        // next; it ends at a row with an entry or at an empty list. m_selecting keeps these row
        // changes from calling this method again.
        delete m_list->takeItem(m_list->currentRow());
    }
    m_selecting = false;
    const std::optional<AddressBookEntry> entry = m_book.entry(currentName());
    if (entry) {
        m_name->setText(entry->pcName);
        m_ip->setText(entry->ip);
        m_comment->setText(entry->comment);
    }
}

// Works on a copy of the entry, so the old name stays readable after the rename. An unchanged name
// returns early, before the duplicate check that would otherwise find the entry itself.
void AddressEntryDialog::leaveName()
{
    const std::optional<AddressBookEntry> entry = m_book.entry(currentName());
    const QString text = m_name->text();
    if (!entry || text == entry->pcName) {
        return;
    }
    if (text.isEmpty()) {
        // The entry would lose the only thing it is found by; it keeps its name.
        m_name->setText(entry->pcName);
        Platform::messageBox(AddressBookTexts::emptyNameTitle(),
                             AddressBookTexts::emptyNameText(entry->pcName),
                             Platform::MsgIcon::Warning);
        return;
    }
    // A change of letter case alone also ends here, since pc1 and PC1 match: the entry keeps its
    // name and the typed text stays in the field.
    if (m_book.contains(text)) {
        showExistsBox(text);
        return;
    }
    if (m_book.rename(entry->pcName, text)) {
        // The book moves a renamed entry to its end, but the row stays in place. Its text must
        // follow, because currentName() uses it to find the entry.
        m_list->currentItem()->setText(text);
    }
}

void AddressEntryDialog::leaveIp()
{
    const std::optional<AddressBookEntry> entry = m_book.entry(currentName());
    const QString text = m_ip->text();
    // An unchanged address returns before the lookup, so merely passing through the field costs no
    // wait.
    if (!entry || text == entry->ip) {
        return;
    }
    const QString name = entry->pcName;
    QPointer<AddressEntryDialog> self(this);
    bool take = !Platform::resolveHostAddress(text).isEmpty();
    if (!take && self) {
        // An address that does not resolve is stored only on Yes; otherwise the book keeps the old
        // one.
        take = askKeepUnreachable(text);
    }
    // The entry is found again by its name: it may have gone meanwhile.
    if (take) {
        m_book.setIp(name, text);
    }
}

void AddressEntryDialog::leaveComment()
{
    const QString name = currentName();
    if (m_book.contains(name)) {
        // setComment() compares the values itself, so leaving the field unchanged causes no
        // signal.
        m_book.setComment(name, m_comment->text());
    }
}

void AddressEntryDialog::leaveField(QObject* field)
{
    // Focus changes that happen while an earlier field is still being checked are ignored, so
    // checks and boxes do not nest.
    if (m_busy) {
        return;
    }
    m_busy = true;
    QPointer<AddressEntryDialog> self(this);
    if (field == m_name) {
        leaveName();
    } else if (field == m_ip) {
        leaveIp();
    } else if (field == m_comment) {
        leaveComment();
    }
    if (self) {
        m_busy = false;
    }
}

void AddressEntryDialog::commitFocusedField()
{
    if (m_mode == Mode::Edit && isWaiting() && state() == DialogState::Waiting) {
        leaveField(focusWidget());
    }
}

void AddressEntryDialog::accept()
{
    // Writing the field can wait on a lookup or a box; if the dialog is destroyed meanwhile, the
    // base class must not be called.
    QPointer<AddressEntryDialog> self(this);
    commitFocusedField();
    if (self) {
        ProtocolDialog::accept();
    }
}

void AddressEntryDialog::reject()
{
    QPointer<AddressEntryDialog> self(this);
    // Rejecting keeps the edits as well: earlier fields are already in the book, and the focused
    // one is written here like the others.
    commitFocusedField();
    if (self) {
        ProtocolDialog::reject();
    }
}

void AddressEntryDialog::closeEvent(QCloseEvent* event)
{
    QPointer<AddressEntryDialog> self(this);
    commitFocusedField();
    if (self) {
        ProtocolDialog::closeEvent(event);
    }
}
