#pragma once

#include <QString>
#include <QStringList>
#include <array>

// The texts of the files through which the desktop starts the program: the autostart entry, the
// program's desktop entry with the export file type, and the file type's description
// (a shared-mime-info package). Freedesktop formats, written in UTF-8. The entries speak English
// by default and German where the desktop's language is German.
namespace DesktopEntry {

// The type of the export files (.tvl).
inline constexpr char ExportMimeType[] = "application/x-tavlin-export";
// The name of the program's icon in the icon theme, and of its desktop entries.
inline constexpr char IconName[] = "tavlin";
// The class the program's windows carry (WM_CLASS): Qt names it after the application name.
inline constexpr char WindowClass[] = "Tavlin";
// The sizes in which the program icon is drawn (resources/images/tavlin-<size>.png), smallest
// first.
inline constexpr std::array<int, 8> IconSizes = {16, 22, 24, 32, 48, 64, 128, 256};
// The program icon of one of those sizes, among the program's resources.
QString iconResource(int size);
// The program icon as a scalable image (resources/images/tavlin.svg), among the resources.
QString scalableIconResource();

// The program path as the first word of an Exec line: quoted, with the characters the quoting and
// the value's own escapes give meaning to escaped, so any path starts the program it names.
QString execProgram(const QString& programPath);
// False for a path that an Exec line cannot carry (control characters such as a line break).
bool canStart(const QString& programPath);

// The value of a key in the [Desktop Entry] group of an entry's text, with the value's escapes
// (\s, \n, \t, \r, \\) undone; empty when the key is not there.
QString value(const QString& entryText, const QString& key);
// The program an Exec value (escapes already undone, as value() gives it) starts: its first word
// with the quoting and "%%" undone, the reverse of execProgram(). Empty for a malformed value.
QString programOfExec(const QString& exec);

// Starts the program at log-on, without arguments; inert (TryExec) once the program is gone.
QString autostartEntry(const QString& programPath);
// The program in the desktop's menus and as the opener of export files: the files alone on the
// command line import them; the action "Print notes..." passes "[print]" before the files.
// Inert (TryExec) once the program is gone.
QString applicationEntry(const QString& programPath);
// The export file type: "*.tvl", "Exported Tavlin notes" (German "Exportierte Tavlin-Notizen").
QString mimePackage();

// Every text this program writes or earlier versions wrote as the application entry for
// programPath, and as the file type's description: the present one first. A file with one of
// them is the program's own copy; any other text was written or changed by someone else.
QStringList applicationEntries(const QString& programPath);
QStringList mimePackages();

} // namespace DesktopEntry
