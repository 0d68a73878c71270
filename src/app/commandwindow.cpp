/*
 * Mirrors a QMenu as a column of widgets: rebuild() discards the old content and addItems() walks
 * the menu, calling itself for submenus and addButton() for commands. Each widget follows its
 * action through QAction::changed, while the event filter on the menus catches added or removed
 * actions and queues a fresh rebuild. A click goes to choose(), which closes the window and
 * triggers the action.
 */
#include "app/commandwindow.h"

#include "tray/programicon.h"

#include <QAction>
#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidgetAction>

CommandWindow::CommandWindow(QMenu* menu, QWidget* parent)
    : QWidget(parent, Qt::Window), m_menu(menu)
{
    setObjectName(QStringLiteral("commandWindow"));
    // The program's name, as its tray icon would show it.
    setWindowTitle(QStringLiteral("Tavlin"));
    setWindowIcon(programIcon());
    m_outer = new QVBoxLayout(this);
    // The fixed-size constraint keeps the window at its layout's size hint, so it grows or shrinks
    // with the content after a rebuild.
    m_outer->setSizeConstraint(QLayout::SetFixedSize);
    rebuild();
}

CommandWindow::~CommandWindow() = default;

QString CommandWindow::buttonName(const QAction* action)
{
    return action->objectName() + QStringLiteral("Button");
}

void CommandWindow::keyPressEvent(QKeyEvent* event)
{
    // A plain QWidget, unlike a QDialog, does not close on Escape by itself.
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool CommandWindow::eventFilter(QObject* watched, QEvent* event)
{
    if ((event->type() == QEvent::ActionAdded || event->type() == QEvent::ActionRemoved) &&
        !m_rebuildQueued) {
        // Items come and go in groups (the minimized notes are listed anew): one rebuild for all.
        m_rebuildQueued = true;
        QTimer::singleShot(0, this, [this] {
            // Cleared before the rebuild, so a later change can queue the next one.
            m_rebuildQueued = false;
            rebuild();
        });
    }
    return QWidget::eventFilter(watched, event);
}

void CommandWindow::rebuild()
{
    // Takes the old buttons, lines and groups with it, and so their connections to the actions; on
    // the first call the pointer is null and nothing happens.
    delete m_content;
    m_content = new QWidget(this);
    auto* layout = new QVBoxLayout(m_content);
    layout->setContentsMargins(0, 0, 0, 0);
    if (m_menu) {
        addItems(m_menu, layout);
    }
    m_outer->addWidget(m_content);
    m_content->show(); // at once also when the window is open already
}

void CommandWindow::addItems(QMenu* menu, QVBoxLayout* layout)
{
    menu->removeEventFilter(this);
    menu->installEventFilter(this);
    for (QAction* action : menu->actions()) {
        if (qobject_cast<QWidgetAction*>(action)) {
            continue; // the banner: a picture, no command
        }
        QWidget* item = nullptr;
        if (action->isSeparator()) {
            auto* line = new QFrame(m_content);
            line->setFrameShape(QFrame::HLine);
            line->setFrameShadow(QFrame::Sunken);
            layout->addWidget(line);
            item = line;
        } else if (QMenu* sub = action->menu()) {
            auto* group = new QGroupBox(action->text(), m_content);
            group->setObjectName(sub->objectName() + QStringLiteral("Group"));
            auto* inner = new QVBoxLayout(group);
            // The inner layout reparents these widgets from m_content to the group, so hiding or
            // disabling the submenu's action affects them too.
            addItems(sub, inner);
            layout->addWidget(group);
            item = group;
        } else {
            item = addButton(action, layout);
        }
        const QPointer<QWidget> shown(item);
        auto follow = [action, shown] {
            if (shown) {
                shown->setHidden(!action->isVisible());
                shown->setEnabled(action->isEnabled());
            }
        };
        follow();
        // The widget is the connection's context, so the connection ends when a rebuild deletes
        // it, though the action lives on.
        connect(action, &QAction::changed, item, follow);
    }
}

QPushButton* CommandWindow::addButton(QAction* action, QVBoxLayout* layout)
{
    auto* button = new QPushButton(action->text(), m_content);
    button->setObjectName(buttonName(action));
    button->setAutoDefault(false);
    button->setCheckable(action->isCheckable());
    const QPointer<QPushButton> guarded(button);
    auto follow = [action, guarded] {
        if (guarded) {
            guarded->setText(action->text());
            // setChecked() does not emit clicked(), so following the action never runs its
            // command.
            guarded->setChecked(action->isChecked());
        }
    };
    follow();
    connect(action, &QAction::changed, button, follow);
    connect(button, &QPushButton::clicked, this, [this, action] { choose(action); });
    layout->addWidget(button);
    return button;
}

void CommandWindow::choose(QAction* action)
{
    // The command may wait for a dialog of its own: it runs once the window has gone, from
    // the event loop, as the menu's commands do.
    close();
    // The queued call belongs to the action: if that is destroyed first, the call is dropped.
    QMetaObject::invokeMethod(action, &QAction::trigger, Qt::QueuedConnection);
}
