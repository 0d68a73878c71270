#include "app/basapp.h"

#include "app/commandline.h"
#include "network/basnetworkaccess.h"
#include "notes/basnotes.h"
#include "notes/basstore.h"
#include "platform/instancelock.h"
#include "platform/termination.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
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
    LoadNotes();
    StartListener();
}

void ExitApplication()
{
    if (exiting) {
        return;
    }
    exiting = true;
    SaveNotes();
    UnloadAllNotes();
    StopListener();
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
    OnTerminationRequest([] { ExitApplication(); });
    InitApplication();
    const int rc = QApplication::exec();
    runningLock = nullptr;
    return rc;
}
