/*
 * Finds, keeps and forgets the password of a sync target, and asks the user where none is known.
 * obtain() starts with read(), which looks in memory and then in the secret store; on a miss the
 * callback is queued, askFor() puts the question, and the answer passes through write() before the
 * queue is served. The question goes through askSyncPassword(), where an installed question takes
 * the dialog's place. The requests share m_storeMissing: once set it stays set, and from then on
 * they work from memory alone.
 */
#include "sync/syncpassword.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <qt6keychain/keychain.h>

namespace {

// The question used while none is installed. It holds no state between calls, so one instance
// serves them all.
class DialogQuestion final : public SyncPasswordQuestion {
public:
    std::optional<QString> ask(const QString& target, const QString& user,
                               bool sessionOnly) override
    {
        // The dialog may be destroyed while it is open; the QPointer is then null, and the
        // question counts as cancelled.
        QPointer<SyncPasswordDialog> dialog = new SyncPasswordDialog(target, user, sessionOnly);
        const bool ok = dialog->showModal() == QDialog::Accepted;
        if (!dialog) {
            return std::nullopt;
        }
        std::optional<QString> answer;
        if (ok) {
            // OK with an empty field gives an empty password, which is an answer; only a result
            // without a value means cancelled.
            answer = dialog->password();
        }
        dialog->deleteLater();
        return answer;
    }
};

// Not owned: whoever installs a question must keep it alive until it is replaced or reset to
// nullptr.
SyncPasswordQuestion* installedQuestion = nullptr;

// Whether the secret store answered as one that works: with the password, or with none for the
// key. Anything else (no store on the bus, no backend, a locked store the user would not open)
// means the password cannot be kept there in this run.
bool storeWorks(QKeychain::Error error)
{
    return error == QKeychain::NoError || error == QKeychain::EntryNotFound;
}

} // namespace

void setSyncPasswordQuestion(SyncPasswordQuestion* question)
{
    installedQuestion = question;
}

std::optional<QString> askSyncPassword(const QString& target, const QString& user, bool sessionOnly)
{
    static DialogQuestion dialog;
    return (installedQuestion ? installedQuestion : &dialog)->ask(target, user, sessionOnly);
}

SyncPasswordDialog::SyncPasswordDialog(const QString& target, const QString& user, bool sessionOnly,
                                       QWidget* parent)
    : ProtocolDialog(parent)
{
    setObjectName(QStringLiteral("syncPasswordDialog"));
    setWindowTitle(tr("Passwort für den Abgleich"));

    // Lines of their own rather than wrapped text: the dialog is as wide as the longest (the
    // address), and no line is ever cut.
    const QString where =
        user.isEmpty() ? tr("Das Passwort für den Abgleich mit\n%1").arg(target)
                       : tr("Das Passwort von „%1“ für den Abgleich mit\n%2").arg(user, target);
    const QString kept = sessionOnly
                             ? tr("Auf diesem Desktop läuft kein Schlüsselbund für Passwörter.\n"
                                  "Tavlin behält das Passwort nur, bis das Programm beendet wird.")
                             : tr("Tavlin legt das Passwort im Schlüsselbund des Desktops ab.");
    m_explanation = new QLabel(where + QStringLiteral("\n\n") + kept, this);
    m_explanation->setObjectName(QStringLiteral("hintLabel"));
    // User and address are shown exactly as they are; without this, text that looks like markup
    // could be rendered as rich text.
    m_explanation->setTextFormat(Qt::PlainText);

    auto* label = new QLabel(tr("&Passwort:"), this);
    label->setObjectName(QStringLiteral("passwordLabel"));
    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("passwordEdit"));
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setMinimumWidth(260);
    label->setBuddy(m_password);

    m_ok = new QPushButton(tr("&OK"), this);
    m_ok->setObjectName(QStringLiteral("okButton"));
    m_ok->setDefault(true);
    m_cancel = new QPushButton(tr("Ab&brechen"), this);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    // Keeps Cancel from taking over as the default button when it gets the focus.
    m_cancel->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);

    auto* root = new QVBoxLayout(this);
    root->addWidget(m_explanation);
    root->addWidget(label);
    root->addWidget(m_password);
    root->addStretch(1);
    root->addLayout(buttons);

    setTabOrder(m_password, m_ok);
    setTabOrder(m_ok, m_cancel);
    m_password->setFocus();

    connect(m_ok, &QPushButton::clicked, this, &SyncPasswordDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &SyncPasswordDialog::reject);
}

QString SyncPasswordDialog::password() const
{
    return m_password->text();
}

SyncPasswords::SyncPasswords(QObject* parent) : QObject(parent) {}

SyncPasswords::~SyncPasswords() = default;

QString SyncPasswords::serviceName()
{
    return QStringLiteral("Tavlin");
}

QString SyncPasswords::keyFor(const QString& target, const QString& user)
{
    // The same key serves the secret store, m_thisRun, m_asked and m_waiting: user "u" at target
    // "t" gives "u@t", an empty user "@t". Passwords already stored are found under this form
    // only, so changing it would lose track of them.
    return user + u'@' + target;
}

void SyncPasswords::later(std::function<void()> fn)
{
    // Having this object as context drops the call if the object is destroyed first, so callbacks
    // may capture it.
    QTimer::singleShot(0, this, std::move(fn));
}

