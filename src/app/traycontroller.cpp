#include "app/traycontroller.h"

#include "app/aboutdialog.h"
#include "app/commandwindow.h"
#include "app/noteboard.h"
#include "notes/notecollection.h"
#include "notes/notestore.h"
#include "notewindow/notelayout.h"
#include "notewindow/notewindow.h"
#include "platform/programsettings.h"
#include "platform/screenposition.h"
#include "platform/showhelp.h"
#include "tray/programicon.h"
#include "tray/trayicon.h"

#include <QCursor>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QTimer>
#include <QWidgetAction>

namespace {

// The first item of the menu: the banner picture, copied into the item as it is (no scaling,
// no blending). It carries no command. The picture is drawn when the menu first shows: drawing
// its caption is the program's first text, which loads the fonts, and a start has better things
// to do before its notes are on the desktop.
class BannerItem final : public QWidget {
public:
    explicit BannerItem(QWidget* parent) : QWidget(parent)
    {
        setFixedHeight(TrayController::BannerHeight);
        setMinimumWidth(TrayController::BannerWidth);
    }
    QSize sizeHint() const override
    {
        return {TrayController::BannerWidth, TrayController::BannerHeight};
    }

protected:
    // The picture is null until the first paint and is kept for later ones. The background is
    // filled first because the menu can stretch this widget wider than the picture, which is drawn
    // at the left edge.
    void paintEvent(QPaintEvent*) override
    {
        if (m_picture.isNull()) {
            m_picture = TrayController::drawBannerPicture();
        }
        QPainter p(this);
        p.fillRect(rect(), palette().button());
        p.drawPixmap(0, 0, m_picture);
    }

private:
    QPixmap m_picture;
};

} // namespace

