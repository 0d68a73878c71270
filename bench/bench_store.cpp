// Measures how long saving and loading all notes takes, for 10, 100 and 1000 notes: "save"
// rewrites the whole branch (the first save of a run), "moved" is the save after one note was
// dragged (only that note's values are written; the sync of the log is left to the next quiet
// moment, as the note collection does for places), "edited" the save after one note's text
// changed (on the disk when the save returns, as every other save), "load" reads all notes back
// as values. The rows "c-..." make the same saves the way the program does, through the note
// collection (which also tells the store what changed): "c-moved" one dragged note, "c-edited"
// one note's text, "c-append" one received note appended, stored durably before its "OK".
// Prints the median and the spread of many runs. Run it from a build without
// sanitizers, in a folder on a real disk (TMPDIR): on a file system in memory a sync costs
// nothing. It needs no window: the store works on note values.
#include "notes/notecollection.h"
#include "notes/notedata.h"
#include "notes/notestore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QList>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

struct Figures {
    double median;
    double p10;
    double p90;
};

Figures summarise(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    auto at = [&](double q) { return ms[static_cast<size_t>(q * (ms.size() - 1))]; };
    return {at(0.5), at(0.1), at(0.9)};
}

QList<NoteData> notes(int count)
{
    QList<NoteData> out;
    out.reserve(count);
    for (int i = 0; i < count; ++i) {
        NoteData d;
        d.text =
            QStringLiteral("Notiz Nummer %1\r\nEinkaufen: Milch, Brot, Käse\r\nAnrufen").arg(i);
        d.creationTime = QStringLiteral("18.12.26, 14:%1").arg(i % 60);
        d.color = NoteColor::Palette[i % 4];
        d.left = 150 * (i % 40);
        d.top = 90 * (i % 30);
        out.append(d);
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("store.sqlite"));

    std::printf("%-8s %-6s %12s %12s %12s %6s\n", "notes", "op", "median ms", "p10 ms", "p90 ms",
                "runs");
    for (const int count : {10, 100, 1000}) {
        const int runs = count >= 1000 ? 60 : 300;
        QList<NoteData> values = notes(count);
        NoteStore store(path);
        if (!store.save(values)) { // warm up: statements prepared, file created
            std::fprintf(stderr, "the store refused the notes\n");
            return 1;
        }
        std::vector<double> save;
        std::vector<double> moved;
        std::vector<double> edited;
        std::vector<double> load;
        for (int r = 0; r < runs; ++r) {
            store.forgetSavedBranch();
            QElapsedTimer t;
            t.start();
            store.save(values);
            save.push_back(t.nsecsElapsed() / 1e6);
        }
        // The everyday case: one note was dragged, everything else is as stored.
        for (int r = 0; r < runs; ++r) {
            values[r % count].left += 15;
            QElapsedTimer t;
            t.start();
            store.save(values, nullptr, NoteStore::Commit::PlacesOnly);
            moved.push_back(t.nsecsElapsed() / 1e6);
        }
        for (int r = 0; r < runs; ++r) {
            values[r % count].text += QLatin1Char('!');
            QElapsedTimer t;
            t.start();
            store.save(values);
            edited.push_back(t.nsecsElapsed() / 1e6);
        }
        for (int r = 0; r < runs; ++r) {
            QElapsedTimer t;
            t.start();
            const QList<NoteEntry> loaded = store.load();
            load.push_back(t.nsecsElapsed() / 1e6);
            if (loaded.size() != count) {
                std::fprintf(stderr, "loaded %d notes instead of %d\n", int(loaded.size()), count);
                return 1;
            }
        }
        const Figures s = summarise(save);
        const Figures m = summarise(moved);
        const Figures e = summarise(edited);
        const Figures l = summarise(load);
        std::printf("%-8d %-6s %12.3f %12.3f %12.3f %6d\n", count, "save", s.median, s.p10, s.p90,
                    runs);
        std::printf("%-8d %-6s %12.3f %12.3f %12.3f %6d\n", count, "moved", m.median, m.p10, m.p90,
                    runs);
        std::printf("%-8d %-6s %12.3f %12.3f %12.3f %6d\n", count, "edited", e.median, e.p10, e.p90,
                    runs);
        std::printf("%-8d %-6s %12.3f %12.3f %12.3f %6d\n", count, "load", l.median, l.p10, l.p90,
                    runs);
        std::fflush(stdout);

        // The same through the note collection, on a store file of its own.
        const QString collectionPath =
            dir.filePath(QStringLiteral("collection%1.sqlite").arg(count));
        NoteStore collectionStore(collectionPath);
        NoteCollection collection(collectionStore);
        const QStringList keys = collection.add(notes(count));
        if (collection.count() != count || !collection.save()) {
            std::fprintf(stderr, "the collection was not stored\n");
            return 1;
        }
        std::vector<double> cMoved;
        std::vector<double> cEdited;
        std::vector<double> cAppended;
        for (int r = 0; r < runs; ++r) {
            const QString& key = keys.at(r % count);
            NoteData d = *collection.note(key);
            QElapsedTimer t;
            t.start();
            collection.setGeometry(key, d.geometry().translated(15, 0));
            collection.save();
            cMoved.push_back(t.nsecsElapsed() / 1e6);
        }
        for (int r = 0; r < runs; ++r) {
            const QString& key = keys.at(r % count);
            NoteData d = *collection.note(key);
            d.text += QLatin1Char('!');
            QElapsedTimer t;
            t.start();
            collection.change(key, d);
            cEdited.push_back(t.nsecsElapsed() / 1e6);
        }
        const QList<NoteData> more = notes(runs);
        for (int r = 0; r < runs; ++r) {
            QElapsedTimer t;
            t.start();
            if (!collection.addReceived(more.at(r))) {
                std::fprintf(stderr, "the store refused a received note\n");
                return 1;
            }
            cAppended.push_back(t.nsecsElapsed() / 1e6);
        }
        const Figures cm = summarise(cMoved);
        const Figures ce = summarise(cEdited);
        const Figures ca = summarise(cAppended);
        std::printf("%-8d %-8s %10.3f %12.3f %12.3f %6d\n", count, "c-moved", cm.median, cm.p10,
                    cm.p90, runs);
        std::printf("%-8d %-8s %10.3f %12.3f %12.3f %6d\n", count, "c-edited", ce.median, ce.p10,
                    ce.p90, runs);
        std::printf("%-8d %-8s %10.3f %12.3f %12.3f %6d\n", count, "c-append", ca.median, ca.p10,
                    ca.p90, runs);
        std::fflush(stdout);
    }
    return 0;
}
