/*
 * Connects the sync engine with the user, the stored settings and the dialog. start() loads the
 * settings, and connectTarget() leads from them, through a question about plain http or a password
 * lookup where needed, to useTarget(), which gives the engine a new target. The dialog's input
 * enters through applyDialog() and the engine's failures through tell(), and both can lead back to
 * connectTarget(). Answers may arrive late, so m_connectRequest numbers the attempts and an answer
 * to an older number is dropped. updateState() passes changes on to the dialog and the tool tip.
 */
#include "sync/synccontroller.h"

#include "platform/messagebox.h"
#include "sync/foldertarget.h"
#include "sync/syncdialog.h"
#include "sync/syncstate.h"
#include "sync/webdavtarget.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QTimer>
#include <QUrl>

namespace {

// The dialogs that may stay open while a pass runs: they change no note.
bool isSyncDialog(const QWidget* w)
{
    return qobject_cast<const SyncDialog*>(w) || qobject_cast<const SyncPasswordDialog*>(w);
}

} // namespace

SyncController::SyncController(NoteCollection& notes, NoteTrash& trash, StoreDatabase& store,
                               QObject* parent)
    : QObject(parent), m_engine(std::make_unique<SyncEngine>(notes, trash, store)), m_store(store),
      m_makeTarget(&SyncController::makeTarget)
{
    // The settings are read at start(): the store file is opened when the notes load, not
    // before (what is wrong with it is told then).
    m_engine->setMayRun(&SyncController::noNoteDialogOpen);
    connect(m_engine.get(), &SyncEngine::stateChanged, this, &SyncController::updateState);
    connect(m_engine.get(), &SyncEngine::passFinished, this, [this](bool ok) {
        if (ok) {
            // After a good pass a failure of a kind already told is news again.
            m_told.clear();
        }
        updateState();
    });
    // The engine's reports may come from inside a network answer: the user hears of them from
    // the event loop.
    connect(m_engine.get(), &SyncEngine::failed, this, [this](const SyncFailure& failure) {
        // The failure is captured by value, since the engine's reference need not be valid any
        // more when the timer fires.
        QTimer::singleShot(0, this, [this, failure] { tell(failure); });
    });
    connect(m_engine.get(), &SyncEngine::unreadableFile, this,
            [this](const QString& name, const QString& reason) {
                QTimer::singleShot(0, this, [name, reason] {
                    Platform::messageBox(SyncTexts::failureTitle(),
                                         SyncTexts::unreadableFileText(name, reason),
                                         Platform::MsgIcon::Information);
                });
            });
    // Installed on the application, the filter sees every dialog being shown or hidden without the
    // dialogs having to register.
    qApp->installEventFilter(this);
}

SyncController::~SyncController()
{
    qApp->removeEventFilter(this);
    if (m_dialog) {
        m_dialog->deleteLater();
    }
}

void SyncController::loadSettings()
{
    if (m_loaded) {
        return;
    }
    // start() and showDialog() both load, in either order. Reading only once keeps the second call
    // from overwriting settings changed in memory.
    m_loaded = true;
    SyncState state(m_store);
    m_settings.target = state.target();
    m_settings.user = state.user();
    m_settings.enabled = state.isEnabled();
    m_settings.plainHttpAllowed = state.plainHttpAllowed();
    m_settings.trustedFingerprints = state.trustedCertificates();
    // A target given in the environment is used from the start, in place of the stored one; it
    // is stored only when the user takes it in the dialog.
    const QString envTarget = qEnvironmentVariable("TAVLIN_SYNC_TARGET").trimmed();
    if (!envTarget.isEmpty()) {
        m_fromEnvironment = true;
        m_settings.target = envTarget;
        m_settings.enabled = true;
    }
    // Tested for being set, not for being non-empty: a variable set to nothing replaces the stored
    // user with none.
    if (qEnvironmentVariableIsSet("TAVLIN_SYNC_USER")) {
        m_settings.user = qEnvironmentVariable("TAVLIN_SYNC_USER");
    }
}

void SyncController::saveSettings()
{
    SyncState state(m_store);
    state.setTarget(m_settings.target);
    state.setUser(m_settings.user);
    state.setEnabled(m_settings.enabled);
    saveAnswers();
}

// Kept apart from saveSettings() so that answering a question does not also store the target,
// which may come from the environment.
void SyncController::saveAnswers()
{
    SyncState state(m_store);
    state.setPlainHttpAllowed(m_settings.plainHttpAllowed);
    state.setTrustedCertificates(m_settings.trustedFingerprints);
}

std::unique_ptr<SyncTarget> SyncController::makeTarget(const SyncTargetSetup& setup)
{
    // Whatever is not a web address is taken as a folder path, and user, password, fingerprints
    // and the plain http permission then play no part.
    if (!SyncTexts::isWebAddress(setup.target)) {
        return std::make_unique<FolderTarget>(
            QDir::cleanPath(QDir::fromNativeSeparators(setup.target)));
    }
    auto target =
        std::make_unique<WebDavTarget>(QUrl(setup.target.trimmed()), setup.user, setup.password);
    target->setTrustedFingerprints(setup.trustedFingerprints);
    target->setPlainHttpAllowed(setup.plainHttpAllowed);
    return target;
}

