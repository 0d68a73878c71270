/*
 * Kills a process while it keeps rewriting a store. The parent starts its own binary with the
 * option and a store path; the child recognises these arguments, saves one full set, reports ready
 * over stdout and alternates the sets until SIGKILL ends it.
 */
#include "support/saveloop.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>
#include <csignal>
#include <cstdio>

namespace SaveLoop {

namespace {

const QString Option = QStringLiteral("--save-loop");

} // namespace

QList<NoteData> noteSet(char set)
{
    QList<NoteData> notes;
    const int n = set == 'A' ? SetASize : SetBSize;
    for (int i = 0; i < n; ++i) {
        NoteData d;
        d.text = QStringLiteral("%1-%2 ").arg(QLatin1Char(set)).arg(i) + QString(300, u'ä');
        d.color = NoteColor::Palette[i % 4];
        d.left = i;
        notes.append(d);
    }
    return notes;
}

void runIfChild(const std::function<SaveSet(const QString& storePath)>& open)
{
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 3 || args.at(1) != Option) {
        return;
    }
    const SaveSet save = open(args.at(2));
    // Saved before reporting ready, so the kill can't come before the first full set.
    save('A');
    std::puts("ready");
    // Stdout is a pipe here and thus buffered; without the flush the parent would wait in vain.
    std::fflush(stdout);
    for (unsigned round = 0;; ++round) {
        // Round 0 saves 'B', since 'A' is already stored, so each save replaces the other set.
        save(round % 2 ? 'A' : 'B');
    }
}

QString killInTheMiddleOfASave(const QString& storePath)
{
    QProcess child;
    child.setProgram(QCoreApplication::applicationFilePath());
    child.setArguments({Option, storePath});
    child.start();
    if (!child.waitForStarted()) {
        return QStringLiteral("the saving child did not start");
    }
    if (!child.waitForReadyRead(30000) || !child.readAll().contains("ready")) {
        return QStringLiteral("the saving child did not get ready");
    }
    // Let it run into the middle of some save, then kill it without warning.
    QTest::qWait(5 + QRandomGenerator::global()->bounded(60));
    ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
    // Once this succeeds the child is gone and no longer writes to the store.
    if (!child.waitForFinished(30000)) {
        return QStringLiteral("the killed child did not end");
    }
    return {};
}

} // namespace SaveLoop
