#include "app/basapp.h"

#include "app/commandline.h"
#include "app/frmsplash.h"
#include "app/frmstart.h"
#include "app/menurequest.h"
#include "network/basnetworkaccess.h"
#include "notes/basnotes.h"
#include "notes/basstore.h"
#include "notewindow/frmnote.h"
#include "platform/instancelock.h"
#include "platform/programsettings.h"
#include "platform/termination.h"
#include "tray/notification.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QTranslator>
#include <cstdio>

namespace {

InstanceLock* runningLock = nullptr;
bool exiting = false;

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

void InitApplication()
{
    // 1. The splash window, shown until it closes itself.
    ShowSplash();
    // 2. The export file type is registered again at every start.
    // 3. Settings, notes and address book; the notes exist but are not shown yet.
    LoadNotes();
    // 4. The main tray icon; from here on the hidden main window exists.
    frmStart* main = frmStart::instance();
    main->notIcon->SetIconToolTip(ProgramSettings::ProgramCaption());
    main->notIcon->ShowIcon();
    // A second start asks for the menu where there is no icon to click.
    new MenuRequestServer(
        [] {
            if (frmStart* w = frmStart::loaded()) {
                w->ShowPopupMenu(nullptr);
            }
        },
        main);
    // 5. The network listener.
    StartListener();
    // 6. Every note gets its stacking and is shown.
    ApplyForegroundOrder();
    // 7. The main window is loaded (done in step 4).
}

bool ApplicationIsExiting()
{
    return exiting;
}

void ExitApplication()
{
    if (exiting) {
        return; // "Beenden" chosen again from a menu opened while the first one ran
    }
    exiting = true;
    // 1. Save, for the last time: whatever still runs from here on must not store the empty
    // collection that unloading leaves behind.
    SaveNotes();
    StopSaving();
    // 2. Every note leaves Notes and its window closes; its tray icon goes now, not only when
    // the closed window is deleted later.
    for (frmNote* note : GetNotes().Items()) {
        note->notNotizIcon->HideIcon();
    }
    UnloadAllNotes();
    // 3. The network listener.
    StopListener();
    // 4. The main tray icon goes; 5. the main window is unloaded.
    if (frmStart* main = frmStart::loaded()) {
        main->notIcon->HideIcon();
    }
    frmStart::Unload();
    // 6. The event loops end, the open ones of waiting handlers included: each of them returns
    // as cancelled (an open dialog, another menu command), then Main returns.
    QCoreApplication::exit(0);
}

int RunImportOnce(const QStringList& files)
{
    Q_UNUSED(files);
    return notYetAvailable("Das Importieren von Exportdateien");
}

int RunPrintOnce(const QStringList& files)
{
    Q_UNUSED(files);
    return notYetAvailable("Das Drucken von Exportdateien");
}

int RunHandOver(const QStringList& files)
{
    Q_UNUSED(files);
    return notYetAvailable("Die Übergabe von Exportdateien an das laufende Tavlin");
}

int Main(int argc, char** argv)
{
    chooseWindowSystem();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tavlin"));
    QApplication::setApplicationVersion(QStringLiteral(TAVLIN_VERSION));
    QApplication::setQuitOnLastWindowClosed(false);
    loadTranslations(app);

    const QStringList items = QApplication::arguments().mid(1);
    InstanceLock lock;
    RunDecision decision = DecideRun(items, false);
    if (decision.mode != RunMode::PrintOnce) {
        decision = DecideRun(items, lock.otherInstanceRunning());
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
        return RunPrintOnce(decision.files);
    case RunMode::HandOver:
        return RunHandOver(decision.files);
    case RunMode::ImportOnce:
        if (!lock.tryLock()) {
            return RunHandOver(decision.files);
        }
        return RunImportOnce(decision.files);
    case RunMode::Normal:
        break;
    }
    if (!lock.tryLock()) {
        return 0; // another instance started at the same moment
    }
    runningLock = &lock;
    // An end request while the splash window still holds start-up waits until the notes are
    // loaded: ending earlier would store the not yet loaded, empty collection over them.
    static bool started = false;
    static bool endRequested = false;
    OnTerminationRequest([] {
        if (started) {
            ExitApplication();
        } else {
            endRequested = true;
        }
    });
    InitApplication();
    started = true;
    if (endRequested) {
        QTimer::singleShot(0, [] { ExitApplication(); });
    }
    const int rc = QApplication::exec();
    runningLock = nullptr;
    return rc;
}