bool SyncController::noNoteDialogOpen()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        const auto* dialog = qobject_cast<const ProtocolDialog*>(w);
        // Only a dialog that is waiting counts, so one that is closed but not yet deleted does not
        // hold up a pass.
        if (dialog && dialog->isWaiting() && !isSyncDialog(dialog)) {
            return false;
        }
    }
    return true;
}

bool SyncController::eventFilter(QObject* watched, QEvent* event)
{
    if ((event->type() == QEvent::Show || event->type() == QEvent::Hide) &&
        qobject_cast<ProtocolDialog*>(watched) && !m_mayRunQueued) {
        // Once the dialog's wait has begun or ended.
        m_mayRunQueued = true;
        QTimer::singleShot(0, this, [this] {
            // Reset before the engine is called, so that a dialog shown or hidden during that call
            // queues a new one.
            m_mayRunQueued = false;
            m_engine->mayRunChanged();
        });
    }
    return QObject::eventFilter(watched, event);
}

void SyncController::start()
{
    loadSettings();
    m_started = true;
    // The target may not be set when this returns, as a question or a password lookup can still be
    // pending; the engine is started regardless.
    connectTarget(false);
    m_engine->start();
    updateState();
}

QString SyncController::targetShown() const
{
    return m_settings.target;
}

void SyncController::connectTarget(bool now)
{
    // Raised before any return, so even a call that connects nothing voids the answers still
    // awaited.
    const quint64 request = ++m_connectRequest;
    if (m_stopped) {
        return;
    }
    if (!m_settings.enabled || m_settings.target.isEmpty()) {
        m_engine->setTarget(nullptr);
        updateState();
        return;
    }
    const QString target = m_settings.target;
    if (SyncTexts::needsPlainHttpQuestion(target, m_settings.plainHttpAllowed)) {
        // Asked before anything goes there, from the event loop (start-up goes on meanwhile).
        QTimer::singleShot(0, this, [this, request, target, now] {
            // If the dialog is applied while question 4 is queued, attempt 5 begins and question 4
            // is never shown.
            if (request != m_connectRequest) {
                return;
            }
            if (!SyncTexts::askPlainHttp(target)) {
                // After a refusal the settings stay enabled but the engine has no target, so the
                // state shown is off. No permission is recorded either.
                m_engine->setTarget(nullptr);
                updateState();
                return;
            }
            m_settings.plainHttpAllowed = target;
            saveAnswers();
            // Starts over with the permission recorded, under a new number, and goes on to the
            // password step.
            connectTarget(now);
        });
        return;
    }
    // A folder, or a web address without a user, needs no password lookup and is used at once.
    if (!SyncTexts::isWebAddress(target) || m_settings.user.isEmpty()) {
        useTarget(QString(), now);
        return;
    }
    m_passwords.obtain(target, m_settings.user,
                       [this, request, now](const std::optional<QString>& password) {
                           if (request == m_connectRequest) {
                               // Without a password the server says what it needs (401).
                               useTarget(password.value_or(QString()), now);
                           }
                       });
}

void SyncController::useTarget(const QString& password, bool now)
{
    SyncTargetSetup setup;
    setup.target = m_settings.target;
    setup.user = m_settings.user;
    setup.password = password;
    setup.trustedFingerprints = m_settings.trustedFingerprints;
    // The permission is the address it was given for, not a switch: granted for one address, it is
    // false for any other. The test for empty keeps a missing permission from matching an empty
    // target.
    setup.plainHttpAllowed = !m_settings.plainHttpAllowed.isEmpty() &&
                             m_settings.plainHttpAllowed.trimmed() == m_settings.target.trimmed();
    m_engine->setTarget(m_makeTarget(setup));
    // Only after setTarget(), so that the requested pass runs against the new target.
    if (now) {
        m_engine->syncNow();
    }
    updateState();
}

// From here on connectTarget() returns early, and the raised number drops a password answer still
// on its way. The stored settings are left alone, so sync is on again at the next start if it was
// on.
void SyncController::stop()
{
    m_stopped = true;
    ++m_connectRequest;
    m_engine->setTarget(nullptr);
}

// Target and user are kept, so the dialog still offers them. Without the raised number a late
// password answer would give the engine a target again.
void SyncController::switchOff()
{
    m_settings.enabled = false;
    saveSettings();
    ++m_connectRequest;
    m_engine->setTarget(nullptr);
    updateState();
}

SyncDialog* SyncController::dialog() const
{
    return m_dialog;
}

