// Measures what finding the place of one new note costs with 10, 100, 1000 and 10,000 notes
// shown, in two layouts: "flood" (the shown notes are a flood of received notes the program
// placed itself: the screen filled, then the cascade again and again) and "scattered" (notes of
// many sizes where the user left them, most of the screen covered: the edge search's worst case)
// and "fitted" (scattered notes, the new ones fitted to their texts: one width, ten heights in
// turn; the edge search is not run again for it).
// "kept" is a free area kept from one new note to the next (1000 notes placed one after another,
// the figure per note); "arrival" builds the free area from the shown notes for each new note;
// "edges" is the search over every pair of the windows' edges that the free area replaced, as
// the reference. Goal: the kept free area finds a place in O(log N) or amortised O(1), i.e. its
// cost per note at N shown is at most log N / log 10 times its cost at 10 shown. Run it from a
// build without sanitizers. It needs no window: placement is arithmetic on rectangles.
#include "../tests/support/edgesearchplacement.h"
#include "rescue/placement.h"

#include <QElapsedTimer>
#include <QList>
#include <QRect>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

const QRect Area(0, 30, 1920, 1020);
const QSize NoteSize(249, 161);
constexpr int Kept = 1000;

QList<QRect> flood(int count)
{
    NoteData incoming;
    incoming.width = NoteSize.width() * 15;
    incoming.height = NoteSize.height() * 15;
    QList<QRect> out;
    for (const NoteData& d :
         Placement::placedBeside(QList<NoteData>(count, incoming), {}, Area, 15, 15)) {
        out.append(Placement::toPixels(d, 15, 15));
    }
    return out;
}

QList<QRect> scattered(int count)
{
    QList<QRect> out;
    quint32 seed = 4711;
    const auto next = [&](int bound) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 8) % quint32(bound));
    };
    for (int i = 0; i < count; ++i) {
        const QSize size(120 + next(260), 80 + next(200));
        out.append(QRect(QPoint(Area.left() + next(Area.width() - size.width() / 2),
                                Area.top() + next(Area.height() - size.height() / 2)),
                         size));
    }
    return out;
}

QList<NoteData> asNotes(const QList<QRect>& rects)
{
    QList<NoteData> out;
    for (const QRect& r : rects) {
        NoteData d;
        d.left = r.left() * 15.0;
        d.top = r.top() * 15.0;
        d.width = r.width() * 15.0;
        d.height = r.height() * 15.0;
        out.append(d);
    }
    return out;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Runs the measurement (which returns microseconds per note) until the budget is spent, at
// least once and at most 25 times; the median.
template <typename F> double measured(F&& once, double budgetMs)
{
    std::vector<double> runs;
    QElapsedTimer total;
    total.start();
    do {
        runs.push_back(once());
    } while (runs.size() < 25 && total.nsecsElapsed() / 1e6 < budgetMs);
    return median(runs);
}

struct KeptFigures {
    double checkUs; // the shown notes compared with the free area's windows (each arrival)
    double buildUs; // the free area made from the shown notes, once
    double firstUs; // the first new note's place (the first search over the whole area)
    double nextUs;  // each of the next notes' places, on average
};

// The heights of received notes fitted to their texts, taken in turn in the "fitted" layout.
const QList<QSize> FittedSizes{QSize(249, 60),  QSize(249, 161), QSize(249, 95),  QSize(249, 300),
                               QSize(249, 75),  QSize(249, 220), QSize(249, 130), QSize(249, 45),
                               QSize(249, 190), QSize(249, 110)};

KeptFigures kept(const QList<QRect>& shown, bool fitted)
{
    QElapsedTimer t;
    t.start();
    Placement::FreeArea free(Area);
    for (const QRect& r : shown) {
        free.add(r);
    }
    KeptFigures figures{};
    figures.buildUs = t.nsecsElapsed() / 1e3;
    // What the program does on each arrival before it uses the kept area: the shown notes in
    // pixels, compared with the windows the area holds.
    const QList<NoteData> notes = asNotes(shown);
    t.restart();
    QList<QRect> pixels;
    for (const NoteData& d : notes) {
        pixels.append(Placement::toPixels(d, 15, 15));
    }
    const bool same = pixels == free.occupied();
    figures.checkUs = t.nsecsElapsed() / 1e3;
    if (!same) {
        std::printf("the shown notes do not round-trip through twips\n");
    }
    int placedCount = 0;
    const auto placeOne = [&] {
        const QSize size = fitted ? FittedSizes[placedCount++ % FittedSizes.size()] : NoteSize;
        const std::optional<QRect> found = free.freePlace(size);
        free.add(found ? *found : free.cascadePlace(size));
    };
    t.restart();
    placeOne();
    figures.firstUs = t.nsecsElapsed() / 1e3;
    t.restart();
    for (int i = 0; i < Kept; ++i) {
        placeOne();
    }
    figures.nextUs = t.nsecsElapsed() / 1e3 / Kept;
    return figures;
}

double arrivalPerNote(const QList<NoteData>& shown)
{
    NoteData incoming;
    incoming.width = NoteSize.width() * 15;
    incoming.height = NoteSize.height() * 15;
    QElapsedTimer t;
    t.start();
    const QList<NoteData> placed = Placement::placedBeside({incoming}, shown, Area, 15, 15);
    const double us = t.nsecsElapsed() / 1e3;
    return placed.isEmpty() ? -1 : us;
}

double edgesPerNote(const QList<QRect>& shown)
{
    QElapsedTimer t;
    t.start();
    const QList<QRect> placed = EdgeSearch::placedBeside({NoteSize}, shown, Area);
    const double us = t.nsecsElapsed() / 1e3;
    return placed.isEmpty() ? -1 : us;
}

} // namespace

