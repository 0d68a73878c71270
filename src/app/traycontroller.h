#pragma once

#include "app/aboutdialog.h"
#include "app/menustate.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <functional>

class CommandWindow;
class NoteBoard;
class QAction;
class QMenu;
class QWidgetAction;
class TrayIcon;

// What the program shows of itself: the main tray icon and the popup menu with every command.
// The menu opens from the tray icon and from any note; its items work on the note it was opened
// for, or on none.
//
// The menu items carry object names (mnuNotizNeu, mnuNotizBearbeiten, ...) by which the help
// pages and tests know them.
//
// Desktops that draw the tray menu themselves (StatusNotifierItem hosts) read the items' state
// over D-Bus whenever they like, also before they announce that the menu opens: the items always
// show the state for the tray (no note), except while the program's own menu is open for a note,
// and follow every change of the notes and of the autostart setting at once.
class TrayController : public QObject {
    Q_OBJECT

public:
    explicit TrayController(NoteBoard& board, QObject* parent = nullptr);
    ~TrayController() override;

    TrayIcon* trayIcon() const { return m_trayIcon; }
    // The menu of the tray and of every note, made at its first use: a start shows its notes
    // first.
    QMenu* menu();

    // The key of the note the menu was last opened for; empty when opened from the tray (or
    // when that note has been deleted since).
    QString menuNote() const;

    // Sets the menu's note and the state of the items for it (or none), then opens the menu at
    // the mouse position; the chosen item's command runs once the menu has closed. Does nothing
    // while the menu is already open.
    void showPopupMenu(const QString& noteKey = QString());
    // The same, the menu opened at `at` (global pixels).
    void showPopupMenuAt(const QString& noteKey, const QPoint& at);
    // The first half of showPopupMenu: the menu's note and the state of the items.
    void preparePopupMenu(const QString& noteKey);
    // The situation the menu would be opened in for the note (or none).
    MenuSituation situation(const QString& noteKey) const;

    // What a second start asks for where no notification area shows the icon: the menu at the
    // mouse position where that position is known (X11), else the command window (Wayland,
    // XWayland: the program learns the pointer's place only while it is over one of its
    // windows, and its menu would take no clicks elsewhere).
    void showCommands();
    // The command window for the tray (no note); one that is already open comes to the front.
    void showCommandWindow();
    // The command window while it is open, else none.
    CommandWindow* commandWindow() const;
    // Whether the window system tells where the pointer is while it is over other programs.
    static bool pointerPlaceKnown();
    // Replaces that answer (tests); null restores it.
    void setPointerPlaceKnown(std::function<bool()> known)
    {
        m_pointerPlaceKnown = std::move(known);
    }

    // The items' state brought up to date for the note they are prepared for (the tray once the
    // menu has closed); an open menu keeps its state.
    void refreshMenuState();

    // How many deleted notes can be brought back (the trash); none without it.
    void setDeletedNoteCount(std::function<int()> count) { m_deletedNoteCount = std::move(count); }

    // The About box while it is open, else none.
    AboutDialog* aboutDialog() const { return m_about; }

    // The 170 x 30 picture of the banner at the top of the menu: a grey gradient, light to dark,
    // with "Tavlin 1.6" in dark grey.
    static QPixmap drawBannerPicture();
    static constexpr int BannerWidth = 170;
    static constexpr int BannerHeight = 34;

public Q_SLOTS:
    void newNote();
    void editNote();
    void deleteNote();
    void toggleForeground();
    void minimizeAll();
    void unMinimizeAll();
    void showHelp();
    // Shows the About box without waiting; a box that is already open comes to the front.
    void showAbout();

Q_SIGNALS:
    // The items whose commands live with their own subsystems.
    void printRequested();
    void importRequested();
    void exportRequested();
    void mailRequested();
    void sendRequested();
    // "Notizen abgleichen...": the settings of keeping the notes in step with another place.
    void syncRequested();
    void addressBookRequested();
    void searchRequested();
    void restoreDeletedRequested();
    void bringOnScreenRequested();
    void restoreBackupRequested();
    // "Beim Anmelden starten" was chosen: switch autostart to the opposite of its check mark.
    void autostartToggled();
    // "Beenden" was chosen.
    void quitRequested();

private:
    QAction* addItem(QMenu* menu, const char* name, const QString& caption);
    void buildMenu();
    void applyState(const MenuState& state);
    // The minimized notes' submenu, then the items' state.
    void refreshMenu();
    // The banner, left out where the desktop draws the menu (set as the menu is made and each
    // time it opens: a desktop's tray host stays what it is).
    void refreshBanner();
    // The submenu "Minimierte Notizen": one item per note in the tray, shown only where no
    // notification area shows their icons.
    void refreshMinimizedNotes();
    // Chooses the open menu's first command, as a menu opened from the keyboard has it: a screen
    // reader says where the keyboard is, and Return runs the command.
    void chooseFirstItem();

    NoteBoard& m_board;
    TrayIcon* m_trayIcon = nullptr;
    QString m_menuNote;
    // The note the items' state is for: the menu's note while its showing lasts, then none.
    QString m_stateNote;
    QPointer<AboutDialog> m_about;
    QPointer<CommandWindow> m_commandWindow;
    std::function<bool()> m_pointerPlaceKnown;
    // The minimized notes listed: key and caption.
    QList<QPair<QString, QString>> m_minimizedEntries;
    // Set while showPopupMenu shows the menu it has just prepared.
    bool m_prepared = false;
    std::function<int()> m_deletedNoteCount;

    QMenu* m_menu = nullptr;
    QWidgetAction* m_banner = nullptr;
    QMenu* m_minimizedMenu = nullptr;
    QAction* m_newAction = nullptr;
    QAction* m_editAction = nullptr;
    QAction* m_deleteAction = nullptr;
    QAction* m_foregroundAction = nullptr;
    QAction* m_minimizeAllAction = nullptr;
    QAction* m_unMinimizeAllAction = nullptr;
    QAction* m_restoreDeletedAction = nullptr;
    QAction* m_bringOnScreenAction = nullptr;
    QAction* m_searchAction = nullptr;
    QAction* m_restoreBackupAction = nullptr;
    QAction* m_printAction = nullptr;
    QMenu* m_exchangeMenu = nullptr;
    QAction* m_importAction = nullptr;
    QAction* m_exportAction = nullptr;
    QAction* m_mailAction = nullptr;
    QAction* m_sendAction = nullptr;
    QAction* m_syncAction = nullptr;
    QAction* m_addressBookAction = nullptr;
    QAction* m_autostartAction = nullptr;
    QAction* m_helpAction = nullptr;
    QAction* m_aboutAction = nullptr;
    QAction* m_quitAction = nullptr;
};
