/*
 * Lists the address book with a tick box per row and turns button clicks into changes of the
 * shared AddressBook. Edits go straight into the book, whose entriesChanged signal leads back to
 * refreshEntryList, so the rows follow the book whoever changed it. The ticks exist only in the
 * rows, and editing, deleting and choosing work on the ticked names rather than on the selection.
 * The receive setting makes the same round trip through the radio buttons. showAddressBook runs
 * the dialog modally and, when choosing, hands back the ticked entries.
 */
#include "addressbook/addressbookdialog.h"

#include "addressbook/addressbook.h"
#include "addressbook/addressbooktexts.h"
#include "addressbook/addressentrydialog.h"
#include "platform/messagebox.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// These values are the column numbers of the tree, so their order has to match the header labels
// set in the constructor.
enum Column { TickColumn = 0, NameColumn = 1, IpColumn = 2, CommentColumn = 3 };

// A row that sorts without regard to letter case, and by its tick in the tick column.
class EntryRow final : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    bool operator<(const QTreeWidgetItem& other) const override
    {
        // A row that belongs to no tree has no sort column and is compared by name.
        const int column = treeWidget() ? treeWidget()->sortColumn() : NameColumn;
        // Qt orders Unchecked before Checked, so an ascending sort puts the unticked rows first.
        if (column == TickColumn) {
            return checkState(TickColumn) < other.checkState(TickColumn);
        }
        return text(column).compare(other.text(column), Qt::CaseInsensitive) < 0;
    }
};

} // namespace

