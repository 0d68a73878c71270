/*
 * Turns sync states, failures and questions into German text, and builds the dialog in which the
 * user names the target. The free functions in SyncTexts work only on what they are passed, so
 * they serve callers without a dialog too. The dialog keeps its input in the widgets themselves;
 * the getters read it from there, and only the ending and the allowed plain-http address are
 * stored beside it. "Jetzt abgleichen" and OK both go through the same check of the address; the
 * first then emits a signal and leaves the dialog open, the second records the choice and closes
 * it.
 */
#include "sync/syncdialog.h"

#include "platform/clock.h"
#include "platform/filedialog.h"
#include "platform/messagebox.h"
#include "sync/webdavtarget.h"

#include <QBoxLayout>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

namespace SyncTexts {
namespace {

// Free functions have no QObject::tr, so this one looks texts up under the fixed context
// "SyncTexts". The tr() calls in SyncDialog's methods are the class's own and use another context;
// a text moved between the two needs its translation moved as well.
QString tr(const char* text)
{
    return QCoreApplication::translate("SyncTexts", text);
}

} // namespace

bool isWebAddress(const QString& target)
{
    const QString t = target.trimmed();
    return t.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
           t.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

bool needsPlainHttpQuestion(const QString& target, const QString& plainHttpAllowed)
{
    const QString t = target.trimmed();
    if (!t.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)) {
        return false;
    }
    // Apart from blanks at the ends the comparison is exact, so a yes covers just that address:
    // another path on the same host, a different case or an added slash at the end asks again.
    return !WebDavTarget::isLocalAddress(QUrl(t)) && t != plainHttpAllowed.trimmed();
}

bool askPlainHttp(const QString& target)
{
    // Anything but an explicit Yes counts as a no.
    return Platform::messageBox(
               tr("Unverschlüsselte Verbindung"),
               tr("Die Adresse %1 beginnt mit http:// statt https://: Benutzername, Passwort und "
                  "alle Notizen gingen unverschlüsselt durch das Netzwerk, lesbar für jeden, der "
                  "mithört.\r\n\r\nVerwenden Sie wenn möglich die https://-Adresse des Servers. "
                  "Soll die unverschlüsselte Adresse trotzdem verwendet werden?")
                   .arg(target),
               Platform::MsgIcon::Warning, Platform::MsgButtons::YesNo) == Platform::MsgResult::Yes;
}

QString fingerprintText(const QByteArray& fingerprint)
{
    // Bytes 0x0a 0xff become "0A:FF"; the 32 bytes of a SHA-256 give 64 digits and 31 colons, 95
    // characters.
    return QString::fromLatin1(fingerprint.toHex(':').toUpper());
}

bool askTrustCertificate(const QString& target, const SyncFailure& failure)
{
    // The three values go in with one arg() call, which replaces all markers in a single pass.
    // With chained calls a "%2" or "%3" inside the address or the certificate's description would
    // itself be replaced.
    return Platform::messageBox(
               tr("Unbekanntes Zertifikat"),
               tr("Der Server %1 weist sich mit einem Zertifikat aus, dem dieses System nicht "
                  "vertraut:\r\n\r\n%2\r\n\r\nSHA-256-Fingerabdruck:\r\n%3\r\n\r\nVergleichen Sie "
                  "den Fingerabdruck mit dem, den der Betreiber des Servers nennt. Nur wenn beide "
                  "gleich sind, ist es wirklich dieser Server. Soll Tavlin dem Zertifikat "
                  "vertrauen und den Abgleich fortsetzen?")
                   .arg(target, failure.certificateDescription,
                        fingerprintText(failure.certificateFingerprint)),
               Platform::MsgIcon::Warning, Platform::MsgButtons::YesNo) == Platform::MsgResult::Yes;
}

QString failureTitle()
{
    return tr("Notizen abgleichen");
}

// The switch has no default: a kind added to SyncFailure without a case here leaves the main text
// empty, and the user would see the details at most. Kind::None gives an empty string even when a
// detail is set.
QString failureText(const SyncFailure& failure, const QString& target)
{
    using Kind = SyncFailure::Kind;
    QString text;
    switch (failure.kind) {
    case Kind::None:
        return QString();
    case Kind::Offline:
        text = tr("Der Server %1 ist nicht erreichbar. Der Abgleich wird wiederholt, sobald er "
                  "wieder erreichbar ist; prüfen Sie die Netzwerkverbindung und die Adresse unter "
                  "„Notizen abgleichen...“.")
                   .arg(target);
        break;
    case Kind::Timeout:
        text = tr("Der Server %1 hat nicht rechtzeitig geantwortet. Der Abgleich wird später "
                  "wiederholt.")
                   .arg(target);
        break;
    case Kind::Authentication:
        text = tr("Benutzername oder Passwort für den Abgleich sind falsch. Geben Sie sie unter "
                  "„Notizen abgleichen...“ neu ein.");
        break;
    case Kind::Forbidden:
        text = tr("Der Server %1 verweigert den Zugriff auf den Ordner. Prüfen Sie, ob Ihr "
                  "Benutzer dort schreiben darf, oder wählen Sie unter „Notizen abgleichen...“ "
                  "einen anderen Ordner.")
                   .arg(target);
        break;
    // The engine takes a single file missing on fetch or removal in its stride, so this kind
    // reaches the user when the listing or a store fails with it. That is why the text speaks of
    // the folder and not of a note.
    case Kind::NotFound:
        text = tr("Den Ordner %1 gibt es auf dem Server nicht. Legen Sie ihn dort an, oder "
                  "prüfen Sie die Adresse unter „Notizen abgleichen...“.")
                   .arg(target);
        break;
    // When a request for a single file meets this kind, the engine does not fail the pass but
    // looks again; only a listing that ends with it makes it the failure of a pass.
    case Kind::Precondition:
        text = tr("Eine Notiz wurde auf %1 zur selben Zeit geändert. Der Abgleich wird "
                  "wiederholt; keine Fassung geht verloren.")
                   .arg(target);
        break;
    case Kind::InsufficientStorage:
        text = tr("Auf dem Server %1 ist kein Platz mehr. Schaffen Sie dort Platz; der Abgleich "
                  "wird wiederholt.")
                   .arg(target);
        break;
    case Kind::UntrustedCertificate:
        text = tr("Der Server %1 weist sich mit einem Zertifikat aus, dem nicht vertraut wird. "
                  "Der Abgleich ruht, bis Sie es unter „Notizen abgleichen...“ mit „Jetzt "
                  "abgleichen“ annehmen.")
                   .arg(target);
        break;
    case Kind::PlainHttp:
        text = tr("Die Adresse %1 ist unverschlüsselt (http://). Der Abgleich ruht, bis Sie sie "
                  "unter „Notizen abgleichen...“ erlauben oder eine https://-Adresse angeben.")
                   .arg(target);
        break;
    case Kind::Folder:
        text = tr("Der Ordner %1 kann nicht gelesen oder beschrieben werden. Prüfen Sie, ob es "
                  "ihn gibt und ob Sie darin schreiben dürfen; der Abgleich wird wiederholt.")
                   .arg(target);
        break;
    case Kind::Server:
        text = tr("Der Server %1 hat den Abgleich mit einem Fehler beantwortet. Der Abgleich wird "
                  "später wiederholt.")
                   .arg(target);
        break;
    }
    // The detail is filled into a string of its own and then appended. Calling arg() on the whole
    // text could take percent signs of the address, as in "%20", for markers.
    if (!failure.detail.isEmpty()) {
        text += tr("\r\n\r\nEinzelheiten: %1").arg(failure.detail);
    }
    return text;
}

QString unreadableFileText(const QString& name, const QString& reason)
{
    return tr("Die Datei %1 im Abgleichsordner ist keine lesbare Notiz (%2). Sie bleibt "
              "unverändert liegen.")
        .arg(name, reason);
}

QString stateLine(bool enabled, SyncEngine::State state, const QDateTime& lastSuccess,
                  const SyncFailure& lastFailure)
{
    // Either condition is enough: a setting that is off wins over whatever state the engine still
    // reports.
    if (!enabled || state == SyncEngine::State::Off) {
        return tr("Abgleich ausgeschaltet");
    }
    // The engine keeps the time in UTC, hence the conversion before it is shown. An invalid time
    // means that no good pass is known for this target.
    const QString last = lastSuccess.isValid()
                             ? tr("zuletzt abgeglichen am %1")
                                   .arg(Platform::creationTimeText(lastSuccess.toLocalTime()))
                             : tr("noch nie abgeglichen");
    switch (state) {
    case SyncEngine::State::Syncing:
        return tr("Abgleich läuft, %1").arg(last);
    case SyncEngine::State::Failing:
        // Only Offline gets its own wording; a timeout, for instance, is shown as "Abgleich
        // gestört".
        return lastFailure.failed() && lastFailure.kind == SyncFailure::Kind::Offline
                   ? tr("Abgleich: Server nicht erreichbar, %1").arg(last)
                   : tr("Abgleich gestört, %1").arg(last);
    // Off was answered above and is listed only so that the switch names each state; Idle goes on
    // to the line at the end.
    case SyncEngine::State::Off:
    case SyncEngine::State::Idle:
        break;
    }
    return tr("Abgleich eingeschaltet, %1").arg(last);
}

} // namespace SyncTexts

