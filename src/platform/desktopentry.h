#pragma once

#include <QString>
#include <array>

// The texts of the files through which the desktop starts the program: the autostart entry, the
// program's desktop entry with the export file type, and the file type's description
// (a shared-mime-info package). Freedesktop formats, written in UTF-8.
namespace DesktopEntry {

// The type of the export files (.tvl).
inline constexpr char ExportMimeType[] = "application/x-tavlin-export";
// The name of the program's icon in the icon theme, and of its desktop entries.
inline constexpr char IconName[] = "tavlin";
// The sizes in which the program icon is drawn (resources/images/tavlin-<size>.png), smallest
// first.
inline constexpr std::array<int, 8> IconSizes = {16, 22, 24, 32, 48, 64, 128, 256};
// The program icon of one of those sizes, among the program's resources.
QString iconResource(int size);

// The program path as the first word of an Exec line: quoted, with the characters the quoting and
// the value's own escapes give meaning to escaped, so any path starts the program it names.
QString execProgram(const QString& programPath);
// False for a path that an Exec line cannot carry (control characters such as a line break).
bool canStart(const QString& programPath);

// Starts the program at log-on, without arguments.
QString autostartEntry(const QString& programPath);
// The program in the desktop's menus and as the opener of export files: the file alone on the
// command line imports it; the action "Notizen drucken..." passes "[print]" before the file.
QString applicationEntry(const QString& programPath);
// The export file type: "*.tvl", "Exportierte Tavlin-Notizen".
QString mimePackage();

} // namespace DesktopEntry
