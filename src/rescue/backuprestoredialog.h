#pragma once

#include "platform/dialogprotocol.h"
#include "rescue/storebackup.h"

#include <QPointer>
#include <optional>

class QLabel;
class QPushButton;
class QTreeWidget;

// "Sicherung wiederherstellen": the copies of the store with the time each was made and the
// number of notes in it. "Wiederherstellen" asks once more, then ends the dialog with the chosen
// copy (chosenBackup); a copy that cannot be read cannot be chosen.
class BackupRestoreDialog : public ProtocolDialog {
    Q_OBJECT

public:
    static QString HelpPageName() { return QStringLiteral("ch2_backup.html"); }

    explicit BackupRestoreDialog(const QList<StoreBackup::Info>& backups,
                                 QWidget* parent = nullptr);

    std::optional<StoreBackup::Info> chosenBackup() const { return m_chosen; }
    QTreeWidget* backupList() const { return m_list; }

    // How a copy's time of making is shown.
    static QString madeText(const QDateTime& made);

public Q_SLOTS:
    // "Wiederherstellen": the question, and on "Ja" the end of the dialog with the chosen copy.
    void accept() override;

Q_SIGNALS:
    void backupChosen(const QString& filePath);

private:
    QList<StoreBackup::Info> m_backups;
    QTreeWidget* m_list;
    QLabel* m_hint;
    QPushButton* m_restore;
    QPushButton* m_cancel;
    std::optional<StoreBackup::Info> m_chosen;
};

// The menu command "Sicherung wiederherstellen...": lists the copies, and when the user has
// chosen one and confirmed, copies the current store and puts the chosen copy in its place.
// Then `restored` tells the program to open the store anew and load its notes again, at once:
// any save before that would write the old notes over the restored ones.
class BackupRestoreCommand : public QObject {
    Q_OBJECT

public:
    explicit BackupRestoreCommand(StoreBackup& backup, QObject* parent = nullptr);
    ~BackupRestoreCommand() override;

    BackupRestoreDialog* dialog() const { return m_dialog.data(); }

public Q_SLOTS:
    void run();

Q_SIGNALS:
    void restored(const QString& backupFile);

private:
    StoreBackup& m_backup;
    QPointer<BackupRestoreDialog> m_dialog;
};
