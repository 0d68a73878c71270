#pragma once

#include <QCoreApplication>
#include <QString>

// The program's fixed facts and the texts the About box and the e-mail signature show. They are
// kept here, in one place, so a distributor changes them without touching any window.
namespace ProgramSettings {

// Program name and version as the user sees them.
inline QString programName()
{
    return QStringLiteral("Tavlin");
}
inline QString programCaption()
{
    return QStringLiteral("Tavlin 1.6");
}
// The program version comes from the build (TAVLIN_VERSION, major.minor.revision).

// The project's home page and the address users write to (reserved example domain: a
// distributor puts the real addresses here).
inline QString homepageAddress()
{
    return QStringLiteral("https://tavlin.example.org/");
}
inline QString contactAddress()
{
    return QStringLiteral("tavlin@example.org");
}

// The distribution notice and the rights notice of the About box.
inline QString distributionNotice()
{
    return QCoreApplication::translate(
        "ProgramSettings", "Tavlin darf frei benutzt und unverändert weitergegeben werden. Das "
                           "Programm wird ohne jede Gewährleistung zur Verfügung gestellt.");
}
inline QString rightsNotice()
{
    return QCoreApplication::translate("ProgramSettings",
                                       "Copyright © 2002-2025 Die Tavlin-Entwickler");
}

} // namespace ProgramSettings
