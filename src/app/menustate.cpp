/*
 * Derives the state of the menu items from a snapshot of counts and flags alone, without touching
 * the menu.
 */
#include "app/menustate.h"

MenuState computeMenuState(const MenuSituation& s)
{
    MenuState m;
    m.editAvailable = s.noteGiven;
    m.deleteAvailable = s.noteGiven;
    m.foregroundAvailable = s.noteGiven;
    m.minimizeAllAvailable = s.visibleNotes > 0;
    m.unMinimizeAllAvailable = s.minimizedByAll > 0;
    // Without a note the check mark stays off, even if noteForeground is set.
    m.foregroundChecked = s.noteGiven && s.noteForeground;
    m.printAvailable = s.notes > 0;
    m.exportAvailable = s.notes > 0;
    m.autostartChecked = s.autostart;
    m.restoreDeletedAvailable = s.deletedNotes > 0;
    return m;
}
