#include "rescue/placement.h"

#include "platform/rounding.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace Placement {

namespace {

qint64 area(const QRect& r)
{
    return r.isEmpty() ? 0 : qint64(r.width()) * r.height();
}

// Distance between two rectangles along one axis: 0 when their spans overlap.
qint64 gap(int start1, int end1, int start2, int end2)
{
    if (end1 < start2) {
        return qint64(start2) - end1;
    }
    if (end2 < start1) {
        return qint64(start1) - end2;
    }
    return 0;
}

qint64 distanceSquared(const QRect& a, const QRect& b)
{
    const qint64 dx = gap(a.left(), a.right(), b.left(), b.right());
    const qint64 dy = gap(a.top(), a.bottom(), b.top(), b.bottom());
    return dx * dx + dy * dy;
}

// The start of the span of the given length moved into [start, start + room): the whole span
// when it fits, else its start.
int fitInto(int pos, int length, int start, int room)
{
    if (length >= room) {
        return start;
    }
    return std::clamp(pos, start, start + room - length);
}

} // namespace

bool isReachable(const QRect& note, const QList<QRect>& screens, int grip)
{
    if (screens.isEmpty()) {
        return true;
    }
    const int needX = std::min(grip, std::max(note.width(), 1));
    const int needY = std::min(grip, std::max(note.height(), 1));
    return std::any_of(screens.begin(), screens.end(), [&](const QRect& screen) {
        const QRect visible = note.intersected(screen);
        return visible.width() >= needX && visible.height() >= needY;
    });
}

int nearestScreen(const QRect& note, const QList<QRect>& screens)
{
    int best = -1;
    qint64 bestOverlap = -1;
    qint64 bestDistance = std::numeric_limits<qint64>::max();
    for (int i = 0; i < screens.size(); ++i) {
        const qint64 overlap = area(note.intersected(screens[i]));
        const qint64 distance = distanceSquared(note, screens[i]);
        if (overlap > bestOverlap ||
            (overlap == 0 && bestOverlap == 0 && distance < bestDistance)) {
            best = i;
            bestOverlap = overlap;
            bestDistance = distance;
        }
    }
    return best;
}

QRect broughtOnScreen(const QRect& note, const QList<QRect>& screens)
{
    const int index = nearestScreen(note, screens);
    if (index < 0) {
        return note;
    }
    const QRect& screen = screens[index];
    QRect moved = note;
    moved.moveTo(fitInto(note.left(), note.width(), screen.left(), screen.width()),
                 fitInto(note.top(), note.height(), screen.top(), screen.height()));
    return moved;
}

struct FreeArea::Cell {
    // A window that covers the whole cell (the one reaching furthest right), else -1.
    int coverer = -1;
    // While no window covers the cell: the windows that cover part of it.
    std::vector<int> partial;
};

struct FreeArea::SizeState {
    QSize size;
    // Every place before this one (the rows by their top, then from left to right) is taken.
    // INT_MAX once every row has been searched.
    //
    // A row that begins later (a new window's bottom edge) above this point has no free place
    // either: a window of this size there, moved up to the row above it (taken for every left
    // end), runs into a window that the new row's window does not end above, so that one is in
    // its way where it is too. The search never looks back.
    int cursorY = 0;
    int cursorX = 0;

    // The cascade's places in their order, in two runs: first those that keep the whole window
    // in the area, then those that keep a grip's worth of it there; in each the first place
    // not yet known to be taken.
    struct Run {
        int rows = 1;
        int columns = 1;
        int places = 0;
        int next = 0;
        // The step right and down of the run's k-th place, if it is one.
        std::optional<QPoint> step(int k) const
        {
            const int row = k % rows;
            const int stepsRight = row + k / rows;
            return stepsRight < columns ? std::optional<QPoint>(QPoint(stepsRight, row))
                                        : std::nullopt;
        }
    };
    bool runsSet = false;
    Run whole;
    Run grip;
    // Once the cascade begins again: the fewest windows any whole-window place holds (-1 until
    // known), and the place (by its k) from which on the search for such a place goes on. Every
    // place before it holds more; counts only grow, so that stays true.
    int fewest = -1;
    int fewestFrom = 0;
};