int main(int argc, char** argv)
{
    // --quick leaves out the edge search at 10,000 scattered notes (minutes per note).
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    std::printf("Cost of a new note's place, microseconds (median of the runs)\n"
                "  next: each further note with the free area kept (%d placed in a row)\n"
                "  first: the first note after the free area was made; build: making it\n"
                "  check: on each arrival, the shown notes compared with the kept area's windows\n"
                "  arrival: one note placed beside the shown notes from nothing (the area made\n"
                "           and searched for it alone); edges: the former edge search, the same\n"
                "  goal: next at N shown <= log10(N) x next at 10 shown (O(log N))\n",
                Kept);
    std::printf("%-10s %6s %8s %8s %9s %9s %10s %12s %11s %s\n", "layout", "shown", "next", "check",
                "first", "build", "arrival", "edges", "edges/next", "next/next@10 goal");
    for (const char* layout : {"flood", "scattered", "fitted"}) {
        const bool fitted = std::strcmp(layout, "fitted") == 0;
        double nextAt10 = 0;
        for (const int n : {10, 100, 1000, 10000}) {
            const QList<QRect> shown = std::strcmp(layout, "flood") == 0 ? flood(n) : scattered(n);
            const QList<NoteData> shownNotes = asNotes(shown);
            std::vector<double> next, check, first, build;
            QElapsedTimer budget;
            budget.start();
            do {
                const KeptFigures f = kept(shown, fitted);
                next.push_back(f.nextUs);
                check.push_back(f.checkUs);
                first.push_back(f.firstUs);
                build.push_back(f.buildUs);
            } while (next.size() < 25 && budget.nsecsElapsed() / 1e6 < 500);
            const double nextUs = median(next);
            const double arrival = measured([&] { return arrivalPerNote(shownNotes); }, 300);
            const bool skipEdges =
                fitted || (quick && n == 10000 && std::strcmp(layout, "scattered") == 0);
            const double edges =
                skipEdges ? -1 : measured([&] { return edgesPerNote(shown); }, 300);
            if (n == 10) {
                nextAt10 = nextUs;
            }
            const double goal = std::log10(double(n));
            const double growth = nextUs / nextAt10;
            char edgesText[32];
            char ratioText[32];
            if (edges < 0) {
                std::snprintf(edgesText, sizeof edgesText, "%s", "not run");
                std::snprintf(ratioText, sizeof ratioText, "%s", "-");
            } else {
                std::snprintf(edgesText, sizeof edgesText, "%.1f", edges);
                std::snprintf(ratioText, sizeof ratioText, "%.0f", edges / nextUs);
            }
            std::printf("%-10s %6d %8.2f %8.1f %9.1f %9.1f %10.1f %12s %11s %5.2f <= %.0f %s\n",
                        layout, n, nextUs, median(check), median(first), median(build), arrival,
                        edgesText, ratioText, growth, goal, growth <= goal ? "holds" : "MISSED");
            std::fflush(stdout);
        }
    }
    return 0;
}
