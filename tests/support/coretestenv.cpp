#include "support/coretestenv.h"

#include <QDir>
#include <QStandardPaths>

#include <optional>

namespace TestEnv {

namespace {
constexpr char RootVariable[] = "TAVLIN_TEST_ROOT";

QString applyUserFolders(const QString& base)
{
    for (const char* name : {"data", "config", "runtime", "cache"}) {
        QDir().mkpath(base + u'/' + QLatin1String(name));
    }
    QFile::setPermissions(base + QStringLiteral("/runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_DATA_HOME", (base + QStringLiteral("/data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (base + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_RUNTIME_DIR", (base + QStringLiteral("/runtime")).toUtf8());
    qputenv("XDG_CACHE_HOME", (base + QStringLiteral("/cache")).toUtf8());
    QStandardPaths::setTestModeEnabled(false);
    return base;
}

} // namespace

QString isolateUserFolders()
{
    // One folder for the whole test process, removed when it ends. A child the suite starts
    // from its own binary (one that is killed on purpose, say) shares its parent's folder:
    // a folder of its own would outlive it, since a killed process removes nothing.
    static const QByteArray inherited = qgetenv(RootVariable);
    static std::optional<QTemporaryDir> root;
    if (!inherited.isEmpty()) {
        return applyUserFolders(QString::fromLocal8Bit(inherited));
    }
    if (!root) {
        root.emplace(QDir::tempPath() + QStringLiteral("/tavlin-test-XXXXXX"));
        qputenv(RootVariable, root->path().toLocal8Bit());
    }
    return applyUserFolders(root->path());
}

} // namespace TestEnv