QPixmap TrayController::drawBannerPicture()
{
    QPixmap picture(BannerWidth, 30);
    QPainter p(&picture);
    QLinearGradient gradient(0, 0, picture.width(), 0);
    gradient.setColorAt(0, QColor(0xF0, 0xF0, 0xF0));
    gradient.setColorAt(1, QColor(0x70, 0x70, 0x70));
    p.fillRect(picture.rect(), gradient);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(16);
    font.setBold(true);
    p.setFont(font);
    p.setPen(QColor(0x40, 0x40, 0x40));
    p.drawText(picture.rect().adjusted(8, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
               ProgramSettings::programCaption());
    return picture;
}

TrayController::TrayController(NoteBoard& board, QObject* parent) : QObject(parent), m_board(board)
{
    setObjectName(QStringLiteral("frmStart"));
    m_trayIcon = new TrayIcon(this);
    m_trayIcon->setObjectName(QStringLiteral("notIcon"));
    m_trayIcon->setIcon(programIcon());

    // A note's right-button release or menu key opens this menu for it, where the note says.
    connect(&m_board, &NoteBoard::menuRequested, this,
            [this](const QString& key, const QPoint& at, bool byKeyboard) {
                showPopupMenuAt(key, at);
                if (byKeyboard && m_menu->isVisible()) {
                    chooseFirstItem();
                }
            });

    // A double-click on the icon makes a note, the context request opens the menu. A single
    // click would bring the program forward, but it has no window of its own to bring; the
    // menu takes the focus itself when it opens. Where the notification area reports no
    // double-clicks (StatusNotifierItem hosts), its single click makes the note instead.
    connect(m_trayIcon, &TrayIcon::chosen, this, &TrayController::newNote);
    connect(m_trayIcon, &TrayIcon::contextMenuRequested, this, [this] { showPopupMenu(); });

    // The items follow the notes and the settings at once (see the class comment). A place
    // changes at every step of a drag: only the state, which is cheap, follows it.
    const NoteCollection& notes = m_board.collection();
    // A note comes in outside the tray, so "Minimierte Notizen" stays as it is: building that
    // list walks every note, once for every note received.
    connect(&notes, &NoteCollection::noteAdded, this, &TrayController::refreshMenuState);
    connect(&notes, &NoteCollection::noteRemoved, this, &TrayController::refreshMenu);
    connect(&notes, &NoteCollection::trayChanged, this, &TrayController::refreshMenu);
    connect(&notes, &NoteCollection::reset, this, &TrayController::refreshMenu);
    connect(&notes, &NoteCollection::noteChanged, this, [this](const QString& key) {
        if (m_board.collection().isInTray(key)) {
            refreshMenu(); // its caption in "Minimierte Notizen"
        } else {
            refreshMenuState();
        }
    });
    // The autostart setting is stored (with everything else) right after it changes.
    connect(&notes, &NoteCollection::saved, this, &TrayController::refreshMenuState);
}

TrayController::~TrayController()
{
    m_trayIcon->setContextMenu(nullptr);
    m_trayIcon->hideIcon();
    delete m_commandWindow;
    delete m_menu;
    if (m_about) {
        m_about->deleteLater();
    }
}

// The name is decoded as UTF-8 because "mnuNotizLöschen" contains an umlaut. The menu passed in
// owns the new action.
QAction* TrayController::addItem(QMenu* menu, const char* name, const QString& caption)
{
    QAction* a = menu->addAction(caption);
    a->setObjectName(QString::fromUtf8(name));
    return a;
}

QMenu* TrayController::menu()
{
    if (!m_menu) {
        buildMenu();
    }
    return m_menu;
}

void TrayController::buildMenu()
{
    // Without a parent: a menu opened from the tray has no owner on screen.
    m_menu = new QMenu(tr("Notiz"));
    m_menu->setObjectName(QStringLiteral("mnuNotiz"));

    m_banner = new QWidgetAction(m_menu);
    m_banner->setObjectName(QStringLiteral("mnuNotizPicture"));
    m_banner->setDefaultWidget(new BannerItem(nullptr));
    // A picture, not a command: the keyboard passes over it.
    m_banner->setEnabled(false);
    m_menu->addAction(m_banner);

    m_newAction = addItem(m_menu, "mnuNotizNeu", tr("Neue Notiz..."));
    m_editAction = addItem(m_menu, "mnuNotizBearbeiten", tr("Notiz bearbeiten..."));
    m_menu->addSeparator()->setObjectName(QStringLiteral("mnuNotizTrenn1"));
    m_deleteAction = addItem(m_menu, "mnuNotizLöschen", tr("Notiz löschen"));
    m_restoreDeletedAction =
        addItem(m_menu, "mnuNotizWiederherstellen", tr("Gelöschte Notiz wiederherstellen"));
    m_menu->addSeparator()->setObjectName(QStringLiteral("mnuNotizTrenn2"));
    m_foregroundAction = addItem(m_menu, "mnuNotizVordergrund", tr("Immer im Vordergrund"));
    m_foregroundAction->setCheckable(true);
    m_minimizeAllAction = addItem(m_menu, "mnuMinimizeAll", tr("Alle Notizen minimieren"));
    m_unMinimizeAllAction =
        addItem(m_menu, "mnuUnMinimizeAll", tr("\"Alle Notizen minimieren\" rückgängig"));
    m_bringOnScreenAction =
        addItem(m_menu, "bringOnScreenAction", tr("Alle Notizen auf den Bildschirm holen"));
    m_searchAction = addItem(m_menu, "mnuNotizSuchen", tr("Notiz suchen..."));
    // Filled with the notes in the tray where no notification area shows their icons.
    m_minimizedMenu = m_menu->addMenu(tr("Minimierte Notizen"));
    m_minimizedMenu->setObjectName(QStringLiteral("minimizedNotesMenu"));
    m_minimizedMenu->menuAction()->setVisible(false);
    m_menu->addSeparator()->setObjectName(QStringLiteral("mnuNotizTrenn3"));
    m_printAction = addItem(m_menu, "mnuNotizDruck", tr("Drucken..."));
    m_menu->addSeparator()->setObjectName(QStringLiteral("mnuNotizTrenn4"));

    m_exchangeMenu = m_menu->addMenu(tr("Notiz-Austausch"));
    m_exchangeMenu->setObjectName(QStringLiteral("mnuNotizAustausch"));
    m_importAction = addItem(m_exchangeMenu, "mnuNotizImport", tr("Notizen importieren..."));
    m_exportAction = addItem(m_exchangeMenu, "mnuNotizExport", tr("Notizen exportieren..."));
    m_mailAction = addItem(m_exchangeMenu, "mnuNotizSenden", tr("Notizen per E-Mail senden an..."));
    m_sendAction =
        addItem(m_exchangeMenu, "mnuNotizSendOverNetwork", tr("Notizen im Netzwerk versenden..."));
    m_exchangeMenu->addSeparator()->setObjectName(QStringLiteral("mnuNotizTrenn41"));
    m_addressBookAction =
        addItem(m_exchangeMenu, "mnuNotizAdressbuch", tr("Netzwerk-Adressbuch..."));
    m_exchangeMenu->addSeparator()->setObjectName(QStringLiteral("mnuNotizTrenn42"));
    m_restoreBackupAction =
        addItem(m_exchangeMenu, "restoreBackupAction", tr("Sicherung wiederherstellen..."));
    m_exchangeMenu->addSeparator()->setObjectName(QStringLiteral("mnuNotizTrenn43"));
    m_syncAction = addItem(m_exchangeMenu, "syncNotesAction", tr("Notizen abgleichen..."));

    m_menu->addSeparator()->setObjectName(QStringLiteral("mnuNotizTrenn5"));
    m_autostartAction = addItem(m_menu, "mnuNotizWindowsStart", tr("Beim Anmelden starten"));
    m_autostartAction->setCheckable(true);
    m_menu->addSeparator()->setObjectName(QStringLiteral("mnuNotizTrenn6"));
    m_helpAction = addItem(m_menu, "mnuNotizHilfe", tr("Hilfe"));
    m_aboutAction = addItem(m_menu, "mnuNotizInfo", tr("Info"));
    m_menu->addSeparator()->setObjectName(QStringLiteral("mnuNotizTrenn7"));
    m_quitAction = addItem(m_menu, "mnuNotizEnde", tr("Beenden"));

    connect(m_newAction, &QAction::triggered, this, &TrayController::newNote);
    connect(m_editAction, &QAction::triggered, this, &TrayController::editNote);
    connect(m_deleteAction, &QAction::triggered, this, &TrayController::deleteNote);
    connect(m_foregroundAction, &QAction::triggered, this, &TrayController::toggleForeground);
    connect(m_minimizeAllAction, &QAction::triggered, this, &TrayController::minimizeAll);
    connect(m_unMinimizeAllAction, &QAction::triggered, this, &TrayController::unMinimizeAll);
    connect(m_helpAction, &QAction::triggered, this, &TrayController::showHelp);
    connect(m_aboutAction, &QAction::triggered, this, &TrayController::showAbout);
    connect(m_quitAction, &QAction::triggered, this, &TrayController::quitRequested);
    connect(m_printAction, &QAction::triggered, this, &TrayController::printRequested);
    connect(m_importAction, &QAction::triggered, this, &TrayController::importRequested);
    connect(m_exportAction, &QAction::triggered, this, &TrayController::exportRequested);
    connect(m_mailAction, &QAction::triggered, this, &TrayController::mailRequested);
    connect(m_sendAction, &QAction::triggered, this, &TrayController::sendRequested);
    connect(m_syncAction, &QAction::triggered, this, &TrayController::syncRequested);
    connect(m_addressBookAction, &QAction::triggered, this, &TrayController::addressBookRequested);
    connect(m_autostartAction, &QAction::triggered, this, &TrayController::autostartToggled);
    connect(m_searchAction, &QAction::triggered, this, &TrayController::searchRequested);
    connect(m_restoreDeletedAction, &QAction::triggered, this,
            &TrayController::restoreDeletedRequested);
    connect(m_bringOnScreenAction, &QAction::triggered, this,
            &TrayController::bringOnScreenRequested);
    connect(m_restoreBackupAction, &QAction::triggered, this,
            &TrayController::restoreBackupRequested);

    // Desktops that draw the tray menu themselves open it without reporting the right click;
    // the menu is then prepared as it opens, as for the tray.
    m_trayIcon->setContextMenu(m_menu);
    connect(m_menu, &QMenu::aboutToShow, this, [this] {
        if (m_prepared) {
            m_prepared = false; // showPopupMenu prepared this showing itself
        } else {
            preparePopupMenu(QString());
        }
    });
    // Once the chosen item's command has started (it is triggered right after the menu
    // closed), the items go back to the state for the tray.
    connect(m_menu, &QMenu::aboutToHide, this, [this] {
        QTimer::singleShot(0, this, [this] {
            if (m_menu && !m_menu->isVisible()) {
                m_stateNote.clear();
                refreshMenuState();
            }
        });
    });
    refreshBanner();
    refreshMenu();
}

void TrayController::refreshMenu()
{
    if (!m_menu) {
        return;
    }
    refreshMinimizedNotes();
    refreshMenuState();
}

void TrayController::refreshBanner()
{
    // A desktop that draws the menu itself gets its items over D-Bus, where a picture has no
    // place: the banner would be an empty first item there.
    m_banner->setVisible(m_trayIcon->trayKind() != TrayKind::StatusNotifier);
}

void TrayController::refreshMinimizedNotes()
{
    const NoteCollection& notes = m_board.collection();
    QList<QPair<QString, QString>> entries;
    for (const NoteEntry& e : notes.noteEntries()) {
        if (notes.isInTray(e.key) && m_board.window(e.key)) {
            // As its tray icon's tooltip shows it; an "&" is a character, not a shortcut.
            QString caption = NoteLayout::minimizedToolTip(textCleaned(e.data.text));
            caption.replace(u'&', QStringLiteral("&&"));
            entries.append({e.key, caption});
        }
    }
    if (entries != m_minimizedEntries) {
        m_minimizedEntries = entries;
        // An item may be the one whose command runs right now: it goes once that is over.
        for (QAction* a : m_minimizedMenu->actions()) {
            m_minimizedMenu->removeAction(a);
            a->deleteLater();
        }
        for (const auto& [key, caption] : std::as_const(entries)) {
            QAction* a = m_minimizedMenu->addAction(caption);
            a->setObjectName(QStringLiteral("minimizedNote") + key);
            connect(a, &QAction::triggered, this, [this, key = key] { m_board.bringToFront(key); });
        }
    }
    m_minimizedMenu->menuAction()->setVisible(!entries.isEmpty() &&
                                              m_trayIcon->trayKind() == TrayKind::None);
}

void TrayController::refreshMenuState()
{
    if (!m_menu || m_menu->isVisible()) {
        return;
    }
    applyState(computeMenuState(situation(m_stateNote)));
}

QString TrayController::menuNote() const
{
    return m_board.collection().contains(m_menuNote) ? m_menuNote : QString();
}

MenuSituation TrayController::situation(const QString& noteKey) const
{
    const NoteCollection& notes = m_board.collection();
    const std::optional<NoteData> note =
        m_board.window(noteKey) ? notes.note(noteKey) : std::nullopt;
    MenuSituation s;
    s.noteGiven = note.has_value();
    s.noteForeground = note && note->foreground;
    s.visibleNotes = notes.visibleCount();
    s.minimizedByAll = notes.minimizedByAllCount();
    s.notes = notes.count();
    s.autostart = notes.store().autostart();
    s.deletedNotes = m_deletedNoteCount ? m_deletedNoteCount() : 0;
    return s;
}

// Setting a check mark from code emits toggled but not triggered. As the commands are connected to
// triggered, bringing the menu up to date never runs one.
void TrayController::applyState(const MenuState& m)
{
    // The note items, print and export are greyed out; the two minimize items are left out of
    // the menu when they have nothing to do (a switch of their own).
    m_editAction->setEnabled(m.editAvailable);
    m_deleteAction->setEnabled(m.deleteAvailable);
    m_foregroundAction->setEnabled(m.foregroundAvailable);
    m_minimizeAllAction->setVisible(m.minimizeAllAvailable);
    m_unMinimizeAllAction->setVisible(m.unMinimizeAllAvailable);
    m_foregroundAction->setChecked(m.foregroundChecked);
    m_printAction->setEnabled(m.printAvailable);
    m_exportAction->setEnabled(m.exportAvailable);
    m_autostartAction->setChecked(m.autostartChecked);
    m_restoreDeletedAction->setEnabled(m.restoreDeletedAvailable);
}

void TrayController::preparePopupMenu(const QString& noteKey)
{
    menu();
    m_menuNote = m_board.collection().contains(noteKey) ? noteKey : QString();
    m_stateNote = m_menuNote;
    refreshMinimizedNotes();
    refreshBanner();
    applyState(computeMenuState(situation(m_menuNote)));
}

void TrayController::showPopupMenu(const QString& noteKey)
{
    showPopupMenuAt(noteKey, QCursor::pos());
}

void TrayController::showPopupMenuAt(const QString& noteKey, const QPoint& at)
{
    if (menu()->isVisible()) {
        return; // already open (the notification area opened it as the icon's context menu)
    }
    preparePopupMenu(noteKey);
    m_prepared = true;
    // The menu does not wait here: the chosen item's command runs from the event loop, so a
    // command that waits for a dialog never holds an earlier menu's state on the stack.
    m_menu->popup(at);
    m_prepared = false;
}

bool TrayController::pointerPlaceKnown()
{
    // Qt on Wayland learns the pointer's place only over its own windows, and so does a program
    // on XWayland (its X server sees the pointer only there, and keeps the last place it saw).
    const QString platform = QGuiApplication::platformName();
    if (platform.startsWith(QLatin1String("wayland"))) {
        return false;
    }
    return platform != QLatin1String("xcb") || xServerTracksThePointer();
}

void TrayController::showCommands()
{
    if (!(m_pointerPlaceKnown ? m_pointerPlaceKnown() : pointerPlaceKnown())) {
        showCommandWindow();
        return;
    }
    showPopupMenu();
    // Asked for by another process, the menu belongs to no click of this one: it takes the
    // keyboard itself, and with its grab of the pointer it closes on a click elsewhere.
    if (m_menu->isVisible()) {
        m_menu->activateWindow();
        chooseFirstItem();
    }
}

void TrayController::chooseFirstItem()
{
    for (QAction* action : m_menu->actions()) {
        if (action->isEnabled() && action->isVisible() && !action->isSeparator() &&
            action != m_banner) {
            m_menu->setActiveAction(action);
            return;
        }
    }
}

void TrayController::showCommandWindow()
{
    preparePopupMenu(QString());
    if (!m_commandWindow) {
        m_commandWindow = new CommandWindow(m_menu);
        m_commandWindow->setAttribute(Qt::WA_DeleteOnClose);
    }
    m_commandWindow->show();
    m_commandWindow->raise();
    m_commandWindow->activateWindow();
}

CommandWindow* TrayController::commandWindow() const
{
    return m_commandWindow;
}

void TrayController::newNote()
{
    m_board.newNote();
}

void TrayController::editNote()
{
    // The key is a local copy on purpose. The board takes it by reference and looks it up again
    // after the editor closes, and a menu opened during that wait may have changed m_menuNote.
    if (const QString key = menuNote(); !key.isEmpty()) {
        m_board.editNote(key);
    }
}

void TrayController::deleteNote()
{
    if (const QString key = menuNote(); !key.isEmpty()) {
        // Cleared before the call, while key keeps its own copy. deleteNote emits noteDeleted and
        // saves, and whatever runs from there no longer finds a note chosen in this menu.
        m_menuNote.clear();
        m_board.deleteNote(key);
    }
}

void TrayController::toggleForeground()
{
    if (const QString key = menuNote(); !key.isEmpty()) {
        m_board.setForeground(key, !m_board.collection().note(key).value_or(NoteData()).foreground);
    }
}

void TrayController::minimizeAll()
{
    m_board.minimizeAll();
}

void TrayController::unMinimizeAll()
{
    m_board.unMinimizeAll();
}

// The leading :: selects the free function; without it the name would resolve to this method,
// which takes no page.
void TrayController::showHelp()
{
    ::showHelp(QStringLiteral("index.html"));
}

// An existing dialog is used again instead of opening a second one. show() does not wait and
// changes nothing for a dialog already visible, so raise() and activateWindow() bring it out from
// behind other windows.
void TrayController::showAbout()
{
    if (!m_about) {
        m_about = new AboutDialog;
    }
    m_about->show();
    m_about->raise();
    m_about->activateWindow();
}
