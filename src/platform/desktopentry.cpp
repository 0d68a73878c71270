/*
 * Builds the text of the autostart entry, the application entry and the MIME package, and reads
 * keys and program paths back out of entry texts. Two layers of escaping meet in an Exec line, the
 * quoting of the command word and the escapes of the value around it. execProgram() applies both,
 * innermost first; on the way back value() undoes the outer layer and programOfExec() the inner
 * one, so they have to run in that order. Nothing is kept between calls and no file is touched.
 * The entry builders do not check the path, so canStart() has to be asked beforehand.
 */
#include "platform/desktopentry.h"

namespace DesktopEntry {

namespace {

// A string value as the format writes it: backslashes doubled (the path needs no other escape,
// it starts with "/" and holds no control characters).
QString escapedValue(const QString& text)
{
    QString out = text;
    out.replace(u'\\', QStringLiteral("\\\\"));
    return out;
}

// Works in a single pass, so the character produced by one escape is never read as the start of
// the next: an escaped backslash followed by "n" gives a backslash and "n", not a line break.
QString unescapedValue(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A lone backslash at the very end has nothing to escape and is kept as it stands.
        if (text[i] != u'\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const QChar next = text[++i];
        if (next == u's') {
            out += u' ';
        } else if (next == u'n') {
            out += u'\n';
        } else if (next == u't') {
            out += u'\t';
        } else if (next == u'r') {
            out += u'\r';
        } else {
            // Covers the doubled backslash, which becomes one, and also unknown escapes, which
            // lose the backslash and keep their character.
            out += next;
        }
    }
    return out;
}

// The English and German names and descriptions every entry of the program carries.
constexpr char NameLines[] = "Name=Tavlin\n"
                             "Name[de]=Tavlin\n";
constexpr char CommentLines[] =
    "Comment=Simply pin a Tavlin note to your screen.\n"
    "Comment[de]=Heften Sie einfach eine Tavlin-Notiz auf Ihren Bildschirm.\n";

// What versions before the translated entries wrote, with the German texts as the defaults.
QString germanOnlyApplicationEntry(const QString& programPath)
{
    // The finished text is one of those a whole file is compared with, so its wording and line
    // order must stay exact. A change to execProgram() changes this text too.
    const QString program = execProgram(programPath);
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

// The file type of export files as the MIME database reads it, with this default comment and
// the German one.
QString mimePackageWithComment(const QString& comment)
{
    // The comment goes into the XML unescaped, so callers must pass text without "&" or "<".
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
               "  <mime-type type=\"%1\">\n"
               "    <comment>%3</comment>\n"
               "    <comment xml:lang=\"de\">Exportierte Tavlin-Notizen</comment>\n"
               "    <icon name=\"%2\"/>\n"
               "    <glob pattern=\"*.tvl\"/>\n"
               "  </mime-type>\n"
               "</mime-info>\n")
        .arg(QLatin1String(ExportMimeType), QLatin1String(IconName), comment);
}

QString germanOnlyMimePackage()
{
    return mimePackageWithComment(QStringLiteral("Exportierte Tavlin-Notizen"));
}

} // namespace

// A line break in the path would end the Exec line early and turn the rest into a line of its own,
// and no later step here escapes control characters. An empty path names no program.
bool canStart(const QString& programPath)
{
    if (programPath.isEmpty()) {
        return false;
    }
    for (const QChar c : programPath) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
            return false;
        }
    }
    return true;
}

// Spaces alone only bring the quotes: /opt/my app becomes "/opt/my app". A path such as /opt/100%
// needs no quotes, yet still comes out as /opt/100%%.
QString execProgram(const QString& programPath)
{
    // A path without any of the characters the Exec syntax reserves is written as it is: simple
    // launchers (xdg-open without a desktop) take the first word literally.
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    bool needsQuotes = false;
    for (const QChar c : programPath) {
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
        // For a directory named a$b the quoting gives a\$b and this step a\\$b; a backslash in the
        // path ends up as four.
        word = escapedValue(word);
    }
    // "%" would start a field code.
    word.replace(u'%', QStringLiteral("%%"));
    return word;
}

