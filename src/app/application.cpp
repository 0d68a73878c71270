#include "app/application.h"

#include "app/commandline.h"
#include "app/menurequest.h"
#include "app/splashscreen.h"
#include "platform/desktopservices.h"
#include "platform/instancelock.h"
#include "platform/programsettings.h"
#include "platform/termination.h"
#include "tray/trayicon.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QTranslator>
#include <cstdio>

namespace {

void chooseWindowSystem()
{
    // Notes must be placed where the user left them, which pure Wayland does not allow; X11
    // (or XWayland) does.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
}

void loadTranslations(QApplication& app)
{
    auto* translator = new QTranslator(&app);
    if (translator->load(QLocale(QLocale::German), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QApplication::installTranslator(translator);
    }
}

int notYetAvailable(const char* what)
{
    std::fprintf(stderr, "Tavlin: %s ist in dieser Version noch nicht verfügbar.\n", what);
    return 1;
}

} // namespace

Application::Application(const QString& storePath, QObject* parent)
    : QObject(parent), m_store(storePath), m_board(m_store),
      m_transfers([this](const NoteData& note) { return m_board.addReceivedNote(note); }),
      m_tray(m_board)
{
    connect(&m_tray, &TrayController::quitRequested, this, &Application::exit);
}

Application::~Application()
{
    delete m_menuRequests;
}

void Application::init()
{
    // 1. The splash window, shown until it closes itself.
    SplashScreen::showAndWait();
    // 2. The export file type is registered again at every start.
    // 3. Settings, notes and address book; the notes exist but are not shown yet.
    m_board.load();
    // 4. The main tray icon.
    m_tray.trayIcon()->setToolTip(ProgramSettings::ProgramCaption());
    m_tray.trayIcon()->showIcon();
    // A second start asks for the menu where there is no icon to click.
    m_menuRequests = new MenuRequestServer([this] { m_tray.showPopupMenu(); });
    // 5. The network listener.
    m_transfers.startListening();
    // 6. Every note gets its stacking and is shown.
    m_board.applyForegroundOrder();
}

void Application::exit()
{
    if (m_exiting) {
        return; // "Beenden" chosen again from a menu opened while the first one ran
    }
    m_exiting = true;
    // 1. Save, for the last time: whatever still runs from here on must not store the empty
    // collection that unloading leaves behind.
    m_board.save();
    m_store.stopSaving();
    // 2. Every note leaves the board and its window closes, with its tray icon.
    m_board.unloadAll();
    // 3. The network listener.
    m_transfers.stopListening();
    // 4. The main tray icon goes, and with it the menu.
    m_tray.trayIcon()->hideIcon();
    m_tray.menu()->close();
    // 5. The event loops end, the open ones of waiting handlers included: each of them returns
    // as cancelled (an open dialog, another menu command), then run() returns.
    QCoreApplication::exit(0);
}

int Application::run(int argc, char** argv)
{
    chooseWindowSystem();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tavlin"));
    QApplication::setApplicationVersion(QStringLiteral(TAVLIN_VERSION));
    QApplication::setQuitOnLastWindowClosed(false);
    loadTranslations(app);
    Platform::installDesktopServices();

    const QStringList items = QApplication::arguments().mid(1);
    InstanceLock lock;
    RunDecision decision = decideRun(items, false);
    if (decision.mode != RunMode::PrintOnce) {
        decision = decideRun(items, lock.otherInstanceRunning());
    }
    switch (decision.mode) {
    case RunMode::EndSilently:
        // Without a notification area the running instance has no icon to click: it opens its
        // menu for this start instead.
        if (!QSystemTrayIcon::isSystemTrayAvailable()) {
            RequestPopupMenu();
        }
        return 0;
    case RunMode::PrintOnce:
        return notYetAvailable("Das Drucken von Exportdateien");
    case RunMode::HandOver:
        return notYetAvailable("Die Übergabe von Exportdateien an das laufende Tavlin");
    case RunMode::ImportOnce:
        if (!lock.tryLock()) {
            return notYetAvailable("Die Übergabe von Exportdateien an das laufende Tavlin");
        }
        return notYetAvailable("Das Importieren von Exportdateien");
    case RunMode::Normal:
        break;
    }
    if (!lock.tryLock()) {
        return 0; // another instance started at the same moment
    }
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
