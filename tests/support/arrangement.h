#pragma once

#include <QRect>
#include <QString>
#include <QWidget>

// Where the controls of a laid-out window stand relative to each other: the layout chooses the
// pixels, the design says which control stands beside or below which. Rectangles are taken in
// the window's coordinates, so controls inside different frames compare too.
namespace Arrangement {

enum class Relation {
    RightOf, // in one row: starts right of the other's right edge, the two share some height
    Below,   // in one column: starts below the other's bottom edge, the two share some width
    Inside,  // within the other's rectangle
    SameLeft,
    SameRight,
};

inline QRect inWindow(const QWidget* w)
{
    return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size());
}

inline bool holds(const QWidget* control, Relation relation, const QWidget* reference)
{
    const QRect c = inWindow(control);
    const QRect r = inWindow(reference);
    switch (relation) {
    case Relation::RightOf:
        return c.left() > r.right() && c.top() <= r.bottom() && r.top() <= c.bottom();
    case Relation::Below:
        return c.top() > r.bottom() && c.left() <= r.right() && r.left() <= c.right();
    case Relation::Inside:
        return r.contains(c);
    case Relation::SameLeft:
        return c.left() == r.left();
    case Relation::SameRight:
        return c.right() == r.right();
    }
    return false;
}

inline QString describe(const QWidget* control, const QWidget* reference)
{
    const auto text = [](const QWidget* w) {
        const QRect g = inWindow(w);
        return QStringLiteral("%1 at %2,%3 %4x%5")
            .arg(w->objectName())
            .arg(g.x())
            .arg(g.y())
            .arg(g.width())
            .arg(g.height());
    };
    return text(control) + QStringLiteral(", ") + text(reference);
}

} // namespace Arrangement

Q_DECLARE_METATYPE(Arrangement::Relation)
