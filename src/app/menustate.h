#pragma once

// What the popup menu shows for the situation it is opened in: which items are available and
// which carry their check mark. Plain values, so every situation can be checked without a menu.
struct MenuSituation {
    bool noteGiven = false;      // opened from a note window (else from the tray icon)
    bool noteForeground = false; // that note stays in the foreground
    int visibleNotes = 0;        // CountVisibleNotes
    int minimizedByAll = 0;      // CountMinimizedByAll
    int notes = 0;               // CountNotes
    bool autostart = false;      // the Autostart flag
    int deletedNotes = 0;        // notes in the trash
};

struct MenuState {
    // The items of one note, available only for the note the menu was opened for.
    bool editAvailable = false;       // "Notiz bearbeiten..."
    bool deleteAvailable = false;     // "Notiz löschen"
    bool foregroundAvailable = false; // "Immer im Vordergrund"
    // The two minimize items (shown or left out: a switch of their own).
    bool minimizeAllAvailable = false;
    bool unMinimizeAllAvailable = false;
    bool foregroundChecked = false;
    // Items that need at least one note.
    bool printAvailable = false;   // "Drucken..."
    bool exportAvailable = false;  // "Notizen exportieren..."
    bool autostartChecked = false; // "Beim Anmelden starten"
    bool restoreDeletedAvailable = false; // "Gelöschte Notiz wiederherstellen"
    bool operator==(const MenuState&) const = default;
};

// The rules, applied in this order: the note items; the two minimize items; the foreground
// check mark; print and export; the autostart check mark. Every other item is always available.
MenuState computeMenuState(const MenuSituation& s);
