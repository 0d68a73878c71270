// The password of the sync target: in the desktop's secret store where one runs (here a private
// D-Bus session bus with gnome-keyring-daemon, unlocked for the test), else asked once per run
// and kept in memory only; never written to a file in plain text either way.
//
// The suite runs on a bus of its own from the start. Its first cases see that bus without any
// secret service (no service files, so nothing is started on demand); then the keyring comes up
// on the same bus for the rest.
#include "support/privatekeyring.h"
#include "support/testenv.h"
#include "sync/syncpassword.h"

#include <QDirIterator>
#include <QProcess>

namespace {

// Answers the password question unseen and records each time it was asked.
class FakeQuestion final : public SyncPasswordQuestion {
public:
    FakeQuestion() { setSyncPasswordQuestion(this); }
    ~FakeQuestion() override { setSyncPasswordQuestion(nullptr); }
    struct Asked {
        QString target;
        QString user;
        bool sessionOnly;
    };
    std::optional<QString> ask(const QString& target, const QString& user,
                               bool sessionOnly) override
    {
        asked.append({target, user, sessionOnly});
        return answer;
    }
    QList<Asked> asked;
    std::optional<QString> answer;
};

// Waits for the answer of a request; fails the test when none comes.
template <typename T> struct Answer {
    std::optional<T> value;
    bool came = false;
    std::function<void(T)> callback()
    {
        return [this](T v) {
            value = v;
            came = true;
        };
    }
};

std::optional<QString> readNow(SyncPasswords& passwords, const QString& target, const QString& user,
                               bool* came)
{
    Answer<std::optional<QString>> answer;
    passwords.read(target, user, answer.callback());
    *came = QTest::qWaitFor([&] { return answer.came; }, 20000);
    return answer.value.value_or(std::nullopt);
}

std::optional<QString> obtainNow(SyncPasswords& passwords, const QString& target,
                                 const QString& user, bool* came)
{
    Answer<std::optional<QString>> answer;
    passwords.obtain(target, user, answer.callback());
    *came = QTest::qWaitFor([&] { return answer.came; }, 20000);
    return answer.value.value_or(std::nullopt);
}

// Every file below the folder whose bytes hold the text (UTF-8 or UTF-16).
QStringList filesHolding(const QString& folder, const QString& text)
{
    QStringList found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QByteArray bytes = fileBytes(path);
        const QByteArray utf16(reinterpret_cast<const char*>(text.utf16()),
                               text.size() * qsizetype(sizeof(char16_t)));
        if (bytes.contains(text.toUtf8()) || bytes.contains(utf16)) {
            found.append(path);
        }
    }
    return found;
}

const QString Target =
    QStringLiteral("https://cloud.example.org/remote.php/dav/files/anna/Tavlin/");

} // namespace

class tst_SyncPassword : public QObject {
    Q_OBJECT

    PrivateKeyring m_secrets;
    bool m_keyringRuns = false;
    QString m_keyringWhyNot;