void SyncController::showDialog()
{
    loadSettings();
    if (m_dialog && m_dialog->isWaiting()) {
        m_dialog->raise();
        m_dialog->activateWindow();
        return;
    }
    // showModal() runs an event loop in which the dialog can be deleted; the QPointer then turns
    // null, and the checks below rely on that.
    QPointer<SyncDialog> dialog = new SyncDialog;
    m_dialog = dialog;
    dialog->setTarget(m_settings.target);
    dialog->setUser(m_settings.user);
    dialog->setTargetFromEnvironment(m_fromEnvironment);
    dialog->setPlainHttpAllowed(m_settings.plainHttpAllowed);
    // Called once m_dialog is set, so the dialog has its state line before it appears.
    updateState();
    // This button applies the input while the dialog stays open; OK applies it again after the
    // dialog has closed.
    connect(dialog, &SyncDialog::syncNowRequested, this, [this, dialog] {
        if (dialog) {
            applyDialog(dialog);
        }
    });
    const bool ok = dialog->showModal() == QDialog::Accepted;
    if (!dialog) {
        return;
    }
    if (ok && dialog->choice() == SyncDialog::Choice::SwitchOff) {
        switchOff();
    } else if (ok) {
        applyDialog(dialog);
    }
    dialog->deleteLater();
}

void SyncController::applyDialog(SyncDialog* dialog)
{
    const QString target = dialog->target();
    const QString user = dialog->user();
    const QString password = dialog->password();
    m_settings.plainHttpAllowed = dialog->plainHttpAllowed();
    // Compared before the settings are overwritten below, or there would never be a difference.
    const bool changed = target != m_settings.target || user != m_settings.user;
    m_settings.target = target;
    m_settings.user = user;
    m_settings.enabled = !target.isEmpty();
    saveSettings();
    // With settings just confirmed, the user should hear of each kind of failure afresh.
    m_told.clear();
    if (!password.isEmpty() && SyncTexts::isWebAddress(target)) {
        // The new password is written first: the target is made with what the store holds.
        const quint64 request = ++m_connectRequest;
        // Whether the password could be kept is not looked at: useTarget() gets the typed one in
        // any case. If another attempt begins during the write, that one wins.
        m_passwords.write(target, user, password, [this, request, password](SyncPasswords::Kept) {
            if (request == m_connectRequest) {
                useTarget(password, true);
            }
        });
        return;
    }
    // With nothing changed and a target in place, a pass is enough. Otherwise connectTarget()
    // makes the target anew, or removes it if the address is now empty.
    if (changed || !m_engine->target()) {
        connectTarget(true);
    } else {
        m_engine->syncNow();
    }
}

void SyncController::tell(const SyncFailure& failure)
{
    // The report was queued, so sync may have been switched off since; without a target there is
    // nothing left to tell.
    if (!failure.failed() || !m_engine->target()) {
        return;
    }
    using Kind = SyncFailure::Kind;
    const QString target = m_engine->target()->description();
    if (failure.kind == Kind::UntrustedCertificate) {
        if (m_told.contains(int(failure.kind))) {
            return;
        }
        // Marked before asking, so that a second report arriving while the question is open
        // returns above. After a "no" the mark stays until a pass succeeds or the dialog is
        // applied.
        m_told.insert(int(failure.kind));
        if (SyncTexts::askTrustCertificate(target, failure)) {
            if (!m_settings.trustedFingerprints.contains(failure.certificateFingerprint)) {
                m_settings.trustedFingerprints.append(failure.certificateFingerprint);
            }
            saveAnswers();
            // After a "yes" the mark goes, so that another unknown certificate is asked about
            // again.
            m_told.remove(int(failure.kind));
            connectTarget(true);
        }
        return;
    }
    if (failure.kind == Kind::PlainHttp) {
        // The target was made with plain http refused: the question decides.
        m_settings.plainHttpAllowed.clear();
        connectTarget(true);
        return;
    }
    if (m_told.contains(int(failure.kind))) {
        return;
    }
    // A failure that returns with each pass thus gives one message, not one per pass; a different
    // kind still gets its own.
    m_told.insert(int(failure.kind));
    Platform::messageBox(SyncTexts::failureTitle(), SyncTexts::failureText(failure, target),
                         Platform::MsgIcon::Warning);
}

void SyncController::updateState()
{
    // The setting alone is not enough: while a question or a password is pending there may be no
    // target, and the state then shows as off.
    const bool enabled = m_settings.enabled && m_engine->target();
    if (m_dialog) {
        m_dialog->setState(SyncTexts::stateLine(enabled, m_engine->state(), m_engine->lastSuccess(),
                                                m_engine->lastFailure()),
                           enabled);
    }
    Q_EMIT toolTipChanged();
}

// Begins with a line break because it is meant to follow other text, and is empty while sync is
// off so that no blank line is left.
QString SyncController::toolTipSuffix() const
{
    if (!m_settings.enabled || !m_engine->target()) {
        return QString();
    }
    return u'\n' + SyncTexts::stateLine(true, m_engine->state(), m_engine->lastSuccess(),
                                        m_engine->lastFailure());
}
