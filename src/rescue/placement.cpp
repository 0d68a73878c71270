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

namespace {

// How many windows start at each point of the cascade's lattice (the area's top left, then
// CascadeStep each way): a window counts for the point within half a step of its top left.
class LatticeCounts {
public:
    explicit LatticeCounts(const QRect& area) : m_origin(area.topLeft()) {}

    void add(const QRect& window)
    {
        const int dx = window.left() - m_origin.x();
        const int dy = window.top() - m_origin.y();
        const int column = int(std::lround(double(dx) / CascadeStep));
        const int row = int(std::lround(double(dy) / CascadeStep));
        if (std::abs(dx - column * CascadeStep) < CascadeStep / 2 &&
            std::abs(dy - row * CascadeStep) < CascadeStep / 2) {
            ++m_counts[key(column, row)];
        }
    }
    int at(int column, int row) const { return m_counts.value(key(column, row)); }

private:
    static quint64 key(int column, int row)
    {
        return (quint64(quint32(column)) << 32) | quint32(row);
    }

    QPoint m_origin;
    QHash<quint64, int> m_counts;
};

// The highest, then leftmost place in the area where a window of this size hides none of the
// occupied ones: the windows' right and bottom edges (and the area's own) are where a window
// that touches no other one can start.
std::optional<QRect> freePlace(const QSize& size, const QList<QRect>& occupied, const QRect& area)
{
    QList<int> xs{area.left()};
    QList<int> ys{area.top()};
    for (const QRect& r : occupied) {
        xs.append(r.left() + r.width());
        ys.append(r.top() + r.height());
    }
    std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    for (const int y : ys) {
        for (const int x : xs) {
            const QRect candidate(QPoint(x, y), size);
            if (!area.contains(candidate)) {
                continue;
            }
            const bool hides = std::any_of(occupied.begin(), occupied.end(),
                                           [&](const QRect& r) { return r.intersects(candidate); });
            if (!hides) {
                return candidate;
            }
        }
    }
    return std::nullopt;
}

// The cascade down and to the right; where the area ends at the bottom, the next run starts at
// the top one step further right. First only places where the whole window is in the area; when
// those are all taken, also places that leave a grip's worth of it there. When every place is
// taken, the cascade begins again within the area: the first of the whole-window places that
// the fewest windows share, so that a flood of windows spreads over the area instead of piling
// up at one point.
QRect cascadeFromCounts(const QSize& size, const LatticeCounts& counts, const QRect& area)
{
    QRect fewest;
    int fewestCount = std::numeric_limits<int>::max();
    for (const int keep : {0, GripSize}) {
        const int keepWidth = keep ? std::min(keep, size.width()) : size.width();
        const int keepHeight = keep ? std::min(keep, size.height()) : size.height();
        const int rows = std::max(1, (area.height() - keepHeight) / CascadeStep + 1);
        const int columns = std::max(1, (area.width() - keepWidth) / CascadeStep + 1);
        const int places = std::min(rows * columns, 100000);
        for (int k = 0; k < places; ++k) {
            const int row = k % rows;
            const int stepsRight = row + k / rows;
            if (stepsRight >= columns) {
                continue;
            }
            const int count = counts.at(stepsRight, row);
            if (count == 0 || (keep == 0 && count < fewestCount)) {
                const QRect candidate(
                    QPoint(area.left() + stepsRight * CascadeStep, area.top() + row * CascadeStep),
                    size);
                if (count == 0) {
                    return candidate;
                }
                fewest = candidate;
                fewestCount = count;
            }
        }
    }
    return fewest;
}

} // namespace

QRect cascadePlace(const QSize& size, const QList<QRect>& occupied, const QRect& area)
{
    if (const std::optional<QRect> place = freePlace(size, occupied, area)) {
        return *place;
    }
    LatticeCounts counts(area);
    for (const QRect& r : occupied) {
        counts.add(r);
    }
    return cascadeFromCounts(size, counts, area);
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
    QList<QRect> occupied;
    LatticeCounts counts(area);
    for (const NoteData& note : shown) {
        occupied.append(toPixels(note, twipsPerPixelX, twipsPerPixelY));
        counts.add(occupied.last());
    }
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
            place = freePlace(size, occupied, area);
            if (!place) {
                noRoom.append(size);
            }
        }
        if (!place) {
            place = cascadeFromCounts(size, counts, area);
        }
        note.left = place->left() * twipsPerPixelX;
        note.top = place->top() * twipsPerPixelY;
        occupied.append(*place);
        counts.add(*place);
    }
    return newNotes;
}

} // namespace Placement
