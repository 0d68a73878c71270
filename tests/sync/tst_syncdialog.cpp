// "Notizen abgleichen": the fields and their keys, the folder chosen through the file dialog, the
// warning before plain http to an address that is not local, the question about a certificate
// the system does not trust, and what the buttons end with. Boxes and file dialogs are answered
// unseen through their seams.
#include "notes/notecollection.h"
#include "notes/notestore.h"
#include "notewindow/noteeditordialog.h"
#include "platform/clock.h"
#include "platform/filedialog.h"
#include "rescue/notetrash.h"
#include "support/testenv.h"
#include "sync/synccontroller.h"
#include "sync/syncdialog.h"
#include "sync/syncpassword.h"
#include "sync/syncstate.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <memory>

namespace {

class FakeFolderDialog final : public Platform::FileDialogService {
public:
    FakeFolderDialog() { Platform::setFileDialogService(this); }
    ~FakeFolderDialog() override { Platform::setFileDialogService(nullptr); }
    std::optional<QString> chooseFile(QWidget*, const Platform::FileDialogRequest& r) override
    {
        requests.append(r);
        return answer;
    }
    QList<Platform::FileDialogRequest> requests;
    std::optional<QString> answer;
};

SyncFailure untrusted()
{
    SyncFailure f;
    f.kind = SyncFailure::Kind::UntrustedCertificate;
    f.certificateFingerprint =
        QByteArray::fromHex("0a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f9");
    f.certificateDescription =
        QStringLiteral("Ausgestellt für: nas.example.org\nAusgestellt von: nas.example.org");
    return f;
}

// A target that answers from memory: a listing of its files, or the failure it is given.
class FakeTarget final : public SyncTarget {
public:
    explicit FakeTarget(const QString& description) : m_description(description) {}
    QString description() const override { return m_description; }
    void list(std::function<void(const SyncListing&)> done) override
    {
        ++lists;
        SyncListing listing;
        listing.failure = failure;
        if (!failure.failed()) {
            for (auto it = files.cbegin(); it != files.cend(); ++it) {
                listing.files.append({it.key(), it.value().second});
            }
        }
        later([done, listing] { done(listing); });
    }
    void fetch(const QString& name, std::function<void(const SyncFetch&)> done) override
    {
        SyncFetch f;
        f.failure = failure;
        f.body = files.value(name).first;
        f.version = files.value(name).second;
        later([done, f] { done(f); });
    }
    void store(const QString& name, const QByteArray& body, const QString&,
               std::function<void(const SyncWrite&)> done) override
    {
        SyncWrite w;
        w.failure = failure;
        if (!failure.failed()) {
            w.version = QString::number(++m_versions);
            files.insert(name, {body, w.version});
        }
        later([done, w] { done(w); });
    }
    void remove(const QString& name, const QString&,
                std::function<void(const SyncWrite&)> done) override
    {
        files.remove(name);
        later([done] { done(SyncWrite()); });
    }
    void abort() override { ++m_generation; }

    SyncFailure failure;
    int lists = 0;
    QMap<QString, QPair<QByteArray, QString>> files;

private:
    void later(std::function<void()> fn)
    {
        QTimer::singleShot(0, this, [this, fn, g = m_generation] {
            if (g == m_generation) {
                fn();
            }
        });
    }
    QString m_description;
    int m_versions = 0;
    quint64 m_generation = 0;
};

// What the controller works on: a store of its own with its notes and trash, and keeping in step
// switched on with the target (as the dialog's OK leaves it) where one is given.
struct Program {
    TempStoreFile file;
    NoteStore store{file.path()};
    NoteCollection notes{store};
    NoteTrash trash{store.database()};
    std::unique_ptr<SyncController> sync;

    explicit Program(const QString& target = QString())
    {
        if (!target.isEmpty()) {
            SyncState state(store.database());
            state.setTarget(target);
            state.setEnabled(true);
        }
        sync = std::make_unique<SyncController>(notes, trash, store.database());
    }
};

} // namespace

class tst_SyncDialog : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeMessageBox> m_box;
    FakeMessageBox& boxes() { return *m_box; }

