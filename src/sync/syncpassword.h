#pragma once

#include "platform/dialogprotocol.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

// Asks the user for the password of the sync target. Every such question goes through this seam,
// so tests can answer it unseen.
class SyncPasswordQuestion {
public:
    virtual ~SyncPasswordQuestion() = default;
    // The password of `user` at `target`, none when the user cancelled. `sessionOnly`: no secret
    // store runs, the answer is kept only until the program ends (the question says so).
    virtual std::optional<QString> ask(const QString& target, const QString& user,
                                       bool sessionOnly) = 0;
};

// Installs a question (tests); nullptr brings back the dialog. The caller keeps ownership.
void setSyncPasswordQuestion(SyncPasswordQuestion* question);
// Asks through the installed question.
std::optional<QString> askSyncPassword(const QString& target, const QString& user,
                                       bool sessionOnly);

// "Passwort für den Abgleich": the question's dialog, with the password field hidden as typed.
class SyncPasswordDialog : public ProtocolDialog {
    Q_OBJECT

public:
    SyncPasswordDialog(const QString& target, const QString& user, bool sessionOnly,
                       QWidget* parent = nullptr);

    QString password() const;

private:
    QLabel* m_explanation = nullptr;
    QLineEdit* m_password = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
};

// The password of the sync target for a target address and a user: in the desktop's secret
// store (the Secret Service of GNOME and KDE, or KWallet, through QtKeychain), under the service
// "Tavlin" and the key "<user>@<target>", never in the program's store or any other file, never
// in the log. Where no secret store runs (or it refuses), the password is kept in memory for this
// run only; the user is asked for it at most once per run for each target and user.
//
// Every request answers through its callback, always later from the event loop and never inside
// the call; the secret store is asked without waiting for it (no event loop of its own). A
// request under way when the object is destroyed never answers.
class SyncPasswords : public QObject {
    Q_OBJECT

public:
    enum class Kept { SecretStore, ThisRunOnly };

    explicit SyncPasswords(QObject* parent = nullptr);
    ~SyncPasswords() override;

    static QString serviceName();
    static QString keyFor(const QString& target, const QString& user);

    // The password known for the target and user (this run's, else the secret store's); none
    // when there is none.
    void read(const QString& target, const QString& user,
              std::function<void(std::optional<QString>)> done);
    // Keeps the password: in the secret store where one takes it, else for this run.
    void write(const QString& target, const QString& user, const QString& password,
               std::function<void(Kept)> done = {});
    // Forgets the password, in this run and in the secret store.
    void remove(const QString& target, const QString& user, std::function<void()> done = {});
    // read(); where no password is known, the user is asked (the first time in this run only,
    // from the event loop) and the answer written. None when there is no password to use.
    void obtain(const QString& target, const QString& user,
                std::function<void(std::optional<QString>)> done);

    // True once the secret store has been found missing (or refusing) in this run.
    bool secretStoreMissing() const { return m_storeMissing; }

private:
    void later(std::function<void()> fn);
    void askFor(const QString& target, const QString& user);

    QHash<QString, QString> m_thisRun; // key -> password
    QSet<QString> m_asked;
    // obtain() callbacks waiting for the answer of the question, by key.
    QHash<QString, QList<std::function<void(std::optional<QString>)>>> m_waiting;
    bool m_storeMissing = false;
};
