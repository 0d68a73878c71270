/*
 * Turns the shared values of a note into the bytes of its JSON file and back, and sorts the file
 * names found on a target. No function here reads or writes a file or keeps state: names, bytes
 * and notes go in, values come out. toJson() and fromJson() mirror each other, and contentHash()
 * covers the same shared values without the id and the time of change. A new shared value
 * therefore belongs in all three: left out of the hash, a change to it would not be noticed.
 */
#include "sync/syncnote.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

const QLatin1StringView JsonSuffix(".json");

// The inverse of alignmentFromName(); both must use the same words, since a file written with one
// is read with the other. A value outside the known ones is written as "left", which is also what
// an unknown or missing name is read as.
const char* alignmentName(qint32 alignment)
{
    switch (alignment) {
    case NoteAlignment::Right:
        return "right";
    case NoteAlignment::Centre:
        return "center";
    default:
        return "left";
    }
}

qint32 alignmentFromName(const QString& name)
{
    if (name == QLatin1String("right")) {
        return NoteAlignment::Right;
    }
    if (name == QLatin1String("center")) {
        return NoteAlignment::Centre;
    }
    return NoteAlignment::Left;
}

} // namespace

QString SyncNote::fileName(const QString& syncId)
{
    return syncId + JsonSuffix;
}

bool SyncNote::isValidId(const QString& syncId)
{
    if (syncId.isEmpty() || syncId.size() > 100) {
        return false;
    }
    // Without dots, slashes and blanks an id is always a single plain file name, and classify()
    // can cut it off at the first dot or " (". The letter test is the Unicode one, so it is not
    // limited to A to Z.
    for (const QChar c : syncId) {
        if (!(c.isLetterOrNumber() || c == u'-' || c == u'_')) {
            return false;
        }
    }
    return true;
}

SyncNote::Name SyncNote::classify(const QString& name)
{
    // Hidden files are a sync tool's or a server's own (".stfolder", ".syncthing.x.tmp",
    // ".davfs.tmp..."); names of files being written end in a temporary suffix, also one a
    // whole write adds behind ".json" until its rename.
    static const char* const temporary[] = {"~", ".tmp", ".part", ".partial", ".swp"};
    if (name.isEmpty() || name.startsWith(u'.')) {
        return {NameKind::Ignored, {}};
    }
    for (const char* suffix : temporary) {
        if (name.endsWith(QLatin1String(suffix), Qt::CaseInsensitive)) {
            return {NameKind::Ignored, {}};
        }
    }
    if (!name.endsWith(JsonSuffix, Qt::CaseInsensitive)) {
        // A whole write may add random letters that match no suffix above: "ab.json.Xy12" is
        // ignored because of the ".json." inside it, while "ab.txt" is foreign.
        const bool beingWritten = name.contains(QLatin1String(".json."), Qt::CaseInsensitive);
        return {beingWritten ? NameKind::Ignored : NameKind::Foreign, {}};
    }
    const QString stem = name.chopped(JsonSuffix.size());
    // "ab.sync-conflict-x.json" has the stem "ab.sync-conflict-x"; the marker is found at 2, which
    // leaves the id "ab".
    const qsizetype syncthing = stem.indexOf(QLatin1String(".sync-conflict-"));
    if (syncthing > 0) {
        return {NameKind::ConflictCopy, stem.left(syncthing)};
    }
    if (stem.contains(QLatin1String("conflicted copy"), Qt::CaseInsensitive)) {
        // An id holds no blank, so the first " (" ends it: "ab (conflicted copy x)" gives "ab".
        // Where what stands before it is no valid id, the file still counts as a conflict copy,
        // only with an empty id.
        const qsizetype bracket = stem.indexOf(QLatin1String(" ("));
        const QString original = bracket > 0 ? stem.left(bracket) : QString();
        return {NameKind::ConflictCopy, isValidId(original) ? original : QString()};
    }
    // The suffix is compared again, this time with its case: fileName() writes ".json", so
    // "ab.JSON" is not the file of note "ab" and falls through to foreign.
    if (isValidId(stem) && name.endsWith(JsonSuffix)) {
        return {NameKind::Note, stem};
    }
    return {NameKind::Foreign, {}};
}

QString SyncNote::colorName(qint32 color)
{
    // Red sits in the lowest byte of the stored value but comes first in the text: 65535 is
    // 0x00ffff, so red and green are 255, blue is 0 and the name is "#ffff00".
    const int red = color & 0xff;
    const int green = (color >> 8) & 0xff;
    const int blue = (color >> 16) & 0xff;
    return QString::asprintf("#%02x%02x%02x", red, green, blue);
}

std::optional<qint32> SyncNote::colorFromName(const QString& name)
{
    if (name.size() != 7 || !name.startsWith(u'#')) {
        return std::nullopt;
    }
    bool ok = false;
    const uint rgb = QStringView(name).mid(1).toUInt(&ok, 16);
    if (!ok) {
        return std::nullopt;
    }
    // In the parsed number red is the highest byte, so the bytes swap places: "#ffff00" gives 255
    // + 256 * 255 + 0 = 65535, the value colorName() started from.
    const qint32 red = static_cast<qint32>((rgb >> 16) & 0xff);
    const qint32 green = static_cast<qint32>((rgb >> 8) & 0xff);
    const qint32 blue = static_cast<qint32>(rgb & 0xff);
    return red + 256 * green + 65536 * blue;
}

