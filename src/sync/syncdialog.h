#pragma once

#include "platform/dialogprotocol.h"
#include "sync/syncengine.h"
#include "sync/synctarget.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QString>
#include <QUrl>

class QLabel;
class QLineEdit;
class QPushButton;

// What the user tells the program about keeping the notes in step, and what is shown of it.
namespace SyncTexts {

// Whether the target is a WebDAV address (http:// or https://); anything else names a folder.
bool isWebAddress(const QString& target);
// Whether using the target needs the plain-http question first: an http:// address that is not
// local (WebDavTarget::isLocalAddress: this computer, the private ranges, link-local addresses,
// names ending in ".local") and that the user has not allowed (plainHttpAllowed: the address
// allowed so far).
bool needsPlainHttpQuestion(const QString& target, const QString& plainHttpAllowed);
// The question before plain http goes to a non-local address; true when the user says yes.
bool askPlainHttp(const QString& target);
// The question about a certificate the system does not trust, with its SHA-256 fingerprint and
// description; true when the user says it may be trusted.
bool askTrustCertificate(const QString& target, const SyncFailure& failure);
// A fingerprint as the user compares it: hex pairs, upper case, separated by colons.
QString fingerprintText(const QByteArray& fingerprint);

// What the user is told of a failure: what went wrong and what to do. `target` as shown.
QString failureTitle();
QString failureText(const SyncFailure& failure, const QString& target);
// A file on the target that is no note (it is left alone).
QString unreadableFileText(const QString& name, const QString& reason);

// The state in one line, for the dialog and the tray tooltip: off, running, the time of the last
// good pass (in the date and time form of the notes' creation times), a failure.
QString stateLine(bool enabled, SyncEngine::State state, const QDateTime& lastSuccess,
                  const SyncFailure& lastFailure);

} // namespace SyncTexts

// "Notizen abgleichen": where the notes are kept in step (the address of a WebDAV folder, or a
// local folder chosen with "Ordner..."), the user name and the password for a WebDAV folder,
// and the state of the last pass. "Jetzt abgleichen" takes the fields and asks for a pass at
// once (the dialog stays open and shows how it went), "Abgleich ausschalten" ends keeping in
// step (and the dialog), OK takes the fields, "Abbrechen" leaves everything as it was.
//
// Before an http:// address that is not local is taken, the user is warned and asked; a yes is
// remembered for that address (plainHttpAllowed()).
class SyncDialog : public ProtocolDialog {
    Q_OBJECT

public:
    // How the dialog ended: cancelled, OK with the fields taken, or keeping in step switched off.
    enum class Choice { Cancelled, Apply, SwitchOff };

    explicit SyncDialog(QWidget* parent = nullptr);
    ~SyncDialog() override;

    QString target() const;
    QString user() const;
    QString password() const;
    void setTarget(const QString& target);
    void setUser(const QString& user);
    void setPassword(const QString& password);
    // The target came from the environment (TAVLIN_SYNC_TARGET): the dialog says so.
    void setTargetFromEnvironment(bool fromEnvironment);

    // The address the user allowed plain http for (empty: none).
    QString plainHttpAllowed() const { return m_plainHttpAllowed; }
    void setPlainHttpAllowed(const QString& address) { m_plainHttpAllowed = address; }

    // The state line (what the program says of the last pass); `on`: keeping in step is on, so
    // "Abgleich ausschalten" has something to do.
    void setState(const QString& text, bool on);
    QString stateText() const;

    Choice choice() const { return m_choice; }

    static QString folderDialogTitle();

public Q_SLOTS:
    // "Ordner...": the folder dialog; the chosen folder goes into the target field.
    void chooseFolder();
    // "Jetzt abgleichen": the fields' checks, then syncNowRequested().
    void syncNow();
    // "Abgleich ausschalten".
    void switchOff();

Q_SIGNALS:
    // The fields are to be taken and a pass run now; the dialog stays open.
    void syncNowRequested();

private:
    // The checks before the fields are taken: the plain-http question. False: stay.
    bool fieldsAccepted();
    void confirm();
    void updateButtons();

    QLineEdit* m_target = nullptr;
    QPushButton* m_folder = nullptr;
    QLabel* m_environment = nullptr;
    QLineEdit* m_user = nullptr;
    QLineEdit* m_password = nullptr;
    QLabel* m_state = nullptr;
    QPushButton* m_syncNow = nullptr;
    QPushButton* m_switchOff = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    QString m_plainHttpAllowed;
    Choice m_choice = Choice::Cancelled;
};
