#pragma once

#include "sync/syncengine.h"
#include "sync/syncpassword.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>

class NoteCollection;
class NoteTrash;
class StoreDatabase;
class SyncDialog;

// What a target is made from: the address (http:// or https://: a WebDAV folder) or folder the
// user named, the user and password for a WebDAV folder, the certificates the user trusts and
// whether plain http may go to this address.
struct SyncTargetSetup {
    QString target;
    QString user;
    QString password;
    QList<QByteArray> trustedFingerprints;
    bool plainHttpAllowed = false;
};

// The settings of keeping in step as the program keeps them (the password is never among them).
struct SyncSettings {
    QString target;
    QString user;
    bool enabled = false;
    // The http:// address the user allowed plain http for.
    QString plainHttpAllowed;
    // SHA-256 fingerprints (raw bytes) of certificates the user trusts.
    QList<QByteArray> trustedFingerprints;
};

// Keeping the notes in step, as the program runs it: owns the engine for the run, makes its
// target from the settings or from the environment (TAVLIN_SYNC_TARGET: an http(s) address is a
// WebDAV folder, anything else a folder path; TAVLIN_SYNC_USER), gets the password (secret store,
// else asked once per run), starts the passes once the notes are shown and holds them while a
// dialog that works on the notes waits for the user.
//
// The user hears of a failure once per kind until a good pass, in German with what to do, from
// the event loop (never inside a network answer); an untrusted certificate and plain http to a
// non-local address are questions, and a yes is remembered and the pass tried again. The tray
// tooltip's line tells the state and the time of the last good pass.
class SyncController : public QObject {
    Q_OBJECT

public:
    SyncController(NoteCollection& notes, NoteTrash& trash, StoreDatabase& store,
                   QObject* parent = nullptr);
    ~SyncController() override;

    SyncEngine& engine() { return *m_engine; }
    SyncPasswords& passwords() { return m_passwords; }

    // The settings as they are now (the environment's target and user in place of the stored
    // ones) and whether the target came from the environment; read from the store at start().
    SyncSettings settings() const { return m_settings; }
    bool targetFromEnvironment() const { return m_fromEnvironment; }

    // Makes the target and starts the passes (the notes are shown by now).
    void start();
    // No more passes in this run (the program ends: its notes leave the collection, which is
    // no deletion to pass on).
    void stop();
    // "Notizen abgleichen...": the dialog; one that is open comes to the front.
    void showDialog();
    // The dialog while it is open, else none.
    SyncDialog* dialog() const;

    // The tray tooltip's line about keeping in step, with a line break before it; empty while
    // there is no target.
    QString toolTipSuffix() const;

    // What makes a target (tests put their own in); the default makes a FolderTarget or a
    // WebDavTarget.
    using TargetMaker = std::function<std::unique_ptr<SyncTarget>(const SyncTargetSetup&)>;
    void setTargetMaker(TargetMaker maker) { m_makeTarget = std::move(maker); }
    static std::unique_ptr<SyncTarget> makeTarget(const SyncTargetSetup& setup);

    // Whether no dialog that works on the notes waits for the user (the engine asks this).
    static bool noNoteDialogOpen();

Q_SIGNALS:
    // The tooltip's line changed.
    void toolTipChanged();

protected:
    // Sees dialogs open and close: the engine's mayRun answer changes with them.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Reads the settings once (the environment's target in place of the stored one).
    void loadSettings();
    // Stores the settings of the dialog (target, user, on or off) with the answers.
    void saveSettings();
    // Stores the answers to the questions only: the certificates trusted, the address allowed
    // for plain http.
    void saveAnswers();
    // Builds the target from the settings (getting the password first for a WebDAV folder) and
    // gives it to the engine; syncNow afterwards when `now`.
    void connectTarget(bool now);
    void useTarget(const QString& password, bool now);
    void switchOff();
    void applyDialog(SyncDialog* dialog);
    void tell(const SyncFailure& failure);
    void updateState();
    QString targetShown() const;

    std::unique_ptr<SyncEngine> m_engine;
    StoreDatabase& m_store;
    SyncPasswords m_passwords;
    SyncSettings m_settings;
    bool m_fromEnvironment = false;
    bool m_loaded = false;
    bool m_started = false;
    bool m_stopped = false;
    // Counts the targets asked for: a password that comes after a newer request is not used.
    quint64 m_connectRequest = 0;
    QPointer<SyncDialog> m_dialog;
    TargetMaker m_makeTarget;
    QSet<int> m_told; // kinds of failures told since the last good pass
    bool m_mayRunQueued = false;
};