    // The test's own folders (home, XDG data, ...) and the bus's.
    static QString testRoot() { return TestEnv::isolateUserFolders(); }

private Q_SLOTS:
    void initTestCase()
    {
        // No desktop: QtKeychain takes the Secret Service, as on GNOME and most others.
        qunsetenv("XDG_CURRENT_DESKTOP");
        qunsetenv("DESKTOP_SESSION");
        qunsetenv("KDE_SESSION_VERSION");
        qputenv("HOME", testRoot().toLocal8Bit());
        if (const QString missing = PrivateKeyring::busMissingReason(); !missing.isEmpty()) {
            QSKIP(qPrintable(missing));
        }
        QString error;
        QVERIFY2(m_secrets.startBus(&error), qPrintable(error));
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_secrets.busAddress());
    }

    void cleanupTestCase() { m_secrets.stop(); }

    void theKeyNamesUserAndTarget_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("key");
        QTest::newRow("WebDAV") << Target << QStringLiteral("anna")
                                << QStringLiteral("anna@") + Target;
        QTest::newRow("a user with an @ of its own")
            << QStringLiteral("https://nas.local/dav/") << QStringLiteral("anna@example.org")
            << QStringLiteral("anna@example.org@https://nas.local/dav/");
    }
    void theKeyNamesUserAndTarget()
    {
        QFETCH(QString, target);
        QFETCH(QString, user);
        QFETCH(QString, key);
        QCOMPARE(SyncPasswords::serviceName(), QStringLiteral("Tavlin"));
        QCOMPARE(SyncPasswords::keyFor(target, user), key);
    }

    // No secret service on the bus: the user is asked once in this run, told that the password
    // lasts only as long as the program, and the answer serves every later request.
    void withoutASecretStoreTheUserIsAskedOncePerRun()
    {
        FakeQuestion question;
        question.answer = QStringLiteral("Sitzungs-Geheimnis-7Qx");
        SyncPasswords passwords;
        bool came = false;
        QCOMPARE(readNow(passwords, Target, QStringLiteral("anna"), &came), std::nullopt);
        QVERIFY(came);
        QVERIFY(passwords.secretStoreMissing());

        QCOMPARE(obtainNow(passwords, Target, QStringLiteral("anna"), &came), question.answer);
        QVERIFY(came);
        QCOMPARE(question.asked.size(), 1);
        QCOMPARE(question.asked.first().target, Target);
        QCOMPARE(question.asked.first().user, QStringLiteral("anna"));
        QVERIFY(question.asked.first().sessionOnly);
        // Later requests of the run: the same password, no second question.
        QCOMPARE(obtainNow(passwords, Target, QStringLiteral("anna"), &came), question.answer);
        QCOMPARE(readNow(passwords, Target, QStringLiteral("anna"), &came), question.answer);
        QCOMPARE(question.asked.size(), 1);
        // Another user is another password, asked for on its own.
        question.answer = QStringLiteral("Bernds-Geheimnis");
        QCOMPARE(obtainNow(passwords, Target, QStringLiteral("bernd"), &came), question.answer);
        QCOMPARE(question.asked.size(), 2);
        QCOMPARE(readNow(passwords, Target, QStringLiteral("anna"), &came),
                 QStringLiteral("Sitzungs-Geheimnis-7Qx"));
        // Nothing of it in any file of the home.
        QCOMPARE(filesHolding(testRoot(), QStringLiteral("Sitzungs-Geheimnis-7Qx")), QStringList());

        // The next run knows nothing of it and asks again.
        SyncPasswords nextRun;
        question.answer = QStringLiteral("Neues-Geheimnis");
        QCOMPARE(readNow(nextRun, Target, QStringLiteral("anna"), &came), std::nullopt);
        QCOMPARE(obtainNow(nextRun, Target, QStringLiteral("anna"), &came), question.answer);
        QCOMPARE(question.asked.size(), 3);
    }

    // A cancelled question is not asked again in the run: no box at every pass. The dialog of
    // the sync settings writes a password later (write()), and that one serves.
    void aCancelledQuestionIsNotAskedAgain()
    {
        FakeQuestion question;
        SyncPasswords passwords;
        bool came = false;
        QCOMPARE(obtainNow(passwords, Target, QStringLiteral("anna"), &came), std::nullopt);
        QVERIFY(came);
        QCOMPARE(obtainNow(passwords, Target, QStringLiteral("anna"), &came), std::nullopt);
        QVERIFY(came);
        QCOMPARE(question.asked.size(), 1);

        Answer<SyncPasswords::Kept> kept;
        passwords.write(Target, QStringLiteral("anna"), QStringLiteral("Aus-dem-Dialog"),
                        kept.callback());
        QTRY_VERIFY(kept.came);
        QCOMPARE(*kept.value, SyncPasswords::Kept::ThisRunOnly);
        QCOMPARE(obtainNow(passwords, Target, QStringLiteral("anna"), &came),
                 QStringLiteral("Aus-dem-Dialog"));
        QCOMPARE(question.asked.size(), 1);
        // Forgotten, it is asked for once more.
        bool removed = false;
        passwords.remove(Target, QStringLiteral("anna"), [&] { removed = true; });
        QTRY_VERIFY(removed);
        QCOMPARE(readNow(passwords, Target, QStringLiteral("anna"), &came), std::nullopt);
        QCOMPARE(obtainNow(passwords, Target, QStringLiteral("anna"), &came), std::nullopt);
        QCOMPARE(question.asked.size(), 2);
    }

    // Requests answer later, never inside the call.
    void answersComeFromTheEventLoop()
    {
        FakeQuestion question;
        question.answer = QStringLiteral("x");
        SyncPasswords passwords;
        bool answered = false;
        passwords.obtain(Target, QStringLiteral("anna"),
                         [&](const std::optional<QString>&) { answered = true; });
        QVERIFY(!answered);
        QVERIFY(question.asked.isEmpty());
        QTRY_VERIFY(answered);
        answered = false;
        passwords.read(Target, QStringLiteral("anna"),
                       [&](const std::optional<QString>&) { answered = true; });
        QVERIFY(!answered);
        QTRY_VERIFY(answered);
    }

    // From here on the keyring runs on the bus, unlocked.
    void startTheKeyring()
    {
        if (const QString missing = PrivateKeyring::keyringMissingReason(); !missing.isEmpty()) {
            m_keyringWhyNot = missing;
            QSKIP(qPrintable(missing));
        }
        QString error;
        QVERIFY2(m_secrets.startKeyring(&error), qPrintable(error));
        // Up once a password can be written and read back through it.
        const QDeadlineTimer deadline(20000);
        while (!deadline.hasExpired() && m_secrets.keyringRuns()) {
            SyncPasswords attempt;
            Answer<SyncPasswords::Kept> kept;
            attempt.write(QStringLiteral("probe"), QStringLiteral("probe"), QStringLiteral("p"),
                          kept.callback());
            const bool answered = QTest::qWaitFor([&] { return kept.came; }, 10000);
            if (answered && *kept.value == SyncPasswords::Kept::SecretStore) {
                m_keyringRuns = true;
                break;
            }
            QTest::qWait(200);
        }
        if (!m_keyringRuns) {
            m_keyringWhyNot = QStringLiteral("gnome-keyring-daemon did not come up here: ") +
                              m_secrets.keyringOutput();
            QSKIP(qPrintable(m_keyringWhyNot));
        }
    }

    // Written, the password is in the store: another run (a fresh object, nothing in memory)
    // reads it; it is in no file in plain text; removed, it is gone for the next run too.
    void theSecretStoreKeepsThePasswordAcrossRuns()
    {
        if (!m_keyringRuns) {
            QSKIP(qPrintable(m_keyringWhyNot));
        }
        FakeQuestion question;
        const QString secret = QStringLiteral("Schlüsselbund-Geheimnis-€-9Zp");
        {
            SyncPasswords passwords;
            Answer<SyncPasswords::Kept> kept;
            passwords.write(Target, QStringLiteral("anna"), secret, kept.callback());
            QTRY_VERIFY_WITH_TIMEOUT(kept.came, 20000);
            QCOMPARE(*kept.value, SyncPasswords::Kept::SecretStore);
        }
        bool came = false;
        {
            SyncPasswords nextRun;
            QCOMPARE(readNow(nextRun, Target, QStringLiteral("anna"), &came), secret);
            QVERIFY(came);
            QVERIFY(!nextRun.secretStoreMissing());
            // The same address for another user holds nothing.
            QCOMPARE(readNow(nextRun, Target, QStringLiteral("bernd"), &came), std::nullopt);
            QVERIFY(came);
            QVERIFY(!nextRun.secretStoreMissing());
        }
        QVERIFY(question.asked.isEmpty());
        QCOMPARE(filesHolding(testRoot(), secret), QStringList());
        // Other programs find it where the desktop's tools look (service and key).
        if (QStandardPaths::findExecutable(QStringLiteral("secret-tool")).isEmpty()) {
            qInfo("secret-tool missing: the entry is not looked up from outside");
        } else {
            QProcess lookup;
            lookup.start(QStringLiteral("secret-tool"),
                         {QStringLiteral("lookup"), QStringLiteral("server"),
                          QStringLiteral("Tavlin"), QStringLiteral("user"),
                          SyncPasswords::keyFor(Target, QStringLiteral("anna"))});
            QVERIFY(lookup.waitForFinished(10000));
            QCOMPARE(QString::fromUtf8(lookup.readAllStandardOutput()), secret);
        }

        {
            SyncPasswords passwords;
            bool removed = false;
            passwords.remove(Target, QStringLiteral("anna"), [&] { removed = true; });
            QTRY_VERIFY_WITH_TIMEOUT(removed, 20000);
        }
        SyncPasswords afterRemoval;
        QCOMPARE(readNow(afterRemoval, Target, QStringLiteral("anna"), &came), std::nullopt);
        QVERIFY(came);
        QVERIFY(!afterRemoval.secretStoreMissing());
    }

    // With a working store that has no password yet, the question says it goes into the
    // keyring, and the answer is found there by the next run.
    void anAnswerGoesIntoTheSecretStore()
    {
        if (!m_keyringRuns) {
            QSKIP(qPrintable(m_keyringWhyNot));
        }
        FakeQuestion question;
        question.answer = QStringLiteral("Gefragt-und-abgelegt");
        const QString target = QStringLiteral("https://nas.example.org/dav/Tavlin/");
        bool came = false;
        {
            SyncPasswords passwords;
            QCOMPARE(obtainNow(passwords, target, QStringLiteral("anna"), &came), question.answer);
            QVERIFY(came);
        }
        QCOMPARE(question.asked.size(), 1);
        QVERIFY(!question.asked.first().sessionOnly);
        SyncPasswords nextRun;
        QCOMPARE(obtainNow(nextRun, target, QStringLiteral("anna"), &came), question.answer);
        QCOMPARE(question.asked.size(), 1);
    }
};

TAVLIN_TEST_MAIN(tst_SyncPassword)
#include "tst_syncpassword.moc"
