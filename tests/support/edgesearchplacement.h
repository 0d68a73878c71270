#pragma once

// The placement of new windows as it was before the free area was kept between them: every
// pair of the windows' right and bottom edges is tried, each against every window. It costs
// the cube of the windows shown, and stays here only as the reference the kept free area is
// checked and measured against: the same rules, the same choices.

#include "rescue/placement.h"

#include <QHash>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace EdgeSearch {

using Placement::CascadeStep;
using Placement::GripSize;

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
inline std::optional<QRect> freePlace(const QSize& size, const QList<QRect>& occupied,
                                      const QRect& area)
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
inline QRect cascadeFromCounts(const QSize& size, const LatticeCounts& counts, const QRect& area)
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

inline QRect cascadePlace(const QSize& size, const QList<QRect>& occupied, const QRect& area)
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

// New windows of the given sizes placed one after another beside the shown ones, as a batch of
// received notes was: a size that found no free place (and any size at least as large) goes
// straight to the cascade for the rest of the batch.
inline QList<QRect> placedBeside(const QList<QSize>& sizes, const QList<QRect>& shown,
                                 const QRect& area)
{
    QList<QRect> occupied = shown;
    LatticeCounts counts(area);
    for (const QRect& r : shown) {
        counts.add(r);
    }
    QList<QSize> noRoom;
    QList<QRect> placed;
    for (const QSize& size : sizes) {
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
        placed.append(*place);
        occupied.append(*place);
        counts.add(*place);
    }
    return placed;
}

} // namespace EdgeSearch
