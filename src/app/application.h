#pragma once

#include "app/noteboard.h"
#include "app/traycontroller.h"
#include "network/transferhub.h"
#include "notes/notestore.h"

#include <QObject>
#include <QString>
#include <QStringList>

class MenuRequestServer;

// The running program: the store, the board of notes, the transfers and the tray, made in that
// order and ended in reverse, with the start-up and the orderly end of a normal run.
class Application : public QObject {
    Q_OBJECT

public:
    // The store in the file at storePath (empty: the user's store).
    explicit Application(const QString& storePath = QString(), QObject* parent = nullptr);
    ~Application() override;

    NoteStore& store() { return m_store; }
    NoteBoard& board() { return m_board; }
    TransferHub& transfers() { return m_transfers; }
    TrayController& tray() { return m_tray; }

    // The normal start-up: the splash window, the file type, the notes, the main tray icon, the
    // listener, the stacking of all notes.
    void init();
    // Saves for the last time, closes every note with its tray icon, the listener and the main
    // tray icon, and ends the program's event loops (those of waiting handlers too); run() returns
    // once the handlers on the stack have returned.
    void exit();
    // True from the start of exit().
    bool isExiting() const { return m_exiting; }

    // The program's entry: decides how to run from the arguments and runs.
    static int run(int argc, char** argv);

private:
    NoteStore m_store;
    NoteBoard m_board;
    TransferHub m_transfers;
    TrayController m_tray;
    MenuRequestServer* m_menuRequests = nullptr;
    bool m_exiting = false;
};
