#pragma once

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QStringList>
#include <QTest>
#include <QWidget>

// The shown labels, buttons, check boxes, spin boxes and frame titles of a window whose text
// needs more room than the widget has: each as "objectName: text (needs WxH, has WxH)". A
// word-wrapped label needs the height of its text at its width; any other widget its minimum
// size hint, which Qt's layouts never go below.
inline QStringList cutTexts(const QWidget* window)
{
    QStringList cut;
    const QList<QWidget*> widgets = window->findChildren<QWidget*>();
    for (const QWidget* w : widgets) {
        if (!w->isVisibleTo(window)) {
            continue;
        }
        QString text;
        QSize needs = w->minimumSizeHint();
        if (const auto* label = qobject_cast<const QLabel*>(w)) {
            text = label->text();
            if (text.isEmpty()) {
                continue;
            }
            if (label->wordWrap()) {
                needs = QSize(0, label->heightForWidth(label->width()));
            }
        } else if (const auto* button = qobject_cast<const QAbstractButton*>(w)) {
            text = button->text();
        } else if (const auto* box = qobject_cast<const QGroupBox*>(w)) {
            text = box->title();
        } else if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(w)) {
            text = spin->text();
        } else {
            continue;
        }
        if (w->width() < needs.width() || w->height() < needs.height()) {
            cut.append(QStringLiteral("%1: %2 (needs %3x%4, has %5x%6)")
                           .arg(w->objectName(), text, QString::number(needs.width()),
                                QString::number(needs.height()), QString::number(w->width()),
                                QString::number(w->height())));
        }
    }
    return cut;
}

// Shows the window and looks at it at the size it opens with, at its least size and larger:
// the cut texts of each, named by the size ("least: ..."), and "does not grow" where the window
// cannot be made larger.
inline QStringList cutTextsAtEverySize(QWidget* window)
{
    QStringList found;
    window->show();
    if (!QTest::qWaitForWindowExposed(window)) {
        return {QStringLiteral("not shown")};
    }
    const QSize least = window->minimumSize();
    const QList<std::pair<QString, QSize>> sizes = {
        {QStringLiteral("opened"), window->size()},
        {QStringLiteral("least"), least},
        {QStringLiteral("larger"), least + QSize(120, 90)},
    };
    for (const auto& [name, size] : sizes) {
        window->resize(size);
        QCoreApplication::processEvents();
        if (window->size() != size) {
            found.append(name + QStringLiteral(": does not grow"));
        }
        for (const QString& cut : cutTexts(window)) {
            found.append(name + QStringLiteral(": ") + cut);
        }
    }
    return found;
}

// The font of a desktop set to large text: the application's font at twice its size.
inline QFont largeDesktopFont()
{
    QFont font = QApplication::font();
    if (font.pointSizeF() > 0) {
        font.setPointSizeF(font.pointSizeF() * 2);
    } else {
        font.setPixelSize(font.pixelSize() * 2);
    }
    return font;
}

// The desktop's font while a test runs: the usual one, or largeDesktopFont().
class DesktopFont {
public:
    explicit DesktopFont(bool large) : m_saved(QApplication::font())
    {
        if (large) {
            QApplication::setFont(largeDesktopFont());
        }
    }
    ~DesktopFont() { QApplication::setFont(m_saved); }
    DesktopFont(const DesktopFont&) = delete;
    DesktopFont& operator=(const DesktopFont&) = delete;

private:
    QFont m_saved;
};

// The rows of a _data() function for both fonts: the column "large" says which.
inline void desktopFontRows()
{
    QTest::addColumn<bool>("large");
    QTest::newRow("desktop font") << false;
    QTest::newRow("large desktop font") << true;
}