FreeArea::FreeArea(const QRect& area) : m_area(area)
{
    if (m_area.isEmpty()) {
        return;
    }
    // Cells of 64 pixels, larger on a huge area so that the grid stays within 256 x 256 cells.
    m_cellSize = std::max(64, (std::max(m_area.width(), m_area.height()) + 255) / 256);
    m_columns = (m_area.width() + m_cellSize - 1) / m_cellSize;
    m_rows = (m_area.height() + m_cellSize - 1) / m_cellSize;
    m_cells.resize(size_t(m_columns) * size_t(m_rows));
    m_tops.insert(m_area.top());
}

FreeArea::~FreeArea() = default;
FreeArea::FreeArea(FreeArea&&) noexcept = default;
FreeArea& FreeArea::operator=(FreeArea&&) noexcept = default;

quint64 FreeArea::latticeKey(int column, int row)
{
    return (quint64(quint32(column)) << 32) | quint32(row);
}

int FreeArea::countAt(int column, int row) const
{
    return m_latticeCounts.value(latticeKey(column, row));
}

void FreeArea::add(const QRect& window)
{
    const int index = int(m_windows.size());
    m_windows.append(window);

    // The cascade's lattice (the area's top left, then CascadeStep each way): a window counts
    // for the point within half a step of its top left.
    const int dx = window.left() - m_area.left();
    const int dy = window.top() - m_area.top();
    const int column = int(std::lround(double(dx) / CascadeStep));
    const int row = int(std::lround(double(dy) / CascadeStep));
    if (std::abs(dx - column * CascadeStep) < CascadeStep / 2 &&
        std::abs(dy - row * CascadeStep) < CascadeStep / 2) {
        ++m_latticeCounts[latticeKey(column, row)];
    }

    // A new row where places may start.
    const int bottom = window.top() + window.height();
    if (!m_area.isEmpty() && bottom >= m_area.top() && bottom <= m_area.bottom()) {
        m_tops.insert(bottom);
    }

    const QRect inside = window.intersected(m_area);
    if (inside.isEmpty()) {
        return; // it hides nothing a place in the area could take
    }
    const int firstColumn = (inside.left() - m_area.left()) / m_cellSize;
    const int lastColumn = (inside.right() - m_area.left()) / m_cellSize;
    const int firstRow = (inside.top() - m_area.top()) / m_cellSize;
    const int lastRow = (inside.bottom() - m_area.top()) / m_cellSize;
    // A cell is wholly under the window unless the window starts after the cell's first pixel
    // or ends before its last (the area's edge where the cell is cut off by it).
    const auto whollyUnder = [&](int first, int last, int cell, int areaStart, int areaEnd) {
        const int cellStart = areaStart + cell * m_cellSize;
        const int cellEnd = std::min(cellStart + m_cellSize - 1, areaEnd);
        return first <= cellStart && last >= cellEnd;
    };
    for (int r = firstRow; r <= lastRow; ++r) {
        const bool rowUnder =
            whollyUnder(inside.top(), inside.bottom(), r, m_area.top(), m_area.bottom());
        for (int c = firstColumn; c <= lastColumn; ++c) {
            Cell& cell = m_cells[size_t(r) * size_t(m_columns) + size_t(c)];
            if (rowUnder &&
                whollyUnder(inside.left(), inside.right(), c, m_area.left(), m_area.right())) {
                if (cell.coverer < 0) {
                    std::vector<int>().swap(cell.partial);
                    cell.coverer = index;
                } else if (m_windows[cell.coverer].right() < window.right()) {
                    cell.coverer = index;
                }
            } else if (cell.coverer < 0) {
                cell.partial.push_back(index);
            }
        }
    }
}

// The right edge of a window that the candidate (within the area) would hide, the one reaching
// furthest right of those the cells give; INT_MIN when it hides none.
int FreeArea::blockerRight(const QRect& candidate) const
{
    int right = std::numeric_limits<int>::min();
    const int firstColumn = (candidate.left() - m_area.left()) / m_cellSize;
    const int lastColumn = (candidate.right() - m_area.left()) / m_cellSize;
    const int firstRow = (candidate.top() - m_area.top()) / m_cellSize;
    const int lastRow = (candidate.bottom() - m_area.top()) / m_cellSize;
    for (int r = firstRow; r <= lastRow; ++r) {
        for (int c = firstColumn; c <= lastColumn; ++c) {
            const Cell& cell = m_cells[size_t(r) * size_t(m_columns) + size_t(c)];
            if (cell.coverer >= 0) {
                right = std::max(right, m_windows[cell.coverer].right());
                continue;
            }
            for (const int i : cell.partial) {
                if (m_windows[i].intersects(candidate)) {
                    right = std::max(right, m_windows[i].right());
                }
            }
        }
    }
    return right;
}