private Q_SLOTS:
    // Each case answers its own boxes.
    void init() { m_box = std::make_unique<FakeMessageBox>(); }
    void cleanup() { m_box.reset(); }

    // Each field is reached by its key (Alt + the underlined letter) and Tab goes through the
    // dialog from the target down to the buttons.
    void theKeysReachTheFields_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("field");
        QTest::newRow("WebDAV-Adresse oder Ordner")
            << int(Qt::Key_W) << QStringLiteral("targetEdit");
        QTest::newRow("Benutzername") << int(Qt::Key_B) << QStringLiteral("userEdit");
        QTest::newRow("Passwort") << int(Qt::Key_P) << QStringLiteral("passwordEdit");
    }
    void theKeysReachTheFields()
    {
        QFETCH(int, key);
        QFETCH(QString, field);
        SyncDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        QTest::keyClick(&dialog, Qt::Key(key), Qt::AltModifier);
        QTRY_VERIFY(child<QLineEdit>(dialog, field)->hasFocus());
    }

    void tabGoesThroughTheDialogInOrder()
    {
        SyncDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        dialog.setTarget(QStringLiteral("https://cloud.example.org/dav/"));
        dialog.setState(QStringLiteral("Abgleich eingeschaltet"), true);
        QTRY_VERIFY(child<QLineEdit>(dialog, "targetEdit")->hasFocus());
        QStringList order;
        for (int i = 0; i < 8; ++i) {
            order.append(QApplication::focusWidget()->objectName());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        QCOMPARE(order,
                 (QStringList{"targetEdit", "folderButton", "userEdit", "passwordEdit",
                              "syncNowButton", "switchOffButton", "okButton", "cancelButton"}));
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("targetEdit"));
    }

    // The password is typed unseen; the fields give back what was set and typed.
    void theFieldsHoldTargetUserAndAHiddenPassword()
    {
        SyncDialog dialog;
        dialog.setTarget(QStringLiteral("https://cloud.example.org/remote.php/dav/files/anna/T/"));
        dialog.setUser(QStringLiteral("anna"));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto* password = child<QLineEdit>(dialog, "passwordEdit");
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        QTest::keyClicks(password, QStringLiteral("geheim7"));
        QCOMPARE(dialog.password(), QStringLiteral("geheim7"));
        QCOMPARE(dialog.user(), QStringLiteral("anna"));
        QCOMPARE(dialog.target(),
                 QStringLiteral("https://cloud.example.org/remote.php/dav/files/anna/T/"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Notizen abgleichen"));
        // The word about the environment only where the target came from there.
        QVERIFY(!child<QLabel>(dialog, "environmentLabel")->isVisible());
        dialog.setTargetFromEnvironment(true);
        QVERIFY(child<QLabel>(dialog, "environmentLabel")->isVisible());
        QVERIFY(child<QLabel>(dialog, "environmentLabel")->text().contains("TAVLIN_SYNC_TARGET"));
    }

    // "Ordner..." asks the folder dialog (starting at the folder in the field) and puts the
    // chosen folder into the field; a cancel leaves the field as it was.
    void theFolderButtonChoosesAFolder()
    {
        FakeFolderDialog folders;
        SyncDialog dialog;
        dialog.setTarget(QStringLiteral("/home/anna/Sync/Alt"));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        folders.answer = QStringLiteral("/home/anna/Nextcloud/Tavlin");
        child<QPushButton>(dialog, "folderButton")->click();
        QCOMPARE(folders.requests.size(), 1);
        QCOMPARE(folders.requests.first().mode, Platform::FileDialogMode::Folder);
        QCOMPARE(folders.requests.first().title, SyncDialog::folderDialogTitle());
        QCOMPARE(folders.requests.first().fileName, QStringLiteral("/home/anna/Sync/Alt"));
        QCOMPARE(dialog.target(), QStringLiteral("/home/anna/Nextcloud/Tavlin"));
        folders.answer.reset();
        child<QPushButton>(dialog, "folderButton")->click();
        QCOMPARE(dialog.target(), QStringLiteral("/home/anna/Nextcloud/Tavlin"));
        // A web address in the field is no folder to start in.
        dialog.setTarget(QStringLiteral("https://cloud.example.org/dav/"));
        child<QPushButton>(dialog, "folderButton")->click();
        QVERIFY(!folders.requests.last().fileName.contains(QLatin1String("https:")));
    }

    // OK takes an address at once unless it is plain http to a computer outside this network
    // that the user has not allowed before: then the warning asks, and only a yes takes it (and
    // is remembered for that address); after a no the dialog stays open.
    void plainHttpToANonLocalAddressIsAskedFirst_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("allowedBefore");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("yes");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<QString>("allowedAfter");
        const QString cloud = QStringLiteral("http://cloud.example.org/dav/Tavlin/");
        QTest::newRow("https") << QStringLiteral("https://cloud.example.org/dav/") << QString()
                               << false << false << true << QString();
        QTest::newRow("a folder") << QStringLiteral("/home/anna/Sync") << QString() << false
                                  << false << true << QString();
        QTest::newRow("localhost") << QStringLiteral("http://localhost:8080/dav/") << QString()
                                   << false << false << true << QString();
        QTest::newRow("127.0.0.2") << QStringLiteral("http://127.0.0.2/dav/") << QString() << false
                                   << false << true << QString();
        QTest::newRow("192.168/16") << QStringLiteral("http://192.168.178.20/dav/") << QString()
                                    << false << false << true << QString();
        QTest::newRow("10/8") << QStringLiteral("http://10.1.2.3/dav/") << QString() << false
                              << false << true << QString();
        QTest::newRow("172.16/12") << QStringLiteral("http://172.31.0.9/dav/") << QString() << false
                                   << false << true << QString();
        QTest::newRow("fc00::/7") << QStringLiteral("http://[fd12::5]/dav/") << QString() << false
                                  << false << true << QString();
        QTest::newRow("link-local") << QStringLiteral("http://169.254.10.1/dav/") << QString()
                                    << false << false << true << QString();
        QTest::newRow(".local") << QStringLiteral("http://nas.local/dav/") << QString() << false
                                << false << true << QString();
        QTest::newRow("172.32 is not private") << QStringLiteral("http://172.32.0.1/dav/")
                                               << QString() << true << false << false << QString();
        QTest::newRow("a name that looks local")
            << QStringLiteral("http://192.168.1.1.example.org/") << QString() << true << false
            << false << QString();
        QTest::newRow("no") << cloud << QString() << true << false << false << QString();
        QTest::newRow("yes") << cloud << QString() << true << true << true << cloud;
        QTest::newRow("allowed before") << cloud << cloud << false << false << true << cloud;
        QTest::newRow("another address allowed before")
            << cloud << QStringLiteral("http://other.example.org/") << true << true << true
            << cloud;
    }
    void plainHttpToANonLocalAddressIsAskedFirst()
    {
        QFETCH(QString, target);
        QFETCH(QString, allowedBefore);
        QFETCH(bool, asked);
        QFETCH(bool, yes);
        QFETCH(bool, taken);
        QFETCH(QString, allowedAfter);
        SyncDialog dialog;
        dialog.setTarget(target);
        dialog.setPlainHttpAllowed(allowedBefore);
        boxes().setNextAnswer(yes ? Platform::MsgResult::Yes : Platform::MsgResult::No);
        bool stillWaiting = false;
        const QDialog::DialogCode result = showModalAnd(dialog, [&] {
            child<QPushButton>(dialog, "okButton")->click();
            stillWaiting = dialog.state() == DialogState::Waiting;
            if (stillWaiting) {
                dialog.reject();
            }
        });
        QCOMPARE(boxes().shown.size(), asked ? 1 : 0);
        if (asked) {
            const FakeMessageBox::Shown& box = boxes().shown.first();
            QCOMPARE(box.buttons, Platform::MsgButtons::YesNo);
            QCOMPARE(box.icon, Platform::MsgIcon::Warning);
            QVERIFY2(box.text.contains(target), qPrintable(box.text));
        }
        QCOMPARE(result == QDialog::Accepted, taken);
        QCOMPARE(stillWaiting, !taken);
        QCOMPARE(dialog.choice(),
                 taken ? SyncDialog::Choice::Apply : SyncDialog::Choice::Cancelled);
        QCOMPARE(dialog.plainHttpAllowed(), allowedAfter);
    }

    // "Jetzt abgleichen" asks for a pass with the fields and leaves the dialog open, after the
    // same warning; with an empty target it has nothing to do.
    void syncNowKeepsTheDialogOpen()
    {
        SyncDialog dialog;
        QSignalSpy requested(&dialog, &SyncDialog::syncNowRequested);
        auto* now = child<QPushButton>(dialog, "syncNowButton");
        QVERIFY(!now->isEnabled());
        bool waitingAfter = false;
        int requestsAfterNo = -1;
        showModalAnd(dialog, [&] {
            dialog.setTarget(QStringLiteral("http://cloud.example.org/dav/"));
            QVERIFY(now->isEnabled());
            boxes().setNextAnswer(Platform::MsgResult::No);
            now->click();
            requestsAfterNo = requested.size();
            boxes().setNextAnswer(Platform::MsgResult::Yes);
            now->click();
            // Allowed now: no second question.
            now->click();
            waitingAfter = dialog.state() == DialogState::Waiting;
            dialog.reject();
        });
        QCOMPARE(requestsAfterNo, 0);
        QCOMPARE(requested.size(), 2);
        QCOMPARE(boxes().shown.size(), 2);
        QVERIFY(waitingAfter);
    }

    // "Abgleich ausschalten" ends the dialog with keeping in step off, and is there only while
    // it is on; OK with an empty target switches it off too.
    void switchingOff()
    {
        {
            SyncDialog dialog;
            auto* off = child<QPushButton>(dialog, "switchOffButton");
            dialog.setState(QStringLiteral("Abgleich ausgeschaltet"), false);
            QVERIFY(!off->isEnabled());
            dialog.setState(QStringLiteral("Abgleich eingeschaltet"), true);
            QVERIFY(off->isEnabled());
            QCOMPARE(dialog.stateText(), QStringLiteral("Abgleich eingeschaltet"));
            dialog.setTarget(QStringLiteral("/home/anna/Sync"));
            const QDialog::DialogCode result = showModalAnd(dialog, [&] { off->click(); });
            QCOMPARE(result, QDialog::Accepted);
            QCOMPARE(dialog.choice(), SyncDialog::Choice::SwitchOff);
        }
        {
            SyncDialog dialog;
            const QDialog::DialogCode result =
                showModalAnd(dialog, [&] { child<QPushButton>(dialog, "okButton")->click(); });
            QCOMPARE(result, QDialog::Accepted);
            QCOMPARE(dialog.choice(), SyncDialog::Choice::SwitchOff);
        }
        {
            SyncDialog dialog;
            dialog.setTarget(QStringLiteral("/home/anna/Sync"));
            const QDialog::DialogCode result =
                showModalAnd(dialog, [&] { child<QPushButton>(dialog, "cancelButton")->click(); });
            QCOMPARE(result, QDialog::Rejected);
            QCOMPARE(dialog.choice(), SyncDialog::Choice::Cancelled);
        }
    }

    // The question shows the server, the certificate's description and its SHA-256 fingerprint
    // as the user compares it; only a yes trusts it.
    void theCertificateQuestion_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("yes") << true;
        QTest::newRow("no") << false;
    }
    void theCertificateQuestion()
    {
        QFETCH(bool, yes);
        boxes().setNextAnswer(yes ? Platform::MsgResult::Yes : Platform::MsgResult::No);
        const QString server = QStringLiteral("https://nas.example.org/dav/");
        QCOMPARE(SyncTexts::askTrustCertificate(server, untrusted()), yes);
        QCOMPARE(boxes().shown.size(), 1);
        const FakeMessageBox::Shown& box = boxes().shown.first();
        QCOMPARE(box.buttons, Platform::MsgButtons::YesNo);
        QVERIFY(box.text.contains(server));
        QVERIFY(box.text.contains(untrusted().certificateDescription));
        QVERIFY2(
            box.text.contains(QStringLiteral("0A:1B:2C:3D:4E:5F:60:71:82:93:A4:B5:C6:D7:E8:F9:"
                                             "0A:1B:2C:3D:4E:5F:60:71:82:93:A4:B5:C6:D7:E8:F9")),
            qPrintable(box.text));
    }

    // Every failure has a message of its own that names the target where there is one.
    void everyFailureIsToldInItsOwnWords()
    {
        using Kind = SyncFailure::Kind;
        const QString target = QStringLiteral("https://cloud.example.org/dav/");
        QSet<QString> texts;
        const QList<Kind> kinds{Kind::Offline,
                                Kind::Timeout,
                                Kind::Authentication,
                                Kind::Forbidden,
                                Kind::NotFound,
                                Kind::Precondition,
                                Kind::InsufficientStorage,
                                Kind::UntrustedCertificate,
                                Kind::PlainHttp,
                                Kind::Folder,
                                Kind::Server};
        for (Kind kind : kinds) {
            SyncFailure f;
            f.kind = kind;
            const QString text = SyncTexts::failureText(f, target);
            QVERIFY(!text.isEmpty());
            texts.insert(text);
        }
        QCOMPARE(texts.size(), kinds.size());
        SyncFailure wrongPassword;
        wrongPassword.kind = Kind::Authentication;
        QVERIFY(SyncTexts::failureText(wrongPassword, target).contains("Passwort"));
        QVERIFY(SyncTexts::failureText(wrongPassword, target).contains("Notizen abgleichen..."));
        SyncFailure none;
        QVERIFY(SyncTexts::failureText(none, target).isEmpty());
    }

    // The password question of a run without a secret store says that the password is kept only
    // until the program ends; with one, that it goes into the keyring.
    void thePasswordQuestionSaysWhereThePasswordIsKept()
    {
        SyncPasswordDialog thisRun(QStringLiteral("https://cloud.example.org/dav/"),
                                   QStringLiteral("anna"), true);
        SyncPasswordDialog kept(QStringLiteral("https://cloud.example.org/dav/"),
                                QStringLiteral("anna"), false);
        const QString runText = child<QLabel>(thisRun, "hintLabel")->text();
        const QString keptText = child<QLabel>(kept, "hintLabel")->text();
        QVERIFY(runText.contains(QStringLiteral("beendet")));
        QVERIFY(keptText.contains(QStringLiteral("Schlüsselbund des Desktops")));
        QVERIFY(runText.contains(QStringLiteral("„anna“")));
        QCOMPARE(child<QLineEdit>(thisRun, "passwordEdit")->echoMode(), QLineEdit::Password);
        const QDialog::DialogCode result = showModalAnd(thisRun, [&] {
            QTest::keyClicks(child<QLineEdit>(thisRun, "passwordEdit"), QStringLiteral("abc"));
            QTest::keyClick(child<QLineEdit>(thisRun, "passwordEdit"), Qt::Key_Return);
        });
        QCOMPARE(result, QDialog::Accepted);
        QCOMPARE(thisRun.password(), QStringLiteral("abc"));
    }

    // The state line: off, never yet, the last good pass in the date and time form of the notes'
    // creation times (German without a regional setting), running, failing.
    void theStateLine_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("succeeded");
        QTest::addColumn<int>("failure");
        QTest::addColumn<QString>("line");
        using S = SyncEngine::State;
        using K = SyncFailure::Kind;
        QTest::newRow("off") << false << int(S::Idle) << true << int(K::None)
                             << QStringLiteral("Abgleich ausgeschaltet");
        QTest::newRow("no target") << true << int(S::Off) << false << int(K::None)
                                   << QStringLiteral("Abgleich ausgeschaltet");
        QTest::newRow("never") << true << int(S::Idle) << false << int(K::None)
                               << QStringLiteral("Abgleich eingeschaltet, noch nie abgeglichen");
        QTest::newRow("good") << true << int(S::Idle) << true << int(K::None)
                              << QStringLiteral("Abgleich eingeschaltet, zuletzt abgeglichen am "
                                                "31.12.2026, 16:06:24");
        QTest::newRow("running")
            << true << int(S::Syncing) << true << int(K::None)
            << QStringLiteral("Abgleich läuft, zuletzt abgeglichen am 31.12.2026, 16:06:24");
        QTest::newRow("offline") << true << int(S::Failing) << true << int(K::Offline)
                                 << QStringLiteral("Abgleich: Server nicht erreichbar, zuletzt "
                                                   "abgeglichen am 31.12.2026, 16:06:24");
        QTest::newRow("wrong password")
            << true << int(S::Failing) << false << int(K::Authentication)
            << QStringLiteral("Abgleich gestört, noch nie abgeglichen");
    }
    void theStateLine()
    {
        QFETCH(bool, enabled);
        QFETCH(int, state);
        QFETCH(bool, succeeded);
        QFETCH(int, failure);
        QFETCH(QString, line);
        // Without a regional setting for times: the German form.
        const QByteArray lcAll = qgetenv("LC_ALL");
        qputenv("LC_ALL", "C");
        const auto restore =
            qScopeGuard([&] { lcAll.isEmpty() ? qunsetenv("LC_ALL") : qputenv("LC_ALL", lcAll); });
        const QDateTime when = QDateTime(QDate(2026, 12, 31), QTime(16, 6, 24)).toUTC();
        SyncFailure f;
        f.kind = SyncFailure::Kind(failure);
        QCOMPARE(SyncTexts::stateLine(enabled, SyncEngine::State(state),
                                      succeeded ? when : QDateTime(), f),
                 line);
    }

    // A target given in the environment is used from the start and shown in the dialog, with
    // the word that it comes from there.
    void theEnvironmentsTargetIsShown()
    {
        QTemporaryDir folder;
        qputenv("TAVLIN_SYNC_TARGET", folder.path().toLocal8Bit());
        qputenv("TAVLIN_SYNC_USER", "anna");
        Program program;
        program.sync->start();
        qunsetenv("TAVLIN_SYNC_TARGET");
        qunsetenv("TAVLIN_SYNC_USER");
        QVERIFY(program.sync->targetFromEnvironment());
        QVERIFY(program.sync->engine().target());
        QCOMPARE(program.sync->engine().target()->description(), folder.path());
        QString shownTarget;
        QString shownUser;
        bool toldSo = false;
        whenWaiting<SyncDialog>([&](SyncDialog* dialog) {
            shownTarget = dialog->target();
            shownUser = dialog->user();
            toldSo = child<QLabel>(dialog, "environmentLabel")->isVisible();
            dialog->reject();
        });
        program.sync->showDialog();
        QCOMPARE(shownTarget, folder.path());
        QCOMPARE(shownUser, QStringLiteral("anna"));
        QVERIFY(toldSo);
        // Nothing of it was stored: the environment decides at every start.
        QCOMPARE(SyncState(program.store.database()).target(), QString());
    }

    // A certificate the system does not trust: the question with its fingerprint, once; a yes
    // trusts it (kept in the store) and the pass is tried again with it, a no leaves the
    // target refused and asks no more.
    void anUntrustedCertificateIsUsedOnlyAfterAYes_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("yes") << true;
        QTest::newRow("no") << false;
    }
    void anUntrustedCertificateIsUsedOnlyAfterAYes()
    {
        QFETCH(bool, yes);
        Program program(QStringLiteral("https://nas.example.org/dav/"));
        QList<SyncTargetSetup> made;
        program.sync->setTargetMaker([&](const SyncTargetSetup& setup) {
            made.append(setup);
            auto target = std::make_unique<FakeTarget>(setup.target);
            if (!setup.trustedFingerprints.contains(untrusted().certificateFingerprint)) {
                target->failure = untrusted();
            }
            return target;
        });
        boxes().setNextAnswer(yes ? Platform::MsgResult::Yes : Platform::MsgResult::No);
        program.sync->start();
        QTRY_COMPARE(boxes().shown.size(), 1);
        QVERIFY(boxes().shown.first().text.contains(
            SyncTexts::fingerprintText(untrusted().certificateFingerprint)));
        if (yes) {
            QTRY_VERIFY(program.sync->engine().lastSuccess().isValid());
            QCOMPARE(made.size(), 2);
            QCOMPARE(made.last().trustedFingerprints,
                     QList<QByteArray>{untrusted().certificateFingerprint});
            QCOMPARE(SyncState(program.store.database()).trustedCertificates(),
                     QList<QByteArray>{untrusted().certificateFingerprint});
        } else {
            QTRY_COMPARE(program.sync->engine().state(), SyncEngine::State::Failing);
            program.sync->engine().syncNow();
            QTest::qWait(200);
            QCOMPARE(made.size(), 1);
            QVERIFY(SyncState(program.store.database()).trustedCertificates().isEmpty());
        }
        QCOMPARE(boxes().shown.size(), 1);
    }

    // A failure is told once, in a box, from the event loop, and not again at the retries; after
    // a good pass the same failure is told again. The tooltip tells the state.
    void aFailureIsToldOnceUntilAGoodPass()
    {
        Program program(QStringLiteral("https://cloud.example.org/dav/"));
        FakeTarget* target = nullptr;
        program.sync->setTargetMaker([&](const SyncTargetSetup& setup) {
            auto made = std::make_unique<FakeTarget>(setup.target);
            target = made.get();
            return made;
        });
        program.sync->engine().setRetryDelay(20);
        program.sync->start();
        QTRY_VERIFY(program.sync->engine().lastSuccess().isValid());
        QVERIFY(program.sync->toolTipSuffix().contains(QStringLiteral("zuletzt abgeglichen am")));
        QVERIFY(boxes().shown.isEmpty());

        target->failure.kind = SyncFailure::Kind::InsufficientStorage;
        target->failure.status = 507;
        QSignalSpy passes(&program.sync->engine(), &SyncEngine::passFinished);
        program.sync->engine().syncNow();
        QTRY_VERIFY(passes.size() >= 3); // the first and its retries
        QCOMPARE(boxes().shown.size(), 1);
        QCOMPARE(boxes().shown.first().title, QStringLiteral("Notizen abgleichen"));
        QVERIFY(boxes().shown.first().text.contains(QStringLiteral("kein Platz")));
        QVERIFY(program.sync->toolTipSuffix().contains(QStringLiteral("gestört")));

        target->failure = SyncFailure();
        QTRY_COMPARE(program.sync->engine().state(), SyncEngine::State::Idle);
        target->failure.kind = SyncFailure::Kind::InsufficientStorage;
        program.sync->engine().syncNow();
        QTRY_COMPARE(boxes().shown.size(), 2);
    }

    // No pass while a dialog that works on the notes waits for the user (the editor): it starts
    // once the dialog has closed. The sync dialog itself holds no pass.
    void noPassWhileANoteDialogIsOpen()
    {
        Program program(QStringLiteral("/home/anna/Sync"));
        FakeTarget* target = nullptr;
        program.sync->setTargetMaker([&](const SyncTargetSetup& setup) {
            auto made = std::make_unique<FakeTarget>(setup.target);
            target = made.get();
            return made;
        });
        NoteEditorDialog editor;
        int listsWhileOpen = -1;
        showModalAnd(editor, [&] {
            program.sync->start();
            QTest::qWait(300);
            listsWhileOpen = target ? target->lists : -1;
            editor.reject();
        });
        QCOMPARE(listsWhileOpen, 0);
        QTRY_VERIFY(target->lists > 0);

        const int before = target->lists;
        whenWaiting<SyncDialog>([&](SyncDialog* dialog) {
            child<QPushButton>(dialog, "syncNowButton")->click();
            QTRY_VERIFY(target->lists > before);
            // The state line follows the pass.
            QTRY_VERIFY(dialog->stateText().contains(QStringLiteral("zuletzt abgeglichen am")));
            dialog->reject();
        });
        program.sync->showDialog();
        QVERIFY(target->lists > before);
    }
};

TAVLIN_TEST_MAIN(tst_SyncDialog)
#include "tst_syncdialog.moc"
