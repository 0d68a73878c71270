/*
 * Cuts a raw command line into items, then maps the items and the running-instance flag to a run
 * mode and its files.
 */
#include "app/commandline.h"

QStringList parseCommandLine(const QString& rawCommandLine)
{
    // The list starts with one empty item, so a line without any "/" returns one empty item, not
    // an empty list.
    QStringList items{QString()};
    qsizetype current = -1;
    for (qsizetype i = 0; i < rawCommandLine.size(); ++i) {
        const QChar c = rawCommandLine.at(i);
        if (c == u'/') {
            ++current;
            while (items.size() < current + 1) {
                items.append(QString());
            }
            continue;
        }
        if (current < 0) {
            continue; // before the first "/": no item to go to
        }
        // For "/a b /c" the space before "b" stays and the one before "/c" goes, giving "a b" and
        // "c".
        if (c == u' ' && i + 1 < rawCommandLine.size() && rawCommandLine.at(i + 1) == u'/') {
            continue;
        }
        items[current].append(c);
    }
    return items;
}

RunDecision decideRun(const QStringList& items, bool instanceRunning)
{
    if (items.isEmpty()) {
        return {instanceRunning ? RunMode::OpenMenu : RunMode::Normal, {}};
    }
    const QString& first = items.first();
    if (first == QLatin1String("[print]") || first == QLatin1String("--print")) {
        return {RunMode::PrintOnce, items.mid(1)};
    }
    return {instanceRunning ? RunMode::HandOver : RunMode::ImportOnce, items};
}
