#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class BackupRestoreDialog;
class StoreBackup;

// The menu command "Sicherung wiederherstellen...": lists the copies, and when the user has
// chosen one and confirmed, copies the current store and puts the chosen copy in its place.
// Then `restored` tells the program to open the store anew and load its notes again, at once:
// any save before that would write the old notes over the restored ones.
class BackupRestoreCommand : public QObject {
    Q_OBJECT

public:
    explicit BackupRestoreCommand(StoreBackup& backup, QObject* parent = nullptr);
    ~BackupRestoreCommand() override;

    // The open dialog, or null.
    BackupRestoreDialog* dialog() const;

public Q_SLOTS:
    void run();

Q_SIGNALS:
    void restored(const QString& backupFile);

private:
    StoreBackup& m_backup;
    QPointer<BackupRestoreDialog> m_dialog;
};
