#pragma once

#include "app/menustate.h"

#include <QPixmap>
#include <QPointer>
#include <QWidget>

class QAction;
class QMenu;
class QWidgetAction;
class Notification;
class frmNote;

// The hidden main window: it is never shown. It carries the program's tray icon and the popup
// menu with every command of the program; the menu opens from the tray icon and from any note.
class frmStart : public QWidget {
    Q_OBJECT

public:
    explicit frmStart(QWidget* parent = nullptr);
    ~frmStart() override;

    // The main window, made hidden on first use; Unload() deletes it.
    static frmStart* instance();
    static frmStart* loaded(); // the window if it exists, else null
    static void Unload();

    // The note the menu was last opened for, or none (opened from the tray, or the note deleted).
    QPointer<frmNote> NoteToWorkFor;

    // Sets NoteToWorkFor and the state of the items for the note (or none), then opens the menu
    // at the mouse position, its left edge there; the chosen item's command runs once the menu
    // has closed. Does nothing while the menu is already open.
    void ShowPopupMenu(frmNote* note);
    // The first half of ShowPopupMenu: NoteToWorkFor and the state of the items.
    void PreparePopupMenu(frmNote* note);
    // The situation the menu would be opened in for the note (or none).
    static MenuSituation CurrentSituation(frmNote* note);

    // The main tray icon's events.
    void notIcon_DblClick(int Button);
    void notIcon_MouseUp(int Button);
    void notIcon_Popup();

    // The 170 x 30 picture of the banner at the top of the menu.
    QPixmap picBild;
    Notification* notIcon = nullptr;

    // The menu tree; mnuNotiz's list is the popup menu.
    QMenu* mnuNotiz = nullptr;
    QWidgetAction* mnuNotizPicture = nullptr;
    QAction* mnuNotizNeu = nullptr;
    QAction* mnuNotizBearbeiten = nullptr;
    QAction* mnuNotizLoeschen = nullptr;
    QAction* mnuNotizVordergrund = nullptr;
    QAction* mnuMinimizeAll = nullptr;
    QAction* mnuUnMinimizeAll = nullptr;
    QAction* mnuNotizDruck = nullptr;
    QMenu* mnuNotizAustausch = nullptr;
    QAction* mnuNotizImport = nullptr;
    QAction* mnuNotizExport = nullptr;
    QAction* mnuNotizSenden = nullptr;
    QAction* mnuNotizSendOverNetwork = nullptr;
    QAction* mnuNotizAdressbuch = nullptr;
    QAction* mnuNotizWindowsStart = nullptr;
    QAction* mnuNotizHilfe = nullptr;
    QAction* mnuNotizInfo = nullptr;
    QAction* mnuNotizEnde = nullptr;

    // The banner picture: a grey gradient, light to dark, with "Tavlin 1.6" in dark grey.
    static QPixmap DrawBannerPicture();
    static constexpr int BannerHeight = 34;

private:
    QAction* addItem(QMenu* menu, const char* name, const QString& caption);
    void buildMenu();
    void applyState(const MenuState& state);
    // Set while ShowPopupMenu shows the menu it has just prepared.
    bool m_prepared = false;

    // The commands of the items.
    void mnuNotizNeu_Click();
    void mnuNotizBearbeiten_Click();
    void mnuNotizLoeschen_Click();
    void mnuNotizVordergrund_Click();
    void mnuMinimizeAll_Click();
    void mnuUnMinimizeAll_Click();
    void mnuNotizHilfe_Click();
    void mnuNotizInfo_Click();
    void mnuNotizEnde_Click();
};