SyncDialog::SyncDialog(QWidget* parent) : ProtocolDialog(parent)
{
    setObjectName(QStringLiteral("syncDialog"));
    setWindowTitle(tr("Notizen abgleichen"));

    // From the top: the target (field and "Ordner..." beside it, a word on the environment), the
    // user name and the password for a WebDAV folder, the state line; "Jetzt abgleichen" and
    // "Abgleich ausschalten" at the left of the bottom row, OK and cancel at its right.
    auto* targetFrame = new QGroupBox(tr("Ziel"), this);
    targetFrame->setObjectName(QStringLiteral("targetGroup"));
    auto* targetLabel = new QLabel(tr("&WebDAV-Adresse oder Ordner:"), targetFrame);
    targetLabel->setObjectName(QStringLiteral("targetLabel"));
    m_target = new QLineEdit(targetFrame);
    m_target->setObjectName(QStringLiteral("targetEdit"));
    m_target->setMinimumWidth(360);
    // A placeholder is not part of the field's text: target() stays empty while only this example
    // is visible.
    m_target->setPlaceholderText(
        QStringLiteral("https://cloud.example.org/remote.php/dav/files/anna/Tavlin/"));
    // The buddy is what makes the label's "&" shortcut move the focus to the field.
    targetLabel->setBuddy(m_target);
    m_folder = new QPushButton(tr("O&rdner..."), targetFrame);
    m_folder->setObjectName(QStringLiteral("folderButton"));
    // Otherwise the button would take Enter over from OK, the default button, whenever it has the
    // focus. The same holds for the other buttons set this way.
    m_folder->setAutoDefault(false);
    m_environment =
        new QLabel(tr("Vorgegeben durch die Umgebungsvariable TAVLIN_SYNC_TARGET."), targetFrame);
    m_environment->setObjectName(QStringLiteral("environmentLabel"));
    m_environment->setVisible(false);

    auto* userLabel = new QLabel(tr("&Benutzername:"), targetFrame);
    userLabel->setObjectName(QStringLiteral("userLabel"));
    m_user = new QLineEdit(targetFrame);
    m_user->setObjectName(QStringLiteral("userEdit"));
    userLabel->setBuddy(m_user);
    auto* passwordLabel = new QLabel(tr("&Passwort:"), targetFrame);
    passwordLabel->setObjectName(QStringLiteral("passwordLabel"));
    m_password = new QLineEdit(targetFrame);
    m_password->setObjectName(QStringLiteral("passwordEdit"));
    m_password->setEchoMode(QLineEdit::Password);
    passwordLabel->setBuddy(m_password);

    auto* grid = new QGridLayout(targetFrame);
    grid->addWidget(targetLabel, 0, 0, 1, 3);
    grid->addWidget(m_target, 1, 0, 1, 2);
    grid->addWidget(m_folder, 1, 2);
    grid->addWidget(m_environment, 2, 0, 1, 3);
    grid->addWidget(userLabel, 3, 0);
    grid->addWidget(m_user, 3, 1, 1, 2);
    grid->addWidget(passwordLabel, 4, 0);
    grid->addWidget(m_password, 4, 1, 1, 2);
    grid->setColumnStretch(1, 1);

    m_state = new QLabel(this);
    m_state->setObjectName(QStringLiteral("stateLabel"));
    // Without this QLabel guesses the format and could read markup in the text as rich text.
    m_state->setTextFormat(Qt::PlainText);

    m_syncNow = new QPushButton(tr("&Jetzt abgleichen"), this);
    m_syncNow->setObjectName(QStringLiteral("syncNowButton"));
    m_syncNow->setAutoDefault(false);
    m_switchOff = new QPushButton(tr("Abgleich &ausschalten"), this);
    m_switchOff->setObjectName(QStringLiteral("switchOffButton"));
    m_switchOff->setAutoDefault(false);
    m_ok = new QPushButton(tr("&OK"), this);
    m_ok->setObjectName(QStringLiteral("okButton"));
    m_ok->setDefault(true);
    m_cancel = new QPushButton(tr("Ab&brechen"), this);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    m_cancel->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_syncNow);
    buttons->addWidget(m_switchOff);
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);

    auto* root = new QVBoxLayout(this);
    root->addWidget(targetFrame);
    root->addWidget(m_state);
    root->addStretch(1);
    root->addLayout(buttons);

    // Each call places its second widget right after its first, so the calls must stay in this
    // order to form one chain.
    setTabOrder(m_target, m_folder);
    setTabOrder(m_folder, m_user);
    setTabOrder(m_user, m_password);
    setTabOrder(m_password, m_syncNow);
    setTabOrder(m_syncNow, m_switchOff);
    setTabOrder(m_switchOff, m_ok);
    setTabOrder(m_ok, m_cancel);
    m_target->setFocus();

    connect(m_folder, &QPushButton::clicked, this, &SyncDialog::chooseFolder);
    connect(m_syncNow, &QPushButton::clicked, this, &SyncDialog::syncNow);
    connect(m_switchOff, &QPushButton::clicked, this, &SyncDialog::switchOff);
    connect(m_ok, &QPushButton::clicked, this, &SyncDialog::confirm);
    connect(m_cancel, &QPushButton::clicked, this, &SyncDialog::reject);
    // textChanged also comes for setText(), so setTarget() and chooseFolder() update the button
    // without further calls.
    connect(m_target, &QLineEdit::textChanged, this, &SyncDialog::updateButtons);
    setState(QString(), false);
    // The field starts out empty and no textChanged has come yet, so the first state of the button
    // is set by hand.
    updateButtons();
}