// The leftmost free place in the row from fromX on. A window the place would hide covers every
// place up to its right edge (the same rows, further left than its end): the search goes on
// just right of it, which is a window's right edge again, so the places tried are those the
// windows' edges give.
std::optional<int> FreeArea::freeInRow(int y, int fromX, const QSize& size) const
{
    for (int x = fromX; x + size.width() - 1 <= m_area.right();) {
        const int right = blockerRight(QRect(QPoint(x, y), size));
        if (right == std::numeric_limits<int>::min()) {
            return x;
        }
        x = right + 1;
    }
    return std::nullopt;
}

FreeArea::SizeState& FreeArea::stateFor(const QSize& size)
{
    for (const std::unique_ptr<SizeState>& state : m_sizes) {
        if (state->size == size) {
            return *state;
        }
    }
    auto state = std::make_unique<SizeState>();
    state->size = size;
    state->cursorY = m_area.top();
    state->cursorX = m_area.left();
    // A place taken for a smaller window is taken for this one (which would cover that one):
    // the search starts where the furthest of the smaller sizes' searches stands.
    for (const std::unique_ptr<SizeState>& smaller : m_sizes) {
        if (smaller->size.width() <= size.width() && smaller->size.height() <= size.height() &&
            std::pair(smaller->cursorY, smaller->cursorX) >
                std::pair(state->cursorY, state->cursorX)) {
            state->cursorY = smaller->cursorY;
            state->cursorX = smaller->cursorX;
        }
    }
    m_sizes.push_back(std::move(state));
    return *m_sizes.back();
}

std::optional<QRect> FreeArea::freePlace(const QSize& size)
{
    if (m_area.isEmpty() || size.isEmpty() || size.width() > m_area.width() ||
        size.height() > m_area.height()) {
        return std::nullopt;
    }
    SizeState& state = stateFor(size);
    const int lastTop = m_area.bottom() - size.height() + 1;
    for (auto it = m_tops.lower_bound(state.cursorY); it != m_tops.end() && *it <= lastTop; ++it) {
        const int fromX = *it == state.cursorY ? state.cursorX : m_area.left();
        if (const std::optional<int> x = freeInRow(*it, fromX, size)) {
            state.cursorY = *it;
            state.cursorX = *x;
            return QRect(QPoint(*x, *it), size);
        }
    }
    state.cursorY = std::numeric_limits<int>::max();
    return std::nullopt;
}

// The cascade down and to the right; where the area ends at the bottom, the next run starts at
// the top one step further right. First only places where the whole window is in the area; when
// those are all taken, also places that leave a grip's worth of it there.
void FreeArea::setRuns(SizeState& state, const QSize& size) const
{
    for (const int keep : {0, GripSize}) {
        const int keepWidth = keep ? std::min(keep, size.width()) : size.width();
        const int keepHeight = keep ? std::min(keep, size.height()) : size.height();
        SizeState::Run& run = keep ? state.grip : state.whole;
        run.rows = std::max(1, (m_area.height() - keepHeight) / CascadeStep + 1);
        run.columns = std::max(1, (m_area.width() - keepWidth) / CascadeStep + 1);
        run.places = int(std::min<qint64>(qint64(run.rows) * run.columns, 100000));
    }
    state.runsSet = true;
}

