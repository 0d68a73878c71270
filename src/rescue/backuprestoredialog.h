#pragma once

#include "platform/dialogprotocol.h"
#include "rescue/storebackup.h"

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
    static QString helpPageName() { return QStringLiteral("ch2_backup.html"); }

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
