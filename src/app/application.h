#pragma once

#include "addressbook/addressbook.h"
#include "addressbook/addressbookcommand.h"
#include "app/noteboard.h"
#include "app/traycontroller.h"
#include "exchange/exportcommand.h"
#include "exchange/importcommand.h"
#include "mail/mailcommand.h"
#include "network/receivepolicy.h"
#include "network/recipienttransfer.h"
#include "network/sendcommand.h"
#include "network/transferhub.h"
#include "notes/notecollection.h"
#include "notes/notestore.h"
#include "platform/autostart.h"
#include "platform/handover.h"
#include "print/printcommand.h"
#include "rescue/backuprestorecommand.h"
#include "rescue/notesearchcommand.h"
#include "rescue/notetrash.h"
#include "rescue/screenwatcher.h"
#include "rescue/storebackup.h"
#include "sync/synccontroller.h"

#include <QObject>
#include <QString>
#include <QStringList>

// The running program: the store with the address book, the note collection and the board of
// its windows, the transfers and who may use them, the tray with its commands and the hand-over
// channel, made in that order and ended in reverse, with the start-up and the orderly end of a
// normal run.
class Application : public QObject {
    Q_OBJECT

public:
    // The store in the file at storePath (empty: the user's store).
    explicit Application(const QString& storePath = QString(), QObject* parent = nullptr);
    ~Application() override;

    NoteStore& store() { return m_store; }
    AddressBook& addressBook() { return m_addressBook; }
    NoteCollection& notes() { return m_notes; }
    NoteBoard& board() { return m_board; }
    TransferHub& transfers() { return m_transfers; }
    ReceivePolicy& receivePolicy() { return m_receivePolicy; }
    TrayController& tray() { return m_tray; }
    HandOverServer& handOver() { return m_handOver; }
    Autostart& autostart() { return m_autostart; }
    ExportCommand& exportCommand() { return m_exportCommand; }
    ImportCommand& importCommand() { return m_importCommand; }
    MailCommand& mailCommand() { return m_mailCommand; }
    SendCommand& sendCommand() { return m_sendCommand; }
    AddressBookCommand& addressBookCommand() { return m_addressBookCommand; }
    PrintCommand& printCommand() { return m_printCommand; }
    NoteTrash& trash() { return m_trash; }
    StoreBackup& backup() { return m_backup; }
    NoteSearchCommand& searchCommand() { return m_searchCommand; }
    BackupRestoreCommand& restoreCommand() { return m_restoreCommand; }
    SyncController& sync() { return m_sync; }

    // The normal start-up: the splash window, the file type, the notes and the address book, the
    // main tray icon and the hand-over channel, the listener, the stacking of all notes.
    void init();
    // Saves for the last time, closes every note with its tray icon, the listener, the hand-over
    // channel and the main tray icon, and ends the program's event loops (those of waiting
    // handlers too); run() returns once the handlers on the stack have returned.
    void exit();
    // True from the start of exit().
    bool isExiting() const { return m_exiting; }

    // The program's entry: decides how to run from the arguments and runs.
    static int run(int argc, char** argv);
    // Export files on the command line with no instance running: each imported with its own
    // message, the store saved once, no note shown.
    static int importOnce(const QStringList& files, const QString& storePath = QString());
    // "[print]" and export files: their notes printed through the print dialog, nothing stored.
    static int printOnce(const QStringList& files);

private:
    void updateListening();
    // The tray icon's tooltip: the program, the state of keeping in step, who may send notes.
    void updateToolTip();
    void toggleAutostart();
    void restoreDeletedNote();
    void reloadRestoredStore();

    NoteStore m_store;
    StoreBackup m_backup;
    NoteTrash m_trash;
    AddressBook m_addressBook;
    NoteCollection m_notes;
    NoteBoard m_board;
    TransferHub m_transfers;
    ReceivePolicy m_receivePolicy;
    HubRecipientTransferFactory m_recipientTransfers;
    TrayController m_tray;
    ExportCommand m_exportCommand;
    ImportCommand m_importCommand;
    MailCommand m_mailCommand;
    SendCommand m_sendCommand;
    AddressBookCommand m_addressBookCommand;
    PrintCommand m_printCommand;
    NoteSearchCommand m_searchCommand;
    BackupRestoreCommand m_restoreCommand;
    SyncController m_sync;
    BackupSchedule m_backupSchedule;
    ScreenWatcher m_screens;
    HandOverServer m_handOver;
    Autostart m_autostart;
    bool m_started = false;
    bool m_exiting = false;
    bool m_reloading = false; // a restored store is being loaded
};
