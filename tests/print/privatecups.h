/*
 * Writes a complete cupsd configuration into a temporary folder, runs the daemon as a child
 * process and asks lpstat about its queue and jobs. start() comes first: it creates the folders
 * and files, launches the daemon, points CUPS_SERVER at its socket and waits until the queue is
 * listed. After that a test prints, calls waitForCompletedJobs() and reads the file at
 * outputPath(). stop() ends the daemon, and the destructor calls it too.
 */
#pragma once

// A print system of the test's own: a cupsd with its configuration, spool, logs and socket in a
// temporary folder, and one queue "TavlinPDF" whose jobs end up as PDF files in that folder. The
// process talks to it through CUPS_SERVER; the machine's own CUPS is never asked or changed.
//
// The queue passes PDF through (CUPS's pdftopdf filter, no Ghostscript), so the job's text can
// be read back as it was sent.

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

class PrivateCups {
public:
    // The same name goes into printers.conf and the PPD's file name, because CUPS finds a queue's
    // PPD by the queue's name.
    static constexpr const char* Queue = "TavlinPDF";

    // The daemon is ended here, before the members go and the temporary folder is removed with its
    // socket and spool.
    ~PrivateCups() { stop(); }

    // Starts cupsd and waits until it serves the queue. False with a reason when it cannot.
    bool start(QString* why)
    {
        const QString cupsd = QStringLiteral("/usr/sbin/cupsd");
        if (!QFile::exists(cupsd) ||
            QStandardPaths::findExecutable(QStringLiteral("lpstat")).isEmpty()) {
            *why = QStringLiteral("cupsd or lpstat is not installed (Debian packages cups, "
                                  "cups-client, cups-filters)");
            return false;
        }
        if (!m_dir.isValid()) {
            *why = QStringLiteral("no temporary folder");
            return false;
        }
        const QString t = m_dir.path();
        // The filters run as an unprivileged user; they must reach the folder.
        QFile::setPermissions(t, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                     QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                     QFile::ExeOther);
        // mkpath() creates parent folders as well, so "root/ppd" also makes the root folder that
        // takes printers.conf.
        for (const char* sub : {"root/ppd", "spool", "tmp", "cache", "state", "log", "out"}) {
            QDir().mkpath(t + u'/' + QLatin1String(sub));
        }

        // These names apply when the test runs as root: jobs are then handled under the account
        // lp. They also remain in place if the lookups below find no entry for the calling user.
        QString user = QStringLiteral("lp");
        QString groupName = QStringLiteral("lp");
        QString systemGroup = QStringLiteral("root");
        if (geteuid() != 0) {
            // Without root, cupsd runs everything as the calling user.
            if (const passwd* pw = getpwuid(geteuid())) {
                user = QString::fromLocal8Bit(pw->pw_name);
            }
            if (const struct group* gr = getgrgid(getegid())) {
                groupName = systemGroup = QString::fromLocal8Bit(gr->gr_name);
            }
        }
        // The daemon listens on the socket in the temporary folder and on no network port.
        // Browsing is off, so it neither announces its queue nor collects others, and requests
        // need no login.
        write(t + QStringLiteral("/cupsd.conf"),
              QStringLiteral("Listen %1\n"
                             "LogLevel info\n"
                             "WebInterface No\n"
                             "Browsing No\n"
                             "BrowseLocalProtocols none\n"
                             "DefaultAuthType None\n"
                             "PreserveJobHistory Yes\n"
                             "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                             "<Policy default>\n  <Limit All>\n    Order allow,deny\n"
                             "    Allow all\n  </Limit>\n</Policy>\n")
                  .arg(socketPath()));
        // Everything the daemon writes is kept below the temporary folder; just the data files and
        // the filter programs come from the installed CUPS. FileDevice must be on, since CUPS
        // otherwise refuses a queue whose device is a file. The four values are filled in by one
        // arg() call, so a percent sign in the path is not replaced a second time.
        write(t + QStringLiteral("/cups-files.conf"),
              QStringLiteral("ServerRoot %1/root\n"
                             "RequestRoot %1/spool\n"
                             "TempDir %1/tmp\n"
                             "CacheDir %1/cache\n"
                             "StateDir %1/state\n"
                             "DataDir /usr/share/cups\n"
                             "ServerBin /usr/lib/cups\n"
                             "AccessLog %1/log/access_log\n"
                             "ErrorLog %1/log/error_log\n"
                             "PageLog %1/log/page_log\n"
                             "Printcap %1/printcap\n"
                             "FileDevice Yes\n"
                             "User %2\nGroup %3\nSystemGroup %4\n")
                  .arg(t, user, groupName, systemGroup));
        write(t + QStringLiteral("/root/printers.conf"),
              QStringLiteral("<DefaultPrinter %1>\n"
                             "Info Tavlin test PDF queue\n"
                             "DeviceURI file://%2\n"
                             "State Idle\nAccepting Yes\nShared No\n"
                             "</DefaultPrinter>\n")
                  .arg(QLatin1String(Queue), outputPath()));
        // A PDF printer: the job goes through pdftopdf and then unchanged into the file.
        write(t + QStringLiteral("/root/ppd/%1.ppd").arg(QLatin1String(Queue)),
              QStringLiteral("*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n"
                             "*LanguageVersion: English\n*LanguageEncoding: ISOLatin1\n"
                             "*PCFileName: \"TAVLINPDF.PPD\"\n*Manufacturer: \"Tavlin\"\n"
                             "*Product: \"(Tavlin Test PDF)\"\n*ModelName: \"Tavlin Test PDF\"\n"
                             "*ShortNickName: \"Tavlin Test PDF\"\n*NickName: \"Tavlin Test PDF\"\n"
                             "*PSVersion: \"(3010.000) 0\"\n*LanguageLevel: \"3\"\n"
                             "*ColorDevice: True\n*DefaultColorSpace: RGB\n*FileSystem: False\n"
                             "*Throughput: \"1\"\n*TTRasterizer: Type42\n"
                             "*cupsFilter2: \"application/vnd.cups-pdf application/pdf 0 -\"\n"
                             "*OpenUI *PageSize/Media Size: PickOne\n"
                             "*OrderDependency: 10 AnySetup *PageSize\n*DefaultPageSize: A4\n"
                             "*PageSize A4/A4: \"<</PageSize[595 842]>>setpagedevice\"\n"
                             "*CloseUI: *PageSize\n*OpenUI *PageRegion: PickOne\n"
                             "*OrderDependency: 10 AnySetup *PageRegion\n*DefaultPageRegion: A4\n"
                             "*PageRegion A4/A4: \"<</PageSize[595 842]>>setpagedevice\"\n"
                             "*CloseUI: *PageRegion\n*DefaultImageableArea: A4\n"
                             "*ImageableArea A4/A4: \"0 0 595 842\"\n"
                             "*DefaultPaperDimension: A4\n*PaperDimension A4/A4: \"595 842\"\n"));

        // With both channels merged, the readAll() in the failure message below also contains what
        // cupsd wrote to stderr.
        m_cupsd.setProcessChannelMode(QProcess::MergedChannels);
        // With -f cupsd stays in the foreground and remains this object's child. Without it the
        // daemon would detach, and state() and terminate() would no longer refer to it.
        m_cupsd.start(cupsd, {QStringLiteral("-f"), QStringLiteral("-c"),
                              t + QStringLiteral("/cupsd.conf"), QStringLiteral("-s"),
                              t + QStringLiteral("/cups-files.conf")});
        if (!m_cupsd.waitForStarted(10000)) {
            *why = QStringLiteral("cupsd did not start: ") + m_cupsd.errorString();
            return false;
        }
        // Has to be set before the first lpstat call, which inherits this environment. CUPS takes
        // a value that starts with a slash as the path of a local socket.
        qputenv("CUPS_SERVER", socketPath().toLocal8Bit());
        // An ended daemon also satisfies the condition, so a bad start is reported at once and not
        // after the full 15 seconds. The check below then tells the two outcomes apart.
        const bool up = waitFor(
            [this] {
                return m_cupsd.state() != QProcess::Running ||
                       lpstat({QStringLiteral("-p"), QLatin1String(Queue)}).contains(Queue);
            },
            15000);
        if (!up || m_cupsd.state() != QProcess::Running) {
            *why = QStringLiteral("cupsd did not serve its queue: ") +
                   QString::fromLocal8Bit(m_cupsd.readAll()) + log();
            stop();
            return false;
        }
        return true;
    }

