#pragma once

// The program as `cmake --install` and `cpack -G DEB` ship it, for the suites in tests/install.
// It is built as the package is: Release, prefix /usr, without tests or benchmarks, in a build
// folder of its own below this build (install-check/, kept, so that a later run builds only what
// changed). The installation goes into a temporary folder (DESTDIR); the installed program then
// runs at its real place: in a mount namespace of its own, where the temporary /usr lies over
// the machine's /usr. Nothing on the machine changes.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QStringList>
#include <QThread>
#include <algorithm>
#include <unistd.h>

namespace InstallTree {

// The prefix the package installs to, and the program's path there.
inline constexpr char Prefix[] = "/usr";
inline constexpr char InstalledProgram[] = "/usr/bin/tavlin";

struct Run {
    int exitCode = -1;
    QString output; // standard output
    QString errors; // standard error
};

// Runs a program to its end.
inline Run run(const QString& program, const QStringList& args, int timeoutMs = 60000,
               const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return {-1, QString(), program + QStringLiteral(" did not end in time")};
    }
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

inline QString describe(const QString& what, const Run& r)
{
    return what + QStringLiteral(" failed (%1):\n").arg(r.exitCode) + r.output + r.errors;
}

inline QString releaseTree()
{
    return QStringLiteral(TAVLIN_BINARY_DIR "/install-check");
}

// Configures and builds the release tree; empty when it worked, else what failed. Suites that
// run at the same time wait for each other.
inline QString buildReleaseTree()
{
    QDir().mkpath(releaseTree());
    QLockFile lock(releaseTree() + QStringLiteral("/.build-lock"));
    lock.setStaleLockTime(0);
    if (!lock.tryLock(10 * 60 * 1000)) {
        return QStringLiteral("another suite holds the release tree");
    }
    const Run configure =
        run(QStringLiteral("cmake"),
            {QStringLiteral("-S"), QStringLiteral(TAVLIN_SOURCE_DIR), QStringLiteral("-B"),
             releaseTree(), QStringLiteral("-G"), QStringLiteral("Ninja"),
             QStringLiteral("-DCMAKE_BUILD_TYPE=Release"),
             QStringLiteral("-DCMAKE_INSTALL_PREFIX=") + QLatin1String(Prefix),
             QStringLiteral("-DTAVLIN_SANITIZE=OFF"), QStringLiteral("-DTAVLIN_BUILD_TESTS=OFF"),
             QStringLiteral("-DTAVLIN_BUILD_BENCH=OFF")},
            120000);
    if (configure.exitCode != 0) {
        return describe(QStringLiteral("configuring the release tree"), configure);
    }
    // Two jobs on a small machine, at most four on a shared large one.
    const int jobs = std::clamp(QThread::idealThreadCount(), 1, 4);
    const Run build = run(QStringLiteral("cmake"),
                          {QStringLiteral("--build"), releaseTree(), QStringLiteral("--parallel"),
                           QString::number(jobs)},
                          9 * 60 * 1000);
    if (build.exitCode != 0) {
        return describe(QStringLiteral("building the release tree"), build);
    }
    return {};
}

// CMake's output without its "CMake Deprecation Warning" paragraphs: they are about CMake's own
// future (a policy, a command going away), not about what is installed, and a newer CMake than
// the one the project was written for prints them where the older printed nothing.
inline QString withoutDeprecationWarnings(const QString& output)
{
    QStringList kept;
    bool inDeprecation = false;
    for (const QString& line : output.split(u'\n')) {
        if (line.startsWith(QLatin1String("CMake Deprecation Warning"))) {
            inDeprecation = true;
        } else if (inDeprecation && !line.isEmpty() && !line.front().isSpace()) {
            inDeprecation = false; // the next message: the paragraph's text is indented
        }
        if (!inDeprecation) {
            kept.append(line);
        }
    }
    return kept.join(u'\n');
}

// `cmake --install` of the release tree below stage (as DESTDIR); empty when it worked.
inline QString installInto(const QString& stage)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DESTDIR"), stage);
    const Run install =
        run(QStringLiteral("cmake"), {QStringLiteral("--install"), releaseTree()}, 60000, env);
    if (install.exitCode != 0) {
        return describe(QStringLiteral("cmake --install"), install);
    }
    const QString warnings = withoutDeprecationWarnings(install.errors);
    if (warnings.contains(QLatin1String("Warning"), Qt::CaseInsensitive)) {
        return QStringLiteral("cmake --install warned:\n") + warnings;
    }
    return {};
}

// Every file below a folder, as paths relative to it, sorted.
inline QStringList filesBelow(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files.append(QDir(folder).relativeFilePath(it.next()));
    }
    files.sort();
    return files;
}

// The program and arguments that run command with stage's /usr over the machine's, in a mount
// namespace of its own (a user namespace too when not run as root).
inline QStringList inInstalledSystem(const QString& stage, const QStringList& command)
{
    QStringList args;
    if (geteuid() != 0) {
        args << QStringLiteral("--map-root-user");
    }
    args << QStringLiteral("--mount") << QStringLiteral("--propagation")
         << QStringLiteral("private") << QStringLiteral("--") << QStringLiteral("/bin/sh")
         << QStringLiteral("-c")
         << QStringLiteral("mount -t overlay tavlin-install -o lowerdir=\"$0/usr:/usr\" /usr && "
                           "exec \"$@\"")
         << stage << command;
    return args;
}

// Whether this process has CAP_SYS_ADMIN, which root needs to make a mount namespace (a
// container's root usually lacks it).
inline bool hasSysAdminCapability()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return false;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("CapEff:")) {
            bool ok = false;
            const qulonglong caps = line.mid(7).trimmed().toULongLong(&ok, 16);
            constexpr int CapSysAdmin = 21;
            return ok && (caps >> CapSysAdmin & 1) != 0;
        }
    }
    return false;
}

// Why this machine cannot be expected to make a mount namespace, or empty when it can (root with
// CAP_SYS_ADMIN). A user without root needs user namespaces, which many systems switch off.
inline QString whyNoNamespaceCanBeExpected()
{
    if (geteuid() != 0) {
        return QStringLiteral("not root: needs a user namespace, which may be switched off here");
    }
    if (!hasSysAdminCapability()) {
        return QStringLiteral("root without CAP_SYS_ADMIN (as in a default container) cannot make "
                              "a mount namespace");
    }
    return {};
}

// Empty when a mount namespace with stage's /usr can be made here, else why not.
inline QString checkInstalledSystem(const QString& stage)
{
    const Run probe = run(QStringLiteral("unshare"),
                          inInstalledSystem(stage, {QStringLiteral("test"), QStringLiteral("-x"),
                                                    QLatin1String(InstalledProgram)}));
    return probe.exitCode == 0 ? QString()
                               : describe(QStringLiteral("a mount namespace with the "
                                                         "installed files"),
                                          probe);
}

} // namespace InstallTree