// The first match wins. Keys of other groups are passed over, so the Exec of the print action is
// never taken for that of the entry, and "Name" does not match "Name[de]".
QString value(const QString& entryText, const QString& key)
{
    bool inEntry = false;
    for (QString line : entryText.split(u'\n')) {
        if (line.endsWith(u'\r')) {
            line.chop(1);
        }
        if (line.startsWith(u'[')) {
            inEntry = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (inEntry && equals > 0 && line.left(equals).trimmed() == key) {
            // Trimming comes before unescaping, so a space written as \s at either end of the
            // value survives.
            return unescapedValue(line.mid(equals + 1).trimmed());
        }
    }
    return {};
}

QString programOfExec(const QString& exec)
{
    QString word;
    if (exec.startsWith(u'"')) {
        qsizetype i = 1;
        bool closed = false;
        for (; i < exec.size(); ++i) {
            const QChar c = exec[i];
            if (c == u'"') {
                closed = true;
                ++i;
                break;
            }
            static const QString escapable = QStringLiteral("\"`$\\");
            // Within the quotes a backslash escapes only these four characters; before any other
            // it is an ordinary character and stays.
            if (c == u'\\' && i + 1 < exec.size() && escapable.contains(exec[i + 1])) {
                word += exec[++i];
            } else {
                word += c;
            }
        }
        // Here i is just past the closing quote. The word must end there, so "a"b is malformed, as
        // is a quote that is never closed.
        if (!closed || (i < exec.size() && exec[i] != u' ' && exec[i] != u'\t')) {
            return {};
        }
    } else {
        word = exec.section(u' ', 0, 0).section(u'\t', 0, 0);
    }
    // Comes last because execProgram() doubles "%" last. A single "%" is left alone.
    word.replace(QStringLiteral("%%"), QStringLiteral("%"));
    return word;
}

QString autostartEntry(const QString& programPath)
{
    // TryExec holds a plain path, so it gets the value's escapes but no quotes and no doubled "%".
    // All arguments go into one arg() call, which replaces them in one pass: a "%1" within the
    // path is not taken for a place marker.
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "%1"
                          "%2"
                          "Icon=%3\n"
                          "TryExec=%4\n"
                          "Exec=%5\n"
                          "Terminal=false\n"
                          "StartupNotify=false\n")
        .arg(QLatin1String(NameLines), QLatin1String(CommentLines), QLatin1String(IconName),
             escapedValue(programPath), execProgram(programPath));
}

QString applicationEntry(const QString& programPath)
{
    // %F: the desktop may hand over several files at once; the program imports (or prints)
    // them all.
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "%1"
                          "GenericName=Sticky Notes\n"
                          "GenericName[de]=Notizzettel\n"
                          "%2"
                          "Keywords=notes;sticky notes;memo;reminder;\n"
                          "Keywords[de]=Notizen;Notizzettel;Haftnotizen;Erinnerung;\n"
                          "Icon=%3\n"
                          "TryExec=%4\n"
                          "Exec=%5 %F\n"
                          "Terminal=false\n"
                          "StartupNotify=false\n"
                          "StartupWMClass=%6\n"
                          "Categories=Utility;\n"
                          "MimeType=%7;\n"
                          "Actions=print;\n"
                          "\n"
                          "[Desktop Action print]\n"
                          "Name=Print notes...\n"
                          "Name[de]=Notizen drucken...\n"
                          "Exec=%5 [print] %F\n")
        .arg(QLatin1String(NameLines), QLatin1String(CommentLines), QLatin1String(IconName),
             escapedValue(programPath), execProgram(programPath), QLatin1String(WindowClass),
             QLatin1String(ExportMimeType));
}

QString mimePackage()
{
    return mimePackageWithComment(QStringLiteral("Exported Tavlin notes"));
}

QStringList applicationEntries(const QString& programPath)
{
    // When the text of applicationEntry() changes, the replaced text has to join this list, or
    // files that hold it no longer count as the program's own.
    return {applicationEntry(programPath), germanOnlyApplicationEntry(programPath)};
}

QStringList mimePackages()
{
    return {mimePackage(), germanOnlyMimePackage()};
}

QString iconResource(int size)
{
    // The size is not checked; only those in IconSizes are meant to have an image.
    return QStringLiteral(":/images/tavlin-%1.png").arg(size);
}

QString scalableIconResource()
{
    return QStringLiteral(":/images/tavlin.svg");
}

} // namespace DesktopEntry
