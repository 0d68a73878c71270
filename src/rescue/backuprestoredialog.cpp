/*
 * Lists the copies of the store and yields one of them after a confirming question. Each row
 * carries its index into m_backups, and rows of unreadable copies are disabled; the button, the
 * double click and accept() all go by that flag. accept() fills m_chosen just before it ends the
 * dialog, so chosenBackup() stays empty unless the question was answered with yes.
 */
#include "rescue/backuprestoredialog.h"

#include "platform/clock.h"
#include "platform/messagebox.h"
#include "platform/windowgeometry.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// A negative count marks a copy that could not be read; 0 still counts as readable and gives "0
// Notizen".
QString notesText(int count)
{
    if (count < 0) {
        return BackupRestoreDialog::tr("nicht lesbar");
    }
    return count == 1 ? BackupRestoreDialog::tr("1 Notiz")
                      : BackupRestoreDialog::tr("%1 Notizen").arg(count);
}

} // namespace

BackupRestoreDialog::BackupRestoreDialog(const QList<StoreBackup::Info>& backups, QWidget* parent)
    : ProtocolDialog(parent), m_backups(backups), m_list(new QTreeWidget(this)),
      m_hint(new QLabel(this)), m_restore(new QPushButton(tr("&Wiederherstellen"), this)),
      m_cancel(new QPushButton(tr("Abbrechen"), this))
{
    setWindowTitle(tr("Sicherung wiederherstellen"));
    setHelpPage(helpPageName());
    m_list->setObjectName(QStringLiteral("lvwSicherungen"));
    m_list->setAccessibleName(tr("Sicherungen"));
    m_restore->setObjectName(QStringLiteral("cmdOK"));
    m_cancel->setObjectName(QStringLiteral("cmdAbbrechen"));
    m_hint->setObjectName(QStringLiteral("lblHinweis"));
    m_hint->setWordWrap(true);

    m_list->setColumnCount(2);
    m_list->setHeaderLabels({tr("Gesichert am"), tr("Notizen")});
    m_list->setRootIsDecorated(false);
    m_list->setAllColumnsShowFocus(true);
    m_list->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_list->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    m_list->header()->setStretchLastSection(false);
    for (int i = 0; i < m_backups.size(); ++i) {
        const StoreBackup::Info& info = m_backups[i];
        auto* item = new QTreeWidgetItem(m_list, {madeText(info.made), notesText(info.noteCount)});
        // The index sits in column 0, where accept() reads it whichever column was clicked.
        item->setData(0, Qt::UserRole, i);
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        item->setToolTip(0, info.filePath);
        // An unreadable copy stays visible with its time, but without the enabled flag it cannot
        // be chosen.
        if (info.noteCount < 0) {
            item->setFlags(item->flags() & ~Qt::ItemIsEnabled);
        }
    }
    m_hint->setText(m_backups.isEmpty()
                        ? tr("Es gibt noch keine Sicherung. Tavlin sichert die Notizen "
                             "einmal am Tag, an dem es läuft.")
                        : tr("Die jetzigen Notizen werden vor dem Wiederherstellen "
                             "ebenfalls gesichert."));

    m_restore->setDefault(true);
    // Off until a row becomes current. The currentItemChanged handler must be connected before the
    // first row is selected at the end of the constructor, as that selection is what switches the
    // button on.
    m_restore->setEnabled(false);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(m_restore, QDialogButtonBox::AcceptRole);
    buttons->addButton(m_cancel, QDialogButtonBox::RejectRole);
    // The buttons are connected directly and the signals of the button box are left alone, so one
    // click calls accept() once.
    connect(m_restore, &QPushButton::clicked, this, &BackupRestoreDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &BackupRestoreDialog::reject);
    connect(m_list, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current) {
        m_restore->setEnabled(current && (current->flags() & Qt::ItemIsEnabled));
    });
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        if (item && (item->flags() & Qt::ItemIsEnabled)) {
            accept();
        }
    });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list, 1);
    layout->addWidget(m_hint);
    layout->addWidget(buttons);
    keepWrappedTextsWhole(this);
    resize(380, 320);

    // The newest readable copy is the first choice.
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        // Rows keep the order of the list passed in, so the first enabled one is the newest only
        // if the caller lists the newest first. With no enabled row the button stays off.
        if (m_list->topLevelItem(i)->flags() & Qt::ItemIsEnabled) {
            m_list->setCurrentItem(m_list->topLevelItem(i));
            break;
        }
    }
}

QString BackupRestoreDialog::madeText(const QDateTime& made)
{
    // In the form of the notes' creation times: the user's regional setting for times, or the
    // interface's German form where the system has none.
    return Platform::creationTimeText(made);
}

void BackupRestoreDialog::accept()
{
    // Checked again here because accept() is a public slot and can be called without the button or
    // a double click.
    const QTreeWidgetItem* item = m_list->currentItem();
    if (!item || !(item->flags() & Qt::ItemIsEnabled)) {
        return;
    }
    const StoreBackup::Info& info = m_backups.at(item->data(0, Qt::UserRole).toInt());
    const Platform::MsgResult answer = Platform::messageBox(
        tr("Sicherung wiederherstellen"),
        tr("Sollen die jetzigen Notizen durch die Sicherung vom %1 (%2) ersetzt "
           "werden?\r\nDie jetzigen Notizen werden vorher gesichert.")
            .arg(madeText(info.made), notesText(info.noteCount)),
        Platform::MsgIcon::Question, Platform::MsgButtons::YesNo);
    // Any answer but yes leaves the dialog open with its selection, so another copy can be picked.
    if (answer != Platform::MsgResult::Yes) {
        return;
    }
    // Set before the signal and before the dialog ends, so that both a listener and the caller
    // waiting in showModal() find the copy.
    m_chosen = info;
    Q_EMIT backupChosen(info.filePath);
    ProtocolDialog::accept();
}
