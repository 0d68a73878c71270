#pragma once

#include "app/aboutdialog.h"
#include "app/menustate.h"

#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <functional>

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
    // The first half of showPopupMenu: the menu's note and the state of the items.
    void preparePopupMenu(const QString& noteKey);
    // The situation the menu would be opened in for the note (or none).
    MenuSituation situation(const QString& noteKey) const;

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

    NoteBoard& m_board;
    TrayIcon* m_trayIcon = nullptr;
    QString m_menuNote;
    QPointer<AboutDialog> m_about;
    // Set while showPopupMenu shows the menu it has just prepared.
    bool m_prepared = false;
    std::function<int()> m_deletedNoteCount;

    QMenu* m_menu = nullptr;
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
    QAction* m_addressBookAction = nullptr;
    QAction* m_autostartAction = nullptr;
    QAction* m_helpAction = nullptr;
    QAction* m_aboutAction = nullptr;
    QAction* m_quitAction = nullptr;
};