AddressBookDialog::AddressBookDialog(AddressBook& book, Mode mode, QWidget* parent)
    : ProtocolDialog(parent), m_book(book), m_mode(mode)
{
    setWindowTitle(tr("Netzwerk-Adressbuch"));
    setHelpPage(QStringLiteral("ch4_networkaddressbook.html"));

    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("lvwEntries"));
    m_list->setColumnCount(4);
    m_list->setHeaderLabels(
        {QString(), tr("Name"), tr("IP-Adresse/ Rechnername"), tr("Kommentar")});
    m_list->setAccessibleName(tr("Adressbucheinträge"));
    // The tick column is too narrow for a title; a screen reader hears one all the same.
    m_list->headerItem()->setData(TickColumn, Qt::AccessibleTextRole, tr("Ausgewählt"));
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setAllColumnsShowFocus(true);
    m_list->header()->setSectionsClickable(true);
    m_list->header()->setSortIndicatorShown(false);
    // Each column at least as wide as its title needs in the desktop's font.
    const std::pair<Column, int> widths[] = {{TickColumn, 28}, {NameColumn, 130}, {IpColumn, 170}};
    // A Name title that needs 150 pixels gets 150 instead of 130, while one that needs 60 keeps
    // the 130. The comment column has no width here because the last section of a tree's header
    // stretches by default.
    for (const auto& [column, width] : widths) {
        m_list->setColumnWidth(column, qMax(width, m_list->header()->sectionSizeHint(column)));
    }
    m_list->setMinimumSize(520, 220);

    auto makeButton = [this](const QString& caption, const char* name) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QString::fromUtf8(name));
        // Push buttons in a dialog are auto-default unless told otherwise, and Enter would then
        // press whichever of them has the focus.
        b->setAutoDefault(false);
        return b;
    };
    m_all = makeButton(tr("&Alle"), "cmdAlle");
    m_none = makeButton(tr("&Keine"), "cmdKeine");
    m_new = makeButton(tr("&Neu..."), "cmdNeu");
    m_edit = makeButton(tr("Be&arbeiten..."), "cmdBearbeiten");
    m_delete = makeButton(tr("&Löschen"), "cmdLöschen");
    m_ok = makeButton(tr("&OK"), "cmdOK");
    m_cancel =
        makeButton(mode == Mode::Managing ? tr("&Schließen") : tr("Ab&brechen"), "cmdAbbrechen");
    m_edit->setEnabled(false);
    m_delete->setEnabled(false);

    auto* receive = new QGroupBox(tr("Notizen empfangen von:"), this);
    receive->setObjectName(QStringLiteral("fraEmpfang"));
    m_fromEveryone = new QRadioButton(tr("allen &Computern"), receive);
    m_fromEveryone->setObjectName(QStringLiteral("optEmpfangAlle"));
    m_fromBook = new QRadioButton(tr("nur Computern im A&dressbuch"), receive);
    m_fromBook->setObjectName(QStringLiteral("optEmpfangAdressbuch"));
    m_fromNobody = new QRadioButton(tr("ni&emandem"), receive);
    m_fromNobody->setObjectName(QStringLiteral("optEmpfangNiemand"));
    // The button ids are the ReceiveFrom values themselves, which is what lets the idClicked
    // handler below cast the id straight back. A further choice needs its own id here and a case
    // in showReceiveSetting.
    auto* group = new QButtonGroup(this);
    group->addButton(m_fromEveryone, static_cast<int>(ReceiveFrom::Everyone));
    group->addButton(m_fromBook, static_cast<int>(ReceiveFrom::AddressBook));
    group->addButton(m_fromNobody, static_cast<int>(ReceiveFrom::Nobody));
    auto* receiveLayout = new QHBoxLayout(receive);
    receiveLayout->addWidget(m_fromEveryone);
    receiveLayout->addWidget(m_fromBook);
    receiveLayout->addWidget(m_fromNobody);
    receiveLayout->addStretch();

    auto* side = new QVBoxLayout;
    for (QPushButton* b : {m_all, m_none}) {
        side->addWidget(b);
    }
    side->addSpacing(12);
    for (QPushButton* b : {m_new, m_edit, m_delete}) {
        side->addWidget(b);
    }
    side->addStretch();
    auto* top = new QHBoxLayout;
    top->addWidget(m_list, 1);
    top->addLayout(side);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(m_ok);
    bottom->addWidget(m_cancel);
    auto* root = new QVBoxLayout(this);
    root->addLayout(top, 1);
    root->addWidget(receive);
    root->addLayout(bottom);

    // When managing there is nothing to confirm, as every change is already in the book, so only
    // the closing button stays and it ends the dialog through reject. For the same reason,
    // cancelling in choosing mode does not take back entries edited meanwhile.
    if (mode == Mode::Managing) {
        m_ok->hide();
    } else {
        m_ok->setDefault(true);
    }

    connect(m_all, &QPushButton::clicked, this, &AddressBookDialog::tickAll);
    connect(m_none, &QPushButton::clicked, this, &AddressBookDialog::tickNone);
    connect(m_new, &QPushButton::clicked, this, &AddressBookDialog::newEntry);
    connect(m_edit, &QPushButton::clicked, this, &AddressBookDialog::editEntries);
    connect(m_delete, &QPushButton::clicked, this, &AddressBookDialog::deleteEntries);
    connect(m_ok, &QPushButton::clicked, this, &AddressBookDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &AddressBookDialog::reject);
    // itemChanged also fires for texts and ticks set by the code. m_refreshing holds those back,
    // and whoever sets the flag calls updateButtons once at the end.
    connect(m_list, &QTreeWidget::itemChanged, this, [this] {
        if (!m_refreshing) {
            updateButtons();
        }
    });
    connect(m_list->header(), &QHeaderView::sectionClicked, this, &AddressBookDialog::sortByColumn);
    // idClicked reports clicks only, not setChecked, so showReceiveSetting can update the buttons
    // without writing to the book again.
    connect(group, &QButtonGroup::idClicked, this,
            [this](int id) { m_book.setReceiveFrom(static_cast<ReceiveFrom>(id)); });
    connect(&m_book, &AddressBook::entriesChanged, this, &AddressBookDialog::refreshEntryList);
    connect(&m_book, &AddressBook::receiveFromChanged, this,
            &AddressBookDialog::showReceiveSetting);

    // The book signals only changes, so its present state has to be fetched once here.
    showReceiveSetting();
    refreshEntryList();
}

