#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class QAction;
class QMenu;
class QPushButton;
class QVBoxLayout;

// The commands of the program's menu as a small window of buttons, for desktops where the menu
// cannot be opened where the user is (no notification area, and no pointer place to open it at).
// One button per item, in menu order, the items of submenus in a group of their own; each button
// is available, shown and checked as its item is, and follows it while the window is open. A
// button runs its item's command once the window has closed; Escape closes the window too.
//
// The window is "commandWindow"; each button is named after its item ("mnuNotizNeu" gives
// "mnuNotizNeuButton"), each group after its submenu ("mnuNotizAustausch" gives
// "mnuNotizAustauschGroup").
class CommandWindow : public QWidget {
    Q_OBJECT

public:
    explicit CommandWindow(QMenu* menu, QWidget* parent = nullptr);
    ~CommandWindow() override;

    static QString buttonName(const QAction* action);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Made anew whenever items come or go (the minimized notes).
    void rebuild();
    void addItems(QMenu* menu, QVBoxLayout* layout);
    QPushButton* addButton(QAction* action, QVBoxLayout* layout);
    void choose(QAction* action);

    QPointer<QMenu> m_menu;
    QVBoxLayout* m_outer = nullptr;
    QWidget* m_content = nullptr;
    bool m_rebuildQueued = false;
};
