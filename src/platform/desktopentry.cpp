/*
 * Builds the texts that register the program with a Freedesktop desktop, without touching the
 * disk. Both entry builders pass the program path through execProgram(), which escapes a path but
 * refuses none, so canStart() has to be asked first. The icon name and the file type come from the
 * header's constants, which keeps the entries and the MIME package in agreement.
 */
#include "platform/desktopentry.h"

namespace DesktopEntry {

bool canStart(const QString& programPath)
{
    if (programPath.isEmpty()) {
        return false;
    }
    for (const QChar c : programPath) {
        // A space (0x20) passes, since execProgram() can quote it; a tab, a line break or DEL does
        // not.
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
            return false;
        }
    }
    return true;
}

QString execProgram(const QString& programPath)
{
    // A path without any of the characters the Exec syntax reserves is written as it is: simple
    // launchers (xdg-open without a desktop) take the first word literally.
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    bool needsQuotes = false;
    for (const QChar c : programPath) {
        // "%" is not in the list: /opt/50% stays unquoted and only becomes /opt/50%% at the end.
        needsQuotes = needsQuotes || reserved.contains(c);
    }
    QString word;
    if (!needsQuotes) {
        word = programPath;
    } else {
        // Inside double quotes, `"`, "`", "$" and "\" take a backslash. The value's own escapes
        // are undone before the quoting is read, so every backslash is doubled once more.
        word = QStringLiteral("\"");
        for (const QChar c : programPath) {
            if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') {
                word += u'\\';
            }
            word += c;
        }
        word += u'"';
        // Runs after the quoting so that it also doubles the backslashes added there: /a$b becomes
        // "/a\$b" and then "/a\\$b", and one backslash in the path ends up as four.
        word.replace(u'\\', QStringLiteral("\\\\"));
    }
    // "%" would start a field code.
    word.replace(u'%', QStringLiteral("%%"));
    return word;
}

QString autostartEntry(const QString& programPath)
{
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Tavlin\n"
                          "Comment=Heften Sie einfach eine Tavlin-Notiz auf Ihren Bildschirm.\n"
                          "Icon=%1\n"
                          "Exec=%2\n"
                          "Terminal=false\n"
                          "StartupNotify=false\n")
        .arg(QLatin1String(IconName), execProgram(programPath));
}

QString applicationEntry(const QString& programPath)
{
    const QString program = execProgram(programPath);
    // One arg() call fills the markers in a single pass, so a percent sign and digit inside the
    // path are not taken for a marker. %f is no marker and stays for the launcher to replace with
    // the file.
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Tavlin\n"
                          "Comment=Heften Sie einfach eine Tavlin-Notiz auf Ihren Bildschirm.\n"
                          "Icon=%1\n"
                          "Exec=%2 %f\n"
                          "Terminal=false\n"
                          "StartupNotify=false\n"
                          "Categories=Utility;\n"
                          "MimeType=%3;\n"
                          "Actions=print;\n"
                          "\n"
                          "[Desktop Action print]\n"
                          "Name=Notizen drucken...\n"
                          "Exec=%2 [print] %f\n")
        .arg(QLatin1String(IconName), program, QLatin1String(ExportMimeType));
}

QString mimePackage()
{
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
               "  <mime-type type=\"%1\">\n"
               "    <comment>Exportierte Tavlin-Notizen</comment>\n"
               "    <comment xml:lang=\"de\">Exportierte Tavlin-Notizen</comment>\n"
               "    <icon name=\"%2\"/>\n"
               "    <glob pattern=\"*.tvl\"/>\n"
               "  </mime-type>\n"
               "</mime-info>\n")
        .arg(QLatin1String(ExportMimeType), QLatin1String(IconName));
}

QString iconResource(int size)
{
    // The size becomes part of the name as it is: 48 gives :/images/tavlin-48.png.
    return QStringLiteral(":/images/tavlin-%1.png").arg(size);
}

} // namespace DesktopEntry
