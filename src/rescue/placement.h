#pragma once

#include "notes/notesource.h"

#include <QHash>
#include <QList>
#include <QRect>
#include <QSize>

#include <memory>
#include <optional>
#include <set>
#include <vector>

// Where note windows go so that the user can always reach them: pure arithmetic on rectangles in
// pixels (the desktop's logical coordinates) and the available areas of the screens, so that it
// runs and is tested without a display.
namespace Placement {

// How much of a note must be visible on one screen for the user to take hold of it.
constexpr int GripSize = 40;

// True when some screen shows at least grip x grip pixels of the note (the whole note when it is
// smaller than that). With no screens at all there is nothing to judge: true.
bool isReachable(const QRect& note, const QList<QRect>& screens, int grip = GripSize);

// The screen the note is nearest to: the one it overlaps most, else the one at the least
// distance. -1 without screens.
int nearestScreen(const QRect& note, const QList<QRect>& screens);

// The note moved onto its nearest screen, its size kept: fully visible when it fits, otherwise
// with its top-left corner (the buttons and the start of the text) on the screen.
QRect broughtOnScreen(const QRect& note, const QList<QRect>& screens);

// Where a new window of the given size goes in the free area so that it hides none of the
// occupied rectangles: the highest, then leftmost free place next to the windows already there.
// When there is no such place, the cascade from the area's top left that window managers use,
// at the first step whose place no occupied window already takes; when every step is taken, the
// cascade wraps: the first step (with the whole window in the area) the fewest windows share.
QRect cascadePlace(const QSize& size, const QList<QRect>& occupied, const QRect& area);

// The cascade's step from one window to the next, in pixels each way.
constexpr int CascadeStep = 30;

// The free area and the windows in it, kept from one new window to the next so that finding a
// window's place costs about the same however many windows are shown: cascadePlace's choice,
// made with a grid of the cells the windows cover (a cell wholly under one window answers for
// every window there) and, per window size, the point up to which every place is known to be
// taken. Windows are only added; places taken stay taken, so the search goes on from there.
class FreeArea {
public:
    explicit FreeArea(const QRect& area = QRect());
    ~FreeArea();
    FreeArea(FreeArea&&) noexcept;
    FreeArea& operator=(FreeArea&&) noexcept;

    QRect area() const { return m_area; }
    // The windows added so far, in their order.
    const QList<QRect>& occupied() const { return m_windows; }

    // A window now on the screen: its place is taken from now on.
    void add(const QRect& window);
    // The highest, then leftmost free place of cascadePlace, if there is one.
    std::optional<QRect> freePlace(const QSize& size);
    // cascadePlace's place for a window when no free place is left.
    QRect cascadePlace(const QSize& size);

private:
    struct Cell;
    struct SizeState;

    SizeState& stateFor(const QSize& size);
    std::optional<int> freeInRow(int y, int fromX, const QSize& size) const;
    int blockerRight(const QRect& candidate) const;
    void setRuns(SizeState& state, const QSize& size) const;
    int countAt(int column, int row) const;
    static quint64 latticeKey(int column, int row);

    QRect m_area;
    int m_cellSize = 64;
    int m_columns = 0;
    int m_rows = 0;
    std::vector<Cell> m_cells;
    QList<QRect> m_windows;
    std::set<int> m_tops; // the area's top and the windows' bottom edges (where a place may start)
    QHash<quint64, int> m_latticeCounts;
    std::vector<std::unique_ptr<SizeState>> m_sizes;
};

// A note geometry in twips as a pixel rectangle, and back, with the screen's twips per pixel.
QRect toPixels(const NoteData& note, double twipsPerPixelX, double twipsPerPixelY);

// A new position of one note, in twips.
struct NoteMove {
    QString key;
    double left = 0;
    double top = 0;
    bool operator==(const NoteMove&) const = default;
};

// The notes of which too little is visible on any screen, each with the place on its nearest
// screen (broughtOnScreen); notes that are reachable are left out.
QList<NoteMove> unreachableNotesMoved(const QList<NoteEntry>& notes, const QList<QRect>& screens,
                                      double twipsPerPixelX, double twipsPerPixelY);

// For the user's "Alle Notizen auf den Bildschirm holen": every note that is not wholly within
// the free area of its nearest screen (the available geometry: without panels and docks), moved
// there with broughtOnScreen; notes wholly within one are left out.
QList<NoteMove> notesMovedIntoFreeArea(const QList<NoteEntry>& notes, const QList<QRect>& screens,
                                       double twipsPerPixelX, double twipsPerPixelY);

// Places new notes one after another with cascadePlace, each beside the shown notes and the
// new notes placed before it. Their sizes are kept; left and top are set (twips).
QList<NoteData> placedBeside(QList<NoteData> newNotes, const QList<NoteData>& shown,
                             const QRect& area, double twipsPerPixelX, double twipsPerPixelY);
// The same beside the windows of a free area kept from earlier new notes; the new notes' places
// are added to it.
QList<NoteData> placedBeside(QList<NoteData> newNotes, FreeArea& free, double twipsPerPixelX,
                             double twipsPerPixelY);

} // namespace Placement
