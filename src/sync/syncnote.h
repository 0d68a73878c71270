#pragma once

#include "notes/notedata.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDateTime>
#include <QString>
#include <optional>

// A note as a file on the place the notes are kept in step with: "<sync id>.json", UTF-8 JSON,
//   {"format": "tavlin-note", "version": 1, "id": "...", "text": "...", "color": "#rrggbb",
//    "fontSize": 12, "bold": false, "italic": false, "underlined": false,
//    "alignment": "left" | "right" | "center", "alwaysOnTop": false,
//    "created": "<creation time as the note holds it>", "modified": "<ISO 8601 UTC>"}
// The colour is the stored value red + 256 * green + 65536 * blue written as "#rrggbb"; a stored
// value outside 0 to 0xffffff (which no colour picker makes) is written as that number. Fields a
// reader does not know are ignored; a missing field takes what a new note has. A file that is no
// such JSON object, or has no text or no id, is unreadable.
//
// Only what the note shares is there: its place and size stay each computer's own.
class SyncNote {
    Q_DECLARE_TR_FUNCTIONS(SyncNote)

public:
    static constexpr const char* Format = "tavlin-note";
    static constexpr int Version = 1;

    // The file of a note: its sync id + ".json".
    static QString fileName(const QString& syncId);

    // What a file name on the target is.
    enum class NameKind {
        Note,         // "<id>.json": the note with that sync id
        ConflictCopy, // a copy a sync tool made of a note it found changed on two computers
        Ignored,      // a hidden file or one being written (a temporary name): not looked at
        Foreign,      // anything else: no note of ours
    };
    struct Name {
        NameKind kind = NameKind::Foreign;
        // The sync id of the note (for a conflict copy: of the note it is a copy of, where the
        // name shows it).
        QString syncId;
    };
    // Conflict copies are those of Syncthing ("<name>.sync-conflict-<date>-<time>-<device>.json"),
    // of the Nextcloud and ownCloud clients ("<name> (conflicted copy <date> <time>).json") and
    // of Dropbox ("<name> (<who>'s conflicted copy <date>).json").
    static Name classify(const QString& fileName);
    // Whether a text can be a sync id (and so a file name): letters, digits, "-" and "_", at most
    // 100 of them.
    static bool isValidId(const QString& syncId);

    // The file of a note, written on this computer at `modified`.
    static QByteArray toJson(const NoteData& note, const QDateTime& modified);

    struct Parsed {
        // The shared values and the sync id the file holds (place and size those of a new
        // note); none when the file is unreadable.
        std::optional<NoteData> note;
        // When the file says the note was changed (invalid when it does not say).
        QDateTime modified;
        // Why the file is unreadable, as the user is told it.
        QString error;
    };
    static Parsed fromJson(const QByteArray& bytes);

    // SHA-256 (hex) of what the note shares, in one fixed form: equal hashes mean equal
    // contents. Neither the place, the size, the id nor the time of the change count.
    static QByteArray contentHash(const NoteData& note);

    // The colour as "#rrggbb" and back (none for a text that is no such colour).
    static QString colorName(qint32 color);
    static std::optional<qint32> colorFromName(const QString& name);

    // The other version of a note changed on two computers, as an extra note: its text begins
    // with a line that says so and when that version was made (or found, when it does not say).
    static NoteData conflictVersion(NoteData other, const QDateTime& modified);
};
