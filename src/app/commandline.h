#pragma once

#include <QString>
#include <QStringList>

// Splits a raw Windows-style command line into its items: each item begins at a "/", a space
// right before a "/" is dropped, every other character (quotes too) belongs to the current item.
// Text before the first "/" belongs to no item and is ignored.
QStringList parseCommandLine(const QString& rawCommandLine);

// The four ways the program runs, and handing over to a running instance, whose menu a second
// plain start opens.
enum class RunMode { Normal, OpenMenu, HandOver, ImportOnce, PrintOnce };

struct RunDecision {
    RunMode mode = RunMode::Normal;
    // For HandOver and ImportOnce: every item; for PrintOnce: the files after the print marker.
    QStringList files;

    bool operator==(const RunDecision&) const = default;
};

// Decides from the command-line items (on Linux: the process arguments after the program) and
// whether another instance runs. The print marker is item 0 exactly: "[print]" or "--print".
// The print run never looks at a running instance.
RunDecision decideRun(const QStringList& items, bool instanceRunning);
