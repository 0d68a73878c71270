#include "support/coretestenv.h"

#include <QDir>
#include <QStandardPaths>

namespace TestEnv {

QString isolateUserFolders()
{
    // One folder for the whole test process, removed when it ends.
    static QTemporaryDir root(QDir::tempPath() + QStringLiteral("/tavlin-test-XXXXXX"));
    const QString base = root.path();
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

} // namespace TestEnv

Platform::MsgResult FakeMessageBox::show(const QString& title, const QString& text,
                                         Platform::MsgIcon icon, Platform::MsgButtons buttons)
{
    shown.append({title, text, icon, buttons});
    if (!m_answers.isEmpty()) {
        return m_answers.takeFirst();
    }
    return buttons == Platform::MsgButtons::YesNo ? Platform::MsgResult::No
                                                  : Platform::MsgResult::Ok;
}