QByteArray SyncNote::toJson(const NoteData& note, const QDateTime& modified)
{
    QJsonObject o;
    o.insert(QLatin1String("format"), QLatin1String(Format));
    o.insert(QLatin1String("version"), Version);
    o.insert(QLatin1String("id"), note.syncId);
    o.insert(QLatin1String("text"), note.text);
    // colorName() looks at the low 24 bits only, so -1 would turn into "#ffffff". Values outside
    // the range are written as numbers instead, and fromJson() takes both forms.
    if (note.color >= 0 && note.color <= 0xffffff) {
        o.insert(QLatin1String("color"), colorName(note.color));
    } else {
        o.insert(QLatin1String("color"), note.color);
    }
    o.insert(QLatin1String("fontSize"), note.fontSize);
    o.insert(QLatin1String("bold"), note.bold);
    o.insert(QLatin1String("italic"), note.italic);
    o.insert(QLatin1String("underlined"), note.underlined);
    o.insert(QLatin1String("alignment"), QLatin1String(alignmentName(note.alignment)));
    o.insert(QLatin1String("alwaysOnTop"), note.foreground);
    o.insert(QLatin1String("created"), note.creationTime);
    // Written in UTC, so that times from computers in different time zones can be compared.
    o.insert(QLatin1String("modified"), modified.toUTC().toString(Qt::ISODateWithMs));
    return QJsonDocument(o).toJson(QJsonDocument::Indented);
}

SyncNote::Parsed SyncNote::fromJson(const QByteArray& bytes)
{
    Parsed out;
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        out.error = tr("Die Datei ist kein JSON (%1 bei Zeichen %2).")
                        .arg(parseError.errorString(), QString::number(parseError.offset));
        return out;
    }
    if (!doc.isObject()) {
        out.error = tr("Die Datei enthält kein JSON-Objekt.");
        return out;
    }
    const QJsonObject o = doc.object();
    const QJsonValue format = o.value(QLatin1String("format"));
    // A missing format is accepted, but one that is present must match; a value that is no string
    // reads as empty text and is refused too.
    if (!format.isUndefined() && format.toString() != QLatin1String(Format)) {
        out.error = tr("Die Datei ist keine Notiz von Tavlin.");
        return out;
    }
    const QJsonValue text = o.value(QLatin1String("text"));
    if (!text.isString()) {
        out.error = tr("Der Datei fehlt der Text der Notiz.");
        return out;
    }
    const QJsonValue id = o.value(QLatin1String("id"));
    // The id later serves as a file name through fileName(), so one that breaks the rules of
    // isValidId() makes the whole file unreadable.
    if (!id.isString() || !isValidId(id.toString())) {
        out.error = tr("Der Datei fehlt eine gültige Kennung der Notiz.");
        return out;
    }
    NoteData d;
    d.syncId = id.toString();
    d.text = text.toString();
    // From here on nothing makes the file unreadable: a missing value, or one of the wrong type,
    // gets its default. A font size written as the string "12", for example, becomes
    // DefaultFontSize.
    d.color = NoteColor::Yellow;
    const QJsonValue color = o.value(QLatin1String("color"));
    if (color.isString()) {
        d.color = colorFromName(color.toString()).value_or(NoteColor::Yellow);
    } else if (color.isDouble()) {
        d.color = color.toInt(NoteColor::Yellow);
    }
    d.fontSize = o.value(QLatin1String("fontSize")).toInt(DefaultFontSize);
    d.bold = o.value(QLatin1String("bold")).toBool(false);
    d.italic = o.value(QLatin1String("italic")).toBool(false);
    d.underlined = o.value(QLatin1String("underlined")).toBool(false);
    d.alignment = alignmentFromName(o.value(QLatin1String("alignment")).toString());
    d.foreground = o.value(QLatin1String("alwaysOnTop")).toBool(false);
    const QJsonValue created = o.value(QLatin1String("created"));
    if (created.isString()) {
        d.creationTime = created.toString();
    }
    out.modified =
        QDateTime::fromString(o.value(QLatin1String("modified")).toString(), Qt::ISODateWithMs);
    // Values no note takes (a font size of 99) become what a note shows, so that the note here
    // and the file compare equal once it is taken.
    out.note = sanitized(d);
    return out;
}

QByteArray SyncNote::contentHash(const NoteData& note)
{
    // An array fixes the order and the compact form the spacing, so equal values give equal bytes.
    // Reordering or adding an entry changes every hash, and notes would then differ from the
    // hashes kept at the last pass.
    const QJsonArray canonical = {note.text,      note.color,      note.fontSize,
                                  note.bold,      note.italic,     note.underlined,
                                  note.alignment, note.foreground, note.creationTime};
    return QCryptographicHash::hash(QJsonDocument(canonical).toJson(QJsonDocument::Compact),
                                    QCryptographicHash::Sha256)
        .toHex();
}

NoteData SyncNote::conflictVersion(NoteData other, const QDateTime& modified)
{
    const QDateTime when = (modified.isValid() ? modified : QDateTime::currentDateTimeUtc());
    // The time is filled in before the note's text is appended, so a "%1" that the user typed
    // stays as it is.
    other.text = tr("Konflikt beim Abgleich – andere Fassung vom %1:")
                     .arg(when.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm"))) +
                 QStringLiteral("\r\n") + other.text;
    // With the old id the extra note would share the file name of the note it stands beside.
    other.syncId.clear();
    return other;
}