AddressBookDialog::~AddressBookDialog() = default;

// Compares the name exactly, letter case included, unlike the lookups in the book. Null tells
// refreshEntryList to create a row.
QTreeWidgetItem* AddressBookDialog::findRow(const QString& pcName) const
{
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = m_list->topLevelItem(i);
        if (row->text(NameColumn) == pcName) {
            return row;
        }
    }
    return nullptr;
}

// Adjusts the existing rows instead of rebuilding the list, because a rebuild would lose the
// ticks. If A is ticked, B is removed and C is added, A's row stays ticked, B's is deleted and C's
// is appended unticked. A renamed entry gets a new row and so loses its tick.
void AddressBookDialog::refreshEntryList()
{
    m_refreshing = true;
    // Runs from the end because taking a row out moves the later ones up by one index.
    for (int i = m_list->topLevelItemCount() - 1; i >= 0; --i) {
        if (!m_book.contains(m_list->topLevelItem(i)->text(NameColumn))) {
            // takeTopLevelItem passes ownership to the caller, so the row has to be deleted here.
            delete m_list->takeTopLevelItem(i);
        }
    }
    for (const AddressBookEntry& e : m_book.entries()) {
        QTreeWidgetItem* row = findRow(e.pcName);
        if (!row) {
            row = new EntryRow(m_list);
            row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            // An item shows a check box only once it has a check state; the checkable flag alone
            // is not enough.
            row->setCheckState(TickColumn, Qt::Unchecked);
            row->setData(TickColumn, Qt::AccessibleTextRole, tr("Ausgewählt"));
        }
        row->setText(NameColumn, e.pcName);
        row->setText(IpColumn, e.ip);
        row->setText(CommentColumn, e.comment);
    }
    // A negative column means that no header has been clicked yet, and the rows stay in the order
    // they were appended. Automatic sorting is not enabled in the tree, so new and edited rows
    // must be put in place here.
    if (m_sortColumn >= 0) {
        m_list->sortItems(m_sortColumn, m_sortOrder);
    }
    m_refreshing = false;
    updateButtons();
}

// Returns the names in the order the rows are shown, which after a sort differs from the order of
// the book. The list is a copy, so callers may change the book, and with it the rows, while
// walking it.
QStringList AddressBookDialog::tickedNames() const
{
    QStringList names;
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = m_list->topLevelItem(i);
        if (row->checkState(TickColumn) == Qt::Checked) {
            names.append(row->text(NameColumn));
        }
    }
    return names;
}

// Takes the values from the book rather than from the row texts and skips a name the book no
// longer has.
QList<AddressBookEntry> AddressBookDialog::chosenEntries() const
{
    QList<AddressBookEntry> chosen;
    for (const QString& name : tickedNames()) {
        if (const std::optional<AddressBookEntry> e = m_book.entry(name)) {
            chosen.append(*e);
        }
    }
    return chosen;
}

void AddressBookDialog::setAllTicks(bool ticked)
{
    // Without the flag, ticking 200 rows would make updateButtons walk the list 200 times instead
    // of once.
    m_refreshing = true;
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        m_list->topLevelItem(i)->setCheckState(TickColumn, ticked ? Qt::Checked : Qt::Unchecked);
    }
    m_refreshing = false;
    updateButtons();
}

void AddressBookDialog::tickAll()
{
    setAllTicks(true);
}

void AddressBookDialog::tickNone()
{
    setAllTicks(false);
}

void AddressBookDialog::updateButtons()
{
    const bool any = !tickedNames().isEmpty();
    m_edit->setEnabled(any);
    m_delete->setEnabled(any);
}