// When every place is taken, the cascade begins again within the area: the first of the
// whole-window places that the fewest windows share, so that a flood of windows spreads over
// the area instead of piling up at one point.
QRect FreeArea::cascadePlace(const QSize& size)
{
    SizeState& state = stateFor(size);
    if (!state.runsSet) {
        setRuns(state, size);
    }
    const auto at = [&](const QPoint& step) {
        return QRect(
            QPoint(m_area.left() + step.x() * CascadeStep, m_area.top() + step.y() * CascadeStep),
            size);
    };
    for (SizeState::Run* run : {&state.whole, &state.grip}) {
        for (; run->next < run->places; ++run->next) {
            const std::optional<QPoint> step = run->step(run->next);
            if (step && countAt(step->x(), step->y()) == 0) {
                return at(*step);
            }
        }
    }
    const SizeState::Run& whole = state.whole;
    if (state.fewest >= 0) {
        for (int& k = state.fewestFrom; k < whole.places; ++k) {
            const std::optional<QPoint> step = whole.step(k);
            if (step && countAt(step->x(), step->y()) == state.fewest) {
                return at(*step);
            }
        }
    }
    // Every place holds more than the fewest known (or none is known yet): one pass finds the
    // fewest now and the first place that holds them. A pass comes at most once per round of
    // the cascade over all its places.
    std::optional<QPoint> first;
    for (int k = 0; k < whole.places; ++k) {
        const std::optional<QPoint> step = whole.step(k);
        if (!step) {
            continue;
        }
        const int count = countAt(step->x(), step->y());
        if (!first || count < state.fewest) {
            first = step;
            state.fewest = count;
            state.fewestFrom = k;
        }
    }
    return at(*first);
}

QRect cascadePlace(const QSize& size, const QList<QRect>& occupied, const QRect& area)
{
    FreeArea free(area);
    for (const QRect& r : occupied) {
        free.add(r);
    }
    if (const std::optional<QRect> place = free.freePlace(size)) {
        return *place;
    }
    return free.cascadePlace(size);
}

QRect toPixels(const NoteData& note, double twipsPerPixelX, double twipsPerPixelY)
{
    return QRect(
        roundHalfEven(note.left / twipsPerPixelX), roundHalfEven(note.top / twipsPerPixelY),
        roundHalfEven(note.width / twipsPerPixelX), roundHalfEven(note.height / twipsPerPixelY));
}

QList<NoteMove> notesMovedIntoFreeArea(const QList<NoteEntry>& notes, const QList<QRect>& screens,
                                       double twipsPerPixelX, double twipsPerPixelY)
{
    QList<NoteMove> moves;
    for (const NoteEntry& entry : notes) {
        const QRect pixels = toPixels(entry.data, twipsPerPixelX, twipsPerPixelY);
        const QRect moved = broughtOnScreen(pixels, screens);
        if (moved.topLeft() != pixels.topLeft()) {
            moves.append({entry.key, moved.left() * twipsPerPixelX, moved.top() * twipsPerPixelY});
        }
    }
    return moves;
}

QList<NoteMove> unreachableNotesMoved(const QList<NoteEntry>& notes, const QList<QRect>& screens,
                                      double twipsPerPixelX, double twipsPerPixelY)
{
    QList<NoteMove> moves;
    for (const NoteEntry& entry : notes) {
        const QRect pixels = toPixels(entry.data, twipsPerPixelX, twipsPerPixelY);
        if (isReachable(pixels, screens)) {
            continue;
        }
        const QRect moved = broughtOnScreen(pixels, screens);
        moves.append({entry.key, moved.left() * twipsPerPixelX, moved.top() * twipsPerPixelY});
    }
    return moves;
}

QList<NoteData> placedBeside(QList<NoteData> newNotes, const QList<NoteData>& shown,
                             const QRect& area, double twipsPerPixelX, double twipsPerPixelY)
{
    FreeArea free(area);
    for (const NoteData& note : shown) {
        free.add(toPixels(note, twipsPerPixelX, twipsPerPixelY));
    }
    return placedBeside(std::move(newNotes), free, twipsPerPixelX, twipsPerPixelY);
}

QList<NoteData> placedBeside(QList<NoteData> newNotes, FreeArea& free, double twipsPerPixelX,
                             double twipsPerPixelY)
{
    // A size that found no free place finds none later either (windows are only added), nor does
    // any size at least as large: a flood of notes does not search the full area again for each.
    QList<QSize> noRoom;
    for (NoteData& note : newNotes) {
        const QSize size = toPixels(note, twipsPerPixelX, twipsPerPixelY).size();
        std::optional<QRect> place;
        const bool hopeless = std::any_of(noRoom.begin(), noRoom.end(), [&](const QSize& s) {
            return size.width() >= s.width() && size.height() >= s.height();
        });
        if (!hopeless) {
            place = free.freePlace(size);
            if (!place) {
                noRoom.append(size);
            }
        }
        if (!place) {
            place = free.cascadePlace(size);
        }
        note.left = place->left() * twipsPerPixelX;
        note.top = place->top() * twipsPerPixelY;
        free.add(*place);
    }
    return newNotes;
}

} // namespace Placement