SyncDialog::~SyncDialog() = default;

QString SyncDialog::target() const
{
    return m_target->text().trimmed();
}

QString SyncDialog::user() const
{
    return m_user->text();
}

// Unlike the target, user name and password are handed on untrimmed, since a blank at either end
// may belong to them.
QString SyncDialog::password() const
{
    return m_password->text();
}

void SyncDialog::setTarget(const QString& target)
{
    m_target->setText(target);
}

void SyncDialog::setUser(const QString& user)
{
    m_user->setText(user);
}

void SyncDialog::setPassword(const QString& password)
{
    m_password->setText(password);
}

// Shows or hides the hint only; the target field stays editable.
void SyncDialog::setTargetFromEnvironment(bool fromEnvironment)
{
    m_environment->setVisible(fromEnvironment);
}

void SyncDialog::setState(const QString& text, bool on)
{
    m_state->setText(text);
    m_switchOff->setEnabled(on);
}

QString SyncDialog::stateText() const
{
    return m_state->text();
}

QString SyncDialog::folderDialogTitle()
{
    return tr("Ordner für den Abgleich wählen");
}

void SyncDialog::chooseFolder()
{
    Platform::FileDialogRequest request;
    request.mode = Platform::FileDialogMode::Folder;
    request.title = folderDialogTitle();
    // A web address is no place the folder dialog could start from, so only a folder path is
    // passed on.
    if (!SyncTexts::isWebAddress(target())) {
        request.fileName = target();
    }
    // The dialog can be destroyed while the folder dialog is open; the guard is checked before
    // m_target is touched.
    QPointer<SyncDialog> self(this);
    const std::optional<QString> chosen = Platform::chooseFile(this, request);
    if (self && chosen) {
        m_target->setText(QDir::toNativeSeparators(*chosen));
    }
}