void AddressBookDialog::sortByColumn(int column)
{
    // A first click on Name sorts ascending and a second one descending; a click on another column
    // starts ascending again.
    if (column == m_sortColumn) {
        m_sortOrder = m_sortOrder == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    } else {
        m_sortColumn = column;
        m_sortOrder = Qt::AscendingOrder;
    }
    // The tree reports a sort column only while the indicator is shown, and EntryRow asks it for
    // that column. Both header calls therefore come before sortItems.
    m_list->header()->setSortIndicatorShown(true);
    m_list->header()->setSortIndicator(m_sortColumn, m_sortOrder);
    m_list->sortItems(m_sortColumn, m_sortOrder);
}

void AddressBookDialog::newEntry()
{
    // This dialog can be destroyed while showModal waits, and its child dialog with it. The
    // guarded pointers turn null in that case, so they are tested before members are used again.
    QPointer<AddressBookDialog> self(this);
    QPointer<AddressEntryDialog> dialog =
        new AddressEntryDialog(m_book, AddressEntryDialog::Mode::New, this);
    const QDialog::DialogCode result = dialog->showModal();
    if (dialog) {
        if (result == QDialog::Accepted && self) {
            const AddressBookEntry entry{dialog->pcName(), dialog->ip(), dialog->comment()};
            // Another dialog may have filed the name while this one waited.
            if (!m_book.add(entry)) {
                Platform::messageBox(AddressBookTexts::existsTitle(),
                                     AddressBookTexts::existsText(entry.pcName),
                                     Platform::MsgIcon::Critical);
            }
        }
        dialog->deleteLater();
    }
    if (self) {
        refreshEntryList();
    }
}

// Hands all ticked names to a single entry dialog. Unlike newEntry, it files nothing after
// showModal returns; the entry dialog is given the book itself. With nothing left to edit, no
// dialog opens.
void AddressBookDialog::editEntries()
{
    QStringList names;
    for (const QString& name : tickedNames()) {
        if (m_book.contains(name)) {
            names.append(name);
        }
    }
    QPointer<AddressBookDialog> self(this);
    if (!names.isEmpty()) {
        QPointer<AddressEntryDialog> dialog =
            new AddressEntryDialog(m_book, AddressEntryDialog::Mode::Edit, this);
        dialog->setEntriesToEdit(names);
        dialog->showModal();
        if (dialog) {
            dialog->deleteLater();
        }
    }
    if (self) {
        refreshEntryList();
    }
}

void AddressBookDialog::deleteEntries()
{
    // Each removal makes the book signal a change, which deletes the row during the loop; this is
    // harmless because the names were copied beforehand. The user is not asked to confirm.
    for (const QString& name : tickedNames()) {
        m_book.remove(name);
    }
    refreshEntryList();
}

void AddressBookDialog::showReceiveSetting()
{
    switch (m_book.receiveFrom()) {
    case ReceiveFrom::Everyone:
        m_fromEveryone->setChecked(true);
        break;
    case ReceiveFrom::AddressBook:
        m_fromBook->setChecked(true);
        break;
    case ReceiveFrom::Nobody:
        m_fromNobody->setChecked(true);
        break;
    }
}

// An empty optional means that nothing was chosen: the dialog was only for managing, was
// cancelled, or was destroyed while open. OK without any tick returns an empty list instead, so
// callers have to tell the two apart.
std::optional<QList<AddressBookEntry>> showAddressBook(AddressBook& book, bool choosing,
                                                       QWidget* parent)
{
    QPointer<AddressBookDialog> dialog = new AddressBookDialog(
        book, choosing ? AddressBookDialog::Mode::Choosing : AddressBookDialog::Mode::Managing,
        parent);
    const QDialog::DialogCode result = dialog->showModal();
    std::optional<QList<AddressBookEntry>> chosen;
    if (dialog) {
        if (choosing && result == QDialog::Accepted) {
            // The ticks live in the dialog's rows, so they are read before it is released.
            chosen = dialog->chosenEntries();
        }
        dialog->deleteLater();
    }
    return chosen;
}
