/*
 * Carries one restore from the choice of a copy to the signal that it is in place. run() opens the
 * dialog over a fresh list, waits for it and hands the chosen path to the StoreBackup. `restored`
 * goes out only after restore() has succeeded; a cancel ends silently, a failure with a message.
 */
#include "rescue/backuprestorecommand.h"

#include "platform/clock.h"
#include "platform/messagebox.h"
#include "rescue/backuprestoredialog.h"
#include "rescue/storebackup.h"

#include <optional>

BackupRestoreCommand::BackupRestoreCommand(StoreBackup& backup, QObject* parent)
    : QObject(parent), m_backup(backup)
{
}

BackupRestoreCommand::~BackupRestoreCommand()
{
    delete m_dialog.data();
}

BackupRestoreDialog* BackupRestoreCommand::dialog() const
{
    return m_dialog.data();
}

void BackupRestoreCommand::run()
{
    if (m_dialog) {
        m_dialog->raise();
        m_dialog->activateWindow();
        return;
    }
    m_dialog = new BackupRestoreDialog(m_backup.list());
    // The command or the dialog can be deleted during the wait, so afterwards only these locals
    // are used until `self` is checked.
    const QPointer<BackupRestoreCommand> self(this);
    const QPointer<BackupRestoreDialog> dialog(m_dialog);
    const QDialog::DialogCode result = dialog->showModal();
    const std::optional<StoreBackup::Info> chosen = dialog ? dialog->chosenBackup() : std::nullopt;
    if (dialog) {
        dialog->deleteLater();
    }
    if (!self) {
        return;
    }
    // Cleared by hand because deleteLater() leaves the dialog alive for now, and run() would raise
    // it again.
    m_dialog = nullptr;
    if (result != QDialog::Accepted || !chosen) {
        return;
    }
    if (!m_backup.restore(chosen->filePath, Platform::now())) {
        Platform::messageBox(
            tr("Sicherung nicht wiederhergestellt"),
            tr("Die Sicherung vom %1 konnte nicht wiederhergestellt werden (%2).\r\n"
               "Die Notizen bleiben, wie sie waren.")
                .arg(BackupRestoreDialog::madeText(chosen->made), m_backup.lastError()),
            Platform::MsgIcon::Critical);
        return;
    }
    Q_EMIT restored(chosen->filePath);
}