void SyncPasswords::read(const QString& target, const QString& user,
                         std::function<void(std::optional<QString>)> done)
{
    const QString key = keyFor(target, user);
    // A password held in memory wins over the secret store, and once the store has failed it is
    // not tried again. The result is looked up now, not when the callback runs. The callback must
    // be callable: unlike in write() and remove(), it is not tested.
    if (m_thisRun.contains(key) || m_storeMissing) {
        later([done = std::move(done), found = m_thisRun.contains(key)
                                                   ? std::optional<QString>(m_thisRun.value(key))
                                                   : std::nullopt] { done(found); });
        return;
    }
    auto* job = new QKeychain::ReadPasswordJob(serviceName(), this);
    job->setKey(key);
    job->setAutoDelete(true);
    connect(job, &QKeychain::Job::finished, this,
            [this, job, key, done = std::move(done)](QKeychain::Job*) {
                std::optional<QString> found;
                // Three outcomes: a password is found; the store works but has no entry, which
                // leaves the result empty and the store in use; or the store fails. In the last
                // case memory is searched again, because a write() may have put the password there
                // while this job was running.
                if (job->error() == QKeychain::NoError) {
                    found = job->textData();
                } else if (!storeWorks(job->error())) {
                    m_storeMissing = true;
                    found = m_thisRun.contains(key) ? std::optional<QString>(m_thisRun.value(key))
                                                    : std::nullopt;
                }
                later([done, found] { done(found); });
            });
    job->start();
}

void SyncPasswords::write(const QString& target, const QString& user, const QString& password,
                          std::function<void(Kept)> done)
{
    const QString key = keyFor(target, user);
    if (m_storeMissing) {
        m_thisRun.insert(key, password);
        later([done = std::move(done)] {
            if (done) {
                done(Kept::ThisRunOnly);
            }
        });
        return;
    }
    auto* job = new QKeychain::WritePasswordJob(serviceName(), this);
    job->setKey(key);
    job->setTextData(password);
    job->setAutoDelete(true);
    connect(job, &QKeychain::Job::finished, this,
            [this, job, key, password, done = std::move(done)](QKeychain::Job*) {
                Kept kept = Kept::SecretStore;
                if (job->error() == QKeychain::NoError) {
                    // The store now holds the password. A copy left in memory would hide it from
                    // read(), which looks there first.
                    m_thisRun.remove(key);
                } else {
                    // Here every error counts, even those storeWorks() accepts: whatever the
                    // reason, the password was not saved and has to stay in memory for this run.
                    m_storeMissing = true;
                    m_thisRun.insert(key, password);
                    kept = Kept::ThisRunOnly;
                }
                later([done, kept] {
                    if (done) {
                        done(kept);
                    }
                });
            });
    job->start();
}

void SyncPasswords::remove(const QString& target, const QString& user, std::function<void()> done)
{
    const QString key = keyFor(target, user);
    m_thisRun.remove(key);
    // Lets obtain() ask again for this key in the same run, for instance after a password was
    // refused.
    m_asked.remove(key);
    const auto finish = [this, done = std::move(done)] {
        later([done] {
            if (done) {
                done();
            }
        });
    };
    if (m_storeMissing) {
        finish();
        return;
    }
    auto* job = new QKeychain::DeletePasswordJob(serviceName(), this);
    job->setKey(key);
    job->setAutoDelete(true);
    connect(job, &QKeychain::Job::finished, this, [this, job, finish](QKeychain::Job*) {
        // An entry that is absent or cannot be deleted does not show that the store is missing, so
        // later requests go on using it. The callback runs after any outcome and carries no
        // result.
        if (!storeWorks(job->error()) && job->error() != QKeychain::CouldNotDeleteEntry) {
            m_storeMissing = true;
        }
        finish();
    });
    job->start();
}

void SyncPasswords::obtain(const QString& target, const QString& user,
                           std::function<void(std::optional<QString>)> done)
{
    read(target, user,
         [this, target, user, done = std::move(done)](const std::optional<QString>& found) {
             const QString key = keyFor(target, user);
             // Asked but with nobody waiting means the question is over without a password to use,
             // so the caller gets none and the user is left in peace. Asked with callbacks still
             // waiting means the question is open or its answer is being written, and this caller
             // joins the queue.
             if (found || (m_asked.contains(key) && !m_waiting.contains(key))) {
                 done(found);
                 return;
             }
             // Two requests for one key show how it works: the first is queued, marks the key as
             // asked and schedules the question; the second finds the mark, is queued behind it
             // and raises no second dialog. Both get the same answer.
             m_waiting[key].append(done);
             if (!m_asked.contains(key)) {
                 m_asked.insert(key);
                 // From the event loop: the question waits for the user, and the caller
                 // (perhaps a network answer) must not wait with it.
                 later([this, target, user] { askFor(target, user); });
             }
         });
}

void SyncPasswords::askFor(const QString& target, const QString& user)
{
    const QString key = keyFor(target, user);
    // This object can be destroyed while the user is being asked; no member may be touched
    // afterwards without this check.
    QPointer<SyncPasswords> self(this);
    // read() has already run by now, so m_storeMissing is up to date and the dialog names the
    // right place for the password.
    const std::optional<QString> answer = askSyncPassword(target, user, m_storeMissing);
    if (!self) {
        return;
    }
    const auto answerWaiting = [this, key](const std::optional<QString>& password) {
        // take() empties the entry before the callbacks run. That marks the question as finished
        // for obtain(), and the list being walked is a local one that no callback can change.
        const QList<std::function<void(std::optional<QString>)>> waiting = m_waiting.take(key);
        for (const auto& done : waiting) {
            done(password);
        }
    };
    if (!answer) {
        // The key stays in m_asked, so a cancelled question is not repeated in this run unless
        // remove() clears the mark.
        answerWaiting(std::nullopt);
        return;
    }
    // The callbacks wait until the write has ended, but get the password whether the store took it
    // or not. Until then the queue entry stays, so an obtain() arriving in between joins it.
    write(target, user, *answer,
          [answerWaiting, password = *answer](Kept) { answerWaiting(password); });
}
