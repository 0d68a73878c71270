#include "app/application.h"

#include "addressbook/addressbookdialog.h"
#include "addressbook/addressbookstorage.h"
#include "app/commandline.h"
#include "app/handoverimport.h"
#include "app/splashscreen.h"
#include "exchange/exportdialog.h"
#include "exchange/fileimport.h"
#include "exchange/importdialog.h"
#include "mail/maildialog.h"
#include "network/sendprogressdialog.h"
#include "platform/clock.h"
#include "platform/desktopservices.h"
#include "platform/filetyperegistration.h"
#include "platform/instancelock.h"
#include "platform/messagebox.h"
#include "platform/programsettings.h"
#include "platform/termination.h"
#include "platform/windowplaces.h"
#include "platform/windowsystem.h"
#include "print/printdialog.h"
#include "print/printprogressdialog.h"
#include "tray/trayicon.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTimer>
#include <QTranslator>

namespace {

void loadTranslations(QApplication& app)
{
    auto* translator = new QTranslator(&app);
    if (translator->load(QLocale(QLocale::German), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QApplication::installTranslator(translator);
    }
}

// The store reports what went wrong with its file; the user is told here. A file found unusable at
// opening is told at once, before the notes it should have held are missed (also when the store
// stays in memory because the file cannot be written). A refused save goes through
// `saveConnection`: queued where a save can run inside a network handler (a received note is
// stored before its sender gets the reply); none where the caller tells it with what it concerns.
void tellStoreFailures(NoteStore& store, QObject* context,
                       std::optional<Qt::ConnectionType> saveConnection)
{
    // A damaged store's message points to the copies that hold notes, when there are any.
    store.database().setBackupsAvailable([path = store.path()] {
        const QList<StoreBackup::Info> copies = StoreBackup(path).list();
        return !copies.isEmpty() && copies.first().noteCount > 0;
    });
    QObject::connect(&store, &NoteStore::openFailed, context,
                     [](const QString& title, const QString& text) {
                         Platform::messageBox(title, text, Platform::MsgIcon::Warning);
                     });
    if (!saveConnection) {
        return;
    }
    QObject::connect(
        &store, &NoteStore::saveFailed, context,
        [](const QString& title, const QString& text) {
            Platform::messageBox(title, text, Platform::MsgIcon::Critical);
        },
        *saveConnection);
}

// The address book lives in the notes' branch: loaded and saved with them, in one transaction.
// Every store the program saves through carries it, for a save rewrites the whole branch: one
// without it would erase the entries and the receive setting.
void carryAddressBook(NoteStore& store, AddressBook& book)
{
    store.setBranchExtension([&book](const Registry& registry) { loadAddressBook(registry, book); },
                             [&book](const Registry& registry) { saveAddressBook(registry, book); },
                             [&book] { return book.revision(); });
}

// Where the notes of a one-shot import go: after what the store holds, saved once, never shown.
class StoreAppender final : public NoteSink {
public:
    explicit StoreAppender(NoteStore& store) : m_store(store)
    {
        for (const NoteEntry& e : m_store.load()) {
            m_notes.append(e.data);
        }
    }
    void addNotes(const QList<NoteData>& notes) override
    {
        m_notes.append(notes);
        QString error;
        m_failure.reset();
        if (!m_store.save(m_notes, &error)) {
            m_failure = error;
        }
    }
    // Why the notes of the last addNotes() are not in the store; none when they are.
    std::optional<QString> failure() const { return m_failure; }

private:
    NoteStore& m_store;
    QList<NoteData> m_notes;
    std::optional<QString> m_failure;
};

} // namespace

Application::Application(const QString& storePath, QObject* parent)
    : QObject(parent), m_store(storePath), m_backup(m_store.path()), m_trash(m_store.database()),
      m_notes(m_store), m_board(m_notes),
      m_transfers([this](const NoteData& note, TransferHub::StoredReply stored) {
          m_notes.receive(note, std::move(stored));
      }),
      m_receivePolicy(m_addressBook), m_recipientTransfers(m_transfers), m_tray(m_board),
      m_exportCommand(m_notes), m_importCommand(m_board), m_mailCommand(m_notes),
      m_sendCommand(m_notes, m_addressBook, m_recipientTransfers),
      m_addressBookCommand(m_addressBook), m_printCommand(m_notes), m_searchCommand(m_notes),
      m_restoreCommand(m_backup), m_sync(m_notes, m_trash, m_store.database()),
      m_backupSchedule(m_backup), m_autostart(QCoreApplication::applicationFilePath())
{
    tellStoreFailures(m_store, this, Qt::QueuedConnection);
    carryAddressBook(m_store, m_addressBook);
    // After a damaged store was set aside, what came back from it gets no copy until the user
    // has added a note: the copies made before stay the newest.
    m_backup.setNotesNeeded([this] {
        const std::optional<int> salvaged = m_store.database().notesSalvaged();
        return salvaged ? *salvaged + 1 : 1;
    });
    // A note finished by a computer this desktop does not take notes from is refused.
    m_transfers.setNoteAdmission(
        [this](const QHostAddress& peer, const QString& line) -> std::optional<QString> {
            if (m_receivePolicy.accepts(peer)) {
                return std::nullopt;
            }
            return m_receivePolicy.refusalReply(line);
        });
    connect(&m_receivePolicy, &ReceivePolicy::receiveFromChanged, this,
            &Application::updateListening);
    // Told once the event loop runs again: start-up (or a change of the receive setting) goes on.
    connect(
        &m_transfers, &TransferHub::listenFailed, this,
        [](const QString& message) {
            Platform::messageBox(tr("Notizen empfangen"), message, Platform::MsgIcon::Warning);
        },
        Qt::QueuedConnection);

    connect(&m_tray, &TrayController::quitRequested, this, &Application::exit);
    connect(&m_tray, &TrayController::importRequested, &m_importCommand, &ImportCommand::run);
    connect(&m_tray, &TrayController::exportRequested, &m_exportCommand, &ExportCommand::run);
    connect(&m_tray, &TrayController::mailRequested, &m_mailCommand, &MailCommand::run);
    connect(&m_tray, &TrayController::sendRequested, &m_sendCommand, &SendCommand::run);
    connect(&m_tray, &TrayController::addressBookRequested, &m_addressBookCommand,
            &AddressBookCommand::run);
    connect(&m_tray, &TrayController::printRequested, &m_printCommand, &PrintCommand::run);
    connect(&m_tray, &TrayController::autostartToggled, this, &Application::toggleAutostart);
    connect(&m_tray, &TrayController::syncRequested, &m_sync, &SyncController::showDialog);
    connect(&m_sync, &SyncController::toolTipChanged, this, &Application::updateToolTip);

    // Deleted notes wait in the trash; notes that come in are placed beside the ones shown.
    connect(&m_board, &NoteBoard::noteDeleted, this, [this](const NoteData& note, int position) {
        m_trash.push(note, Platform::now(), position);
    });
    m_tray.setDeletedNoteCount([this] { return m_trash.count(); });
    m_board.setArrivalArea([] { return ScreenWatcher::primaryFreeArea(); });
    connect(&m_tray, &TrayController::restoreDeletedRequested, this,
            &Application::restoreDeletedNote);
    connect(&m_tray, &TrayController::searchRequested, &m_searchCommand, &NoteSearchCommand::run);
    connect(&m_searchCommand, &NoteSearchCommand::noteChosen, &m_board, &NoteBoard::bringToFront);
    connect(&m_tray, &TrayController::bringOnScreenRequested, this,
            [this] { m_board.bringNotesOnScreen(ScreenWatcher::availableGeometries(), true); });
    connect(&m_screens, &ScreenWatcher::screensChanged, this, [this](const QList<QRect>& screens) {
        if (m_started && !m_exiting) {
            m_board.bringNotesOnScreen(screens, false);
        }
    });
    connect(&m_tray, &TrayController::restoreBackupRequested, &m_restoreCommand,
            &BackupRestoreCommand::run);
    // Right after a restore the store holds other notes: they are loaded before anything can
    // save the old ones over them.
    connect(&m_restoreCommand, &BackupRestoreCommand::restored, this,
            &Application::reloadRestoredStore, Qt::DirectConnection);

    connect(&m_handOver, &HandOverServer::filesReceived, this,
            [this](const QStringList& paths) { importHandedOverFiles(paths, m_board); });
    // A second start without files asks for the commands.
    connect(&m_handOver, &HandOverServer::menuRequested, this, [this] { m_tray.showCommands(); });
}

Application::~Application() = default;

void Application::init()
{
    // 1. The splash window, shown until it closes itself.
    SplashScreen::showAndWait();
    // 2. The export file type: registered for the user at every start of a program the system
    // does not name (a build or portable folder), where the system names it the user's earlier
    // copies go (the desktop's databases are brought up to date in the background).
    registerFileType(QCoreApplication::applicationFilePath(), this);
    // 3. Settings, notes and address book; the notes exist but are not shown yet.
    m_board.load();
    m_autostart.restoreFlag(m_store.autostart());
    // A copy of the store before a new program version first writes to it.
    if (StoreBackup::versionBackupDue(m_store.database(), QStringLiteral(TAVLIN_VERSION))) {
        m_backup.makeBackup(Platform::now());
        StoreBackup::rememberVersion(m_store.database(), QStringLiteral(TAVLIN_VERSION));
    }
    // Notes left where no screen shows them any longer come back onto one.
    m_board.bringNotesOnScreen(ScreenWatcher::availableGeometries(), false);
    // From here on every change of the address book is stored at once.
    const auto saveBook = [this] {
        if (!m_exiting && !m_reloading) {
            m_notes.save();
        }
    };
    connect(&m_addressBook, &AddressBook::entriesChanged, this, saveBook);
    connect(&m_addressBook, &AddressBook::receiveFromChanged, this, saveBook);
    // 4. The main tray icon, and the channel on which a second start hands over its files.
    updateToolTip();
    m_tray.trayIcon()->showIcon();
    m_handOver.listen();
    // 5. The network listener, unless nobody may send notes here.
    m_started = true;
    updateListening();
    // 6. Every note gets its stacking and is shown; files and requests that came in meanwhile
    // are worked off.
    m_board.applyForegroundOrder();
    m_handOver.setReady();
    // Once the notes have gone to the window system: the menu (opening it before makes it at
    // once), the copy of the store made once a day (a large store takes a while to copy) and
    // the end of deleted notes older than 30 days.
    QTimer::singleShot(0, this, [this] {
        if (m_exiting) {
            return;
        }
        m_tray.menu();
        m_backupSchedule.start();
        m_trash.expire(Platform::now());
        m_tray.refreshMenuState(); // the trash may be empty now
        // Keeping in step begins once the notes are shown.
        m_sync.start();
    });
}

void Application::updateToolTip()
{
    m_tray.trayIcon()->setToolTip(ProgramSettings::programCaption() + m_sync.toolTipSuffix() +
                                  m_receivePolicy.tooltipSuffix());
}

void Application::updateListening()
{
    updateToolTip();
    if (!m_started || m_exiting) {
        return;
    }
    if (m_receivePolicy.isListening()) {
        if (!m_transfers.isListening()) {
            m_transfers.startListening();
        }
    } else {
        m_transfers.stopListening();
    }
}

void Application::restoreDeletedNote()
{
    if (const std::optional<NoteTrash::Entry> deleted = m_trash.pop()) {
        m_board.restoreNote(deleted->note, deleted->position);
    }
}

void Application::reloadRestoredStore()
{
    m_board.unloadAll();
    m_store.database().close();
    m_store.forgetSavedBranch();
    // The restored address book is read with the notes: its change must not save the collection,
    // not yet loaded, over them.
    m_reloading = true;
    m_board.load();
    m_reloading = false;
    // Everything the restored store sets comes into step with it: the autostart entry, and the
    // receive setting with the listener.
    m_autostart.setEnabled(m_store.autostart());
    updateListening();
    m_board.applyForegroundOrder();
}

void Application::toggleAutostart()
{
    const bool on = !m_store.autostart();
    m_autostart.setEnabled(on);
    m_store.setAutostart(on);
    // Stored at once, like every other change.
    m_notes.save();
}

void Application::exit()
{
    if (m_exiting) {
        return; // "Beenden" chosen again from a menu opened while the first one ran
    }
    m_exiting = true;
    // 1. Save, for the last time: whatever still runs from here on must not store the empty
    // collection that unloading leaves behind.
    m_notes.save();
    m_store.stopSaving();
    // Unloading takes the notes out of the collection: no pass may take that for deletions.
    m_sync.stop();
    // 2. Every note leaves the board and its window closes, with its tray icon.
    m_board.unloadAll();
    // 3. The network listener and the hand-over channel.
    m_transfers.stopListening();
    m_handOver.close();
    // 4. The main tray icon goes, and with it the menu.
    m_tray.trayIcon()->hideIcon();
    m_tray.menu()->close();
    // 5. The event loops end, the open ones of waiting handlers included: each of them returns
    // as cancelled (an open dialog, another menu command), then run() returns.
    QCoreApplication::exit(0);
}

int Application::importOnce(const QStringList& files, const QString& storePath)
{
    AddressBook book;
    NoteStore store(storePath);
    carryAddressBook(store, book);
    QObject context;
    // A refused save is told with each file it concerns.
    tellStoreFailures(store, &context, std::nullopt);
    StoreAppender sink(store);
    ImportCommand::importAtStartup(files, sink, [&sink] { return sink.failure(); });
    return 0;
}

int Application::printOnce(const QStringList& files)
{
    // What could be read is offered, an empty set when nothing could; a file that could not be
    // read, or only in part, is told before the dialog lists the rest.
    QList<ImportMessage> problems;
    const QList<NoteData> notes = readNotesFromExportFiles(files, &problems);
    for (const ImportMessage& problem : std::as_const(problems)) {
        ImportCommand::tell(problem);
    }
    PrintCommand::printNotes(notes);
    return 0;
}

int Application::run(int argc, char** argv)
{
    // Notes must be placed where the user left them: on X11 or XWayland where there is one.
    WindowSystem::choose();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tavlin"));
    QApplication::setApplicationVersion(QStringLiteral(TAVLIN_VERSION));
    QApplication::setQuitOnLastWindowClosed(false);
    loadTranslations(app);
    Platform::installDesktopServices();

    const QStringList items = QApplication::arguments().mid(1);
    InstanceLock lock;
    RunDecision decision = decideRun(items, false);
    if (decision.mode != RunMode::PrintOnce && !lock.error().isEmpty()) {
        Platform::messageBox(tr("Tavlin kann nicht starten"), lock.error(),
                             Platform::MsgIcon::Critical);
        return 1;
    }
    if (decision.mode != RunMode::PrintOnce) {
        // Taking the lock at once answers the question too, with one lock file written instead
        // of a probe and then the lock.
        const bool locked = lock.tryLock();
        decision = decideRun(items, !locked && lock.otherInstanceRunning());
    }
    switch (decision.mode) {
    case RunMode::OpenMenu:
        // The running instance opens its menu for this start, with the keyboard in it: without a
        // notification area it has no icon to click, and the icon of one never takes the focus,
        // so a launcher or a key bound to the program is how a keyboard reaches every command.
        requestPopupMenu();
        return 0;
    case RunMode::PrintOnce:
        return printOnce(decision.files);
    case RunMode::HandOver:
    case RunMode::ImportOnce:
        if (lock.tryLock()) {
            return importOnce(decision.files);
        }
        // Another start holds the lock: a running instance takes the files; a one-shot import
        // (another file opened at the same moment) is waited for, then these are imported here.
        switch (awaitLockOrHandOver(lock)) {
        case LockWait::LockTaken:
            return importOnce(decision.files);
        case LockWait::InstanceListens:
            reportHandOverResults(decision.files, passToRunningInstance(decision.files));
            return 0;
        case LockWait::TimedOut:
            reportHandOverResults(decision.files, {});
            return 0;
        }
        return 0;
    case RunMode::Normal:
        break;
    }
    if (!lock.tryLock()) {
        return 0; // another instance started at the same moment
    }
    WindowPlaces::announce();
    Application program;
    // An end request while the splash window still holds start-up waits until the notes are
    // loaded: ending earlier would store the not yet loaded, empty collection over them.
    bool started = false;
    bool endRequested = false;
    onTerminationRequest([&] {
        if (started) {
            program.exit();
        } else {
            endRequested = true;
        }
    });
    program.init();
    started = true;
    if (endRequested) {
        QTimer::singleShot(0, &program, &Application::exit);
    }
    return QApplication::exec();
}