bool SyncDialog::fieldsAccepted()
{
    // Taken once, so that the address asked about is the very one remembered after a yes.
    const QString address = target();
    if (!SyncTexts::needsPlainHttpQuestion(address, m_plainHttpAllowed)) {
        return true;
    }
    QPointer<SyncDialog> self(this);
    const bool yes = SyncTexts::askPlainHttp(address);
    // The question can outlive the dialog. False makes the callers return at once, without
    // touching members that are gone.
    if (!self) {
        return false;
    }
    if (yes) {
        // Holds one address: a yes for a second one replaces the first, which would then be asked
        // about again.
        m_plainHttpAllowed = address;
    }
    return yes;
}

void SyncDialog::updateButtons()
{
    m_syncNow->setEnabled(!target().isEmpty());
}

void SyncDialog::syncNow()
{
    // The slot is public, so the empty target is checked here as well as by the disabled button.
    // It comes first, before any question is asked.
    if (target().isEmpty() || !fieldsAccepted()) {
        return;
    }
    Q_EMIT syncNowRequested();
}

void SyncDialog::switchOff()
{
    // No check of the fields, as no address will be used. The choice is set before accept(), so
    // that whoever reacts to the end of the dialog already reads the right one; "Abbrechen" never
    // sets it and leaves Cancelled.
    m_choice = Choice::SwitchOff;
    ProtocolDialog::accept();
}

void SyncDialog::confirm()
{
    if (!fieldsAccepted()) {
        return;
    }
    // An empty target switches keeping in step off, as the button does.
    m_choice = target().isEmpty() ? Choice::SwitchOff : Choice::Apply;
    ProtocolDialog::accept();
}
