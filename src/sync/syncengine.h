#pragma once

#include "sync/synctarget.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class NoteCollection;
class NoteTrash;
class StoreDatabase;

// Keeps the notes of this computer in step with a target (SyncTarget): one JSON file per note,
// named by the note's sync id. What a note shares is its text, colour, font values, alignment,
// "always on top" and creation time; its place and size stay this computer's own.
//
// A pass lists the target, fetches what changed there, writes what changed here, removes what
// was deleted here and puts what was deleted there into the trash. The version of every file
// and a hash of every note at the last pass are kept in the store, so that each side's changes
// are told apart; a note changed on both sides keeps the other version as an extra note beside
// it. Passes run after start(), a few seconds after each change of a note, every minute, when
// the network comes back and on syncNow(); never while mayRun() says no (a dialog of a note is
// open): the pass then waits until it says yes.
//
// Failures are reported by signals, never shown: the user interface tells the user.
class SyncEngine : public QObject {
    Q_OBJECT

public:
    enum class State {
        Off,     // no target
        Idle,    // the last pass succeeded (or none ran yet)
        Syncing, // a pass is under way
        Failing, // the last pass failed; the next is tried after a growing pause
    };
    Q_ENUM(State)

    SyncEngine(NoteCollection& notes, NoteTrash& trash, StoreDatabase& store,
               QObject* parent = nullptr);
    ~SyncEngine() override;

    // The target to keep in step with; null switches keeping in step off. A new target (another
    // description() than the last one) starts afresh: the versions kept for the old one are
    // forgotten, and the first pass compares contents (a note on both sides with the same
    // content is simply taken as in step).
    void setTarget(std::unique_ptr<SyncTarget> target);
    SyncTarget* target() const;

    // While this returns false no pass starts (and none changes a note); checked again when
    // mayRunChanged() is called.
    void setMayRun(std::function<bool()> mayRun);
    void mayRunChanged();

    // Passes from now on (the first one at once).
    void start();
    // A pass now, or right after the one under way.
    void syncNow();

    State state() const;
    // When the last pass succeeded (invalid: never with this target).
    QDateTime lastSuccess() const;
    // Why the last pass failed (Kind::None after a success).
    SyncFailure lastFailure() const;

    // Timings (for tests): after a change, between passes, and the first pause after a failure
    // (doubling up to the interval... and beyond, at most 15 minutes).
    void setChangeDelay(int ms);
    void setInterval(int ms);
    void setRetryDelay(int ms);

Q_SIGNALS:
    void stateChanged(SyncEngine::State state);
    // A pass ended; ok false with lastFailure() saying why.
    void passFinished(bool ok);
    // The first failure of a kind since the last good pass (the user is told once, the
    // retries are not announced again).
    void failed(const SyncFailure& failure);
    // A file on the target that cannot be read as a note, named once; it is left alone.
    void unreadableFile(const QString& name, const QString& reason);
    // A note changed here and there: the other version was kept as the note under `key`.
    void conflictKept(const QString& key);

private:
    struct Private;
    std::unique_ptr<Private> d;
};