    // Does nothing when the daemon is not running, so the failure path of start() and the
    // destructor can both call it. The daemon gets 10 seconds to end by itself before it is
    // killed.
    void stop()
    {
        if (m_cupsd.state() != QProcess::NotRunning) {
            m_cupsd.terminate();
            if (!m_cupsd.waitForFinished(10000)) {
                m_cupsd.kill();
                m_cupsd.waitForFinished(5000);
            }
        }
    }

    // Used both as the Listen address of the daemon and as CUPS_SERVER for its clients, which
    // keeps the two in step.
    QString socketPath() const { return m_dir.path() + QStringLiteral("/cups.sock"); }
    // Where the queue's device writes each job (the next job replaces the file).
    QString outputPath() const { return m_dir.path() + QStringLiteral("/out/job.pdf"); }
    // The daemon's error log for failure messages, or an empty string while there is no such file.
    QString log() const
    {
        QFile f(m_dir.path() + QStringLiteral("/log/error_log"));
        return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()) : QString();
    }

    // The job ids the queue lists as completed, or as waiting or printing.
    QStringList completedJobs() const { return jobs(QStringLiteral("completed")); }
    QStringList pendingJobs() const { return jobs(QStringLiteral("not-completed")); }

    // Waits until `count` jobs have completed and none is pending.
    bool waitForCompletedJobs(int count, int timeoutMs = 30000) const
    {
        // The count covers all jobs since the daemon started, so a test that shares the daemon
        // passes its earlier count plus one. More jobs than asked for also end the wait; a test
        // that wants an exact number compares it afterwards.
        return waitFor([&] { return completedJobs().size() >= count && pendingJobs().isEmpty(); },
                       timeoutMs);
    }

    // Checks the condition every 100 ms on a local event loop until it holds or time runs out.
    static bool waitFor(const std::function<bool()>& condition, int timeoutMs)
    {
        // A condition that holds already returns here, without running an event loop or losing 100
        // ms.
        if (condition()) {
            return true;
        }
        QEventLoop loop;
        QTimer poll;
        QTimer deadline;
        bool held = false;
        // The lambda refers to locals of this function, which is sound because exec() below
        // returns before they go out of scope.
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (condition()) {
                held = true;
                loop.quit();
            }
        });
        QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
        // The loop also serves the program's other events while it waits. The time limit works
        // through that loop too, so it takes effect between two checks and does not interrupt a
        // running one.
        poll.start(100);
        deadline.setSingleShot(true);
        deadline.start(timeoutMs);
        loop.exec();
        return held;
    }

private:
    static void write(const QString& path, const QString& text)
    {
        QFile f(path);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            f.write(text.toUtf8());
        }
    }

    // Blocks for up to 10 seconds and returns standard output alone. Error messages are left out,
    // so a queue name in one of them cannot pass for a listed queue.
    QString lpstat(const QStringList& args) const
    {
        QProcess p;
        p.start(QStringLiteral("lpstat"), args);
        p.waitForFinished(10000);
        return QString::fromLocal8Bit(p.readAllStandardOutput());
    }

    // An lpstat call without output gives an empty list, the same as a queue without jobs.
    QStringList jobs(const QString& which) const
    {
        QStringList ids;
        const QString out =
            lpstat({QStringLiteral("-W"), which, QStringLiteral("-o"), QLatin1String(Queue)});
        for (const QString& line : out.split(u'\n', Qt::SkipEmptyParts)) {
            // The id is the text before the first space: a line starting "TavlinPDF-3 " gives
            // "TavlinPDF-3".
            ids.append(line.section(u' ', 0, 0));
        }
        return ids;
    }

    // Declared before the process so that it is destroyed after it; the folder is deleted with
    // this object.
    QTemporaryDir m_dir;
    QProcess m_cupsd;
};
