/*
 * Checks how a note becomes a JSON sync file and comes back. Notes go through SyncNote::toJson and
 * fromJson, which yields either a note or an error text, and the results are compared by value and
 * by contentHash. Place and size stay out of both the file and the hash, so the comparisons allow
 * for that. Further tests cover colour names, the sorting of file names into kinds, and the note
 * built from the losing side of a conflict. Qt Test runs a slot once per row of the slot with the
 * same name plus _data.
 */
#include "support/coretestenv.h"
#include "support/samplenote.h"
#include "sync/syncnote.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <functional>

namespace {

// The 125 milliseconds show up a writer or reader that cuts times to whole seconds, and UTC makes
// the expected text end in Z on any machine.
const QDateTime Modified(QDate(2026, 12, 31), QTime(23, 59, 58, 125), Qt::UTC);

// The note as a file brings it: its shared values and id, place and size those of a new note.
NoteData sharedPart(NoteData note)
{
    const NoteData fresh;
    note.setGeometry(fresh.geometry());
    return note;
}

} // namespace

// QFETCH and addColumn pass values through QVariant, so both types must be known to the meta type
// system before the class below uses them.
Q_DECLARE_METATYPE(NoteData)
Q_DECLARE_METATYPE(SyncNote::NameKind)

class tst_SyncNote : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void roundTripKeepsEveryValueAndCharacter_data()
    {
        QTest::addColumn<NoteData>("note");
        auto row = [](const char* name, int i, const QString& text) {
            NoteData n = sampleNote(i, text);
            // fromJson refuses a note without an id, so each row has to bring one.
            n.syncId = newSyncId();
            QTest::newRow(name) << n;
        };
        row("umlauts", 0, QStringLiteral("Müsli, Brötchen & Käse – ß"));
        row("emoji", 1,
            QStringLiteral("👍🏽 Familie 👨‍👩‍👧 🇩🇪 und ein Kuchen 🎂"));
        row("line breaks", 2, QStringLiteral("erste Zeile\r\nzweite\ndritte\r\n\r\n"));
        // JSON has to escape the quotes, the backslash, the tab and the control character U+0001;
        // all must come back as single characters.
        row("json specials", 3, QStringLiteral("\"zitiert\" \\ Schrägstrich / \t Tab \u0001"));
        // An empty text is a valid note, whereas a file with no text field at all is refused in
        // unreadableInputs.
        row("empty", 4, QString());
        // The different ending makes a cut visible: the text has 20004 characters, and losing the
        // tail would lose "Ende".
        row("long", 5, QString(20000, QChar(u'x')) + QStringLiteral("Ende"));
        NoteData centred = sampleNote(6, QStringLiteral("mittig"));
        centred.alignment = NoteAlignment::Centre;
        centred.foreground = true;
        centred.syncId = QStringLiteral("handgemacht_1");
        QTest::newRow("centred, on top, own id") << centred;
        NoteData odd = sampleNote(7, QStringLiteral("eigene Farbe"));
        // Red is the lowest byte of a stored colour, so 0x123456 means red 0x56, green 0x34, blue
        // 0x12, and its name would be #563412.
        odd.color = 0x123456;
        odd.syncId = newSyncId();
        QTest::newRow("colour outside the palette") << odd;
        NoteData huge = odd;
        // Only bits above the three colour bytes are set. The lower 24 bits equal black, and a
        // #rrggbb name has no room for the rest.
        huge.color = 0x7f000000;
        QTest::newRow("colour no picker makes") << huge;
    }
    void roundTripKeepsEveryValueAndCharacter()
    {
        QFETCH(NoteData, note);
        const QByteArray bytes = SyncNote::toJson(note, Modified);
        const SyncNote::Parsed parsed = SyncNote::fromJson(bytes);
        // QVERIFY2 leaves the function on failure, so the lines below may dereference the optional
        // note.
        QVERIFY2(parsed.note, qPrintable(parsed.error));
        QCOMPARE(*parsed.note, sharedPart(note));
        QCOMPARE(parsed.modified, Modified);
        // Qt's own parser reads the bytes again, because a key misspelt alike in toJson and
        // fromJson would still survive the round trip.
        const QJsonObject o = QJsonDocument::fromJson(bytes).object();
        QCOMPARE(o.value(QLatin1String("format")).toString(), QStringLiteral("tavlin-note"));
        QCOMPARE(o.value(QLatin1String("version")).toInt(), 1);
        QCOMPARE(o.value(QLatin1String("id")).toString(), note.syncId);
        QCOMPARE(o.value(QLatin1String("text")).toString(), note.text);
        QCOMPARE(o.value(QLatin1String("created")).toString(), note.creationTime);
        QCOMPARE(o.value(QLatin1String("modified")).toString(),
                 QStringLiteral("2026-12-31T23:59:58.125Z"));
        // The left note has the default geometry and the right one its own, so this also needs the
        // hash to leave geometry out.
        QCOMPARE(SyncNote::contentHash(*parsed.note), SyncNote::contentHash(note));
    }

    void emojiAndUmlautsAreWrittenAsUtf8()
    {
        NoteData n;
        n.text = QStringLiteral("Grüße 😀");
        n.syncId = newSyncId();
        const QByteArray bytes = SyncNote::toJson(n, Modified);
        // The literal is split because a hex escape takes in every hex digit that follows: without
        // the break, the "e" of "Grüße" would become part of \x9f.
        QVERIFY(bytes.contains("Gr\xc3\xbc\xc3\x9f"
                               "e \xf0\x9f\x98\x80"));
        QVERIFY(!bytes.contains("\\u"));
    }

    // Stored colours run opposite to the names: the mixed row is 0x563412 as a number but #123456
    // as a name. Green, black and white look the same with red and blue swapped, so only the other
    // rows can catch such a swap.
    void colourBothWays_data()
    {
        QTest::addColumn<qint32>("stored");
        QTest::addColumn<QString>("name");
        QTest::newRow("yellow") << NoteColor::Yellow << QStringLiteral("#ffff00");
        QTest::newRow("green") << NoteColor::Green << QStringLiteral("#00ff00");
        QTest::newRow("red") << NoteColor::Red << QStringLiteral("#ff0000");
        QTest::newRow("blue") << NoteColor::Blue << QStringLiteral("#00ffff");
        QTest::newRow("black") << qint32(0) << QStringLiteral("#000000");
        QTest::newRow("white") << qint32(0xffffff) << QStringLiteral("#ffffff");
        // red 0x12, green 0x34, blue 0x56
        QTest::newRow("mixed") << qint32(0x12 + 256 * 0x34 + 65536 * 0x56)
                               << QStringLiteral("#123456");
    }
    void colourBothWays()
    {
        QFETCH(qint32, stored);
        QFETCH(QString, name);
        QCOMPARE(SyncNote::colorName(stored), name);
        QCOMPARE(SyncNote::colorFromName(name), std::optional<qint32>(stored));
        // colorName writes lower case, but names typed by hand in capitals must be read too.
        QCOMPARE(SyncNote::colorFromName(name.toUpper()), std::optional<qint32>(stored));
    }

    // A name is a hash sign and exactly six hex digits. QColor would be more generous: it knows
    // "#fff" and "yellow", and reads "#ffff0080" with alpha first.
    void colourNamesThatAreNone_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("empty") << QString();
        QTest::newRow("no hash") << QStringLiteral("ffff00");
        QTest::newRow("short") << QStringLiteral("#fff");
        QTest::newRow("not hex") << QStringLiteral("#gghhii");
        QTest::newRow("with alpha") << QStringLiteral("#ffff0080");
        QTest::newRow("word") << QStringLiteral("yellow");
    }
    void colourNamesThatAreNone()
    {
        QFETCH(QString, name);
        // The answer is no value rather than a default; the fallback to yellow appears only when a
        // whole note is read, as with "lila" in missingAndUnknownFieldsTakeDefaults.
        QVERIFY(!SyncNote::colorFromName(name));
    }

    void unreadableInputs_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("not json") << QByteArray("Einkaufsliste: Milch, Brot");
        QTest::newRow("cut off") << QByteArray("{\"id\": \"a1\", \"text\": \"hal");
        QTest::newRow("array") << QByteArray("[\"a1\", \"text\"]");
        QTest::newRow("number") << QByteArray("42");
        QTest::newRow("empty object") << QByteArray("{}");
        QTest::newRow("no text") << QByteArray("{\"format\": \"tavlin-note\", \"id\": \"a1\"}");
        QTest::newRow("text no string") << QByteArray("{\"id\": \"a1\", \"text\": 7}");
        QTest::newRow("no id") << QByteArray("{\"format\": \"tavlin-note\", \"text\": \"x\"}");
        QTest::newRow("id no string") << QByteArray("{\"id\": 12, \"text\": \"x\"}");
        // SyncNote::fileName turns an id into a file name, so an id must not contain path
        // separators.
        QTest::newRow("id a path") << QByteArray("{\"id\": \"../etc/passwd\", \"text\": \"x\"}");
        // A wrong format is refused, but a missing one is not: missingAndUnknownFieldsTakeDefaults
        // reads a file without it.
        QTest::newRow("other format")
            << QByteArray("{\"format\": \"calendar\", \"id\": \"a1\", \"text\": \"x\"}");
        // Only the two leading bytes belong to UTF-16; the rest is a readable UTF-8 note. Neither
        // byte can occur in valid UTF-8.
        QTest::newRow("utf-16")
            << QStringLiteral("{\"id\": \"a1\", \"text\": \"x\"}").toUtf8().prepend("\xff\xfe");
    }
    void unreadableInputs()
    {
        QFETCH(QByteArray, bytes);
        const SyncNote::Parsed parsed = SyncNote::fromJson(bytes);
        QVERIFY(!parsed.note);
        QVERIFY(!parsed.error.isEmpty());
    }

    // Only id and text are required. Bad values, unknown keys and a higher version do not make the
    // file unreadable; each bad value falls back on its own.
    void missingAndUnknownFieldsTakeDefaults()
    {
        const SyncNote::Parsed parsed = SyncNote::fromJson(
            "{\"id\": \"a1\", \"text\": \"kurz\", \"fontSize\": 99, \"alignment\": \"justify\",\n"
            "\"color\": \"lila\", \"future\": {\"x\": 1}, \"version\": 2}");
        QVERIFY2(parsed.note, qPrintable(parsed.error));
        const NoteData& n = *parsed.note;
        QCOMPARE(n.syncId, QStringLiteral("a1"));
        QCOMPARE(n.text, QStringLiteral("kurz"));
        // A size of 99 is replaced by the default, not trimmed to the nearest permitted size.
        QCOMPARE(n.fontSize, DefaultFontSize);
        QCOMPARE(n.alignment, NoteAlignment::Left);
        QCOMPARE(n.color, NoteColor::Yellow);
        QCOMPARE(n.creationTime, NoteData().creationTime);
        QVERIFY(!n.bold && !n.italic && !n.underlined && !n.foreground);
        // Without a time in the file the result is an invalid QDateTime, not the current time, so
        // a caller can tell that it was missing.
        QVERIFY(!parsed.modified.isValid());
    }

    void hashIgnoresPlaceSizeIdAndTime()
    {
        NoteData a = sampleNote(3, QStringLiteral("gleich"));
        a.syncId = newSyncId();
        NoteData b = a;
        b.setGeometry(QRectF(99, 999, 5000, 6000));
        b.syncId = newSyncId();
        QCOMPARE(SyncNote::contentHash(b), SyncNote::contentHash(a));
        // The two files differ only in their modified time, three days apart, and must still give
        // the same hash.
        QCOMPARE(SyncNote::contentHash(*SyncNote::fromJson(SyncNote::toJson(a, Modified)).note),
                 SyncNote::contentHash(
                     *SyncNote::fromJson(SyncNote::toJson(a, Modified.addDays(3))).note));
        QCOMPARE(SyncNote::contentHash(a).size(), 64);
    }

    // The counterpart to hashIgnoresPlaceSizeIdAndTime: each row changes one value of a copy, and
    // the hash must follow. A new shared field needs a row here.
    void hashTellsEverySharedValue_data()
    {
        QTest::addColumn<std::function<void(NoteData&)>>("change");
        using Change = std::function<void(NoteData&)>;
        // Every lambda has a type of its own, so each is wrapped in Change to match the type that
        // addColumn declared.
        QTest::newRow("text") << Change([](NoteData& n) { n.text += u'.'; });
        // The base text is "a\nb", so this row fails if the hash treats both kinds of line break
        // as equal.
        QTest::newRow("line break kind") << Change([](NoteData& n) { n.text = "a\r\nb"; });
        QTest::newRow("colour") << Change([](NoteData& n) { n.color = NoteColor::Blue; });
        // Rows that set a fixed value work only while the base note holds another one; a default
        // size of 20 would leave nothing changed.
        QTest::newRow("font size") << Change([](NoteData& n) { n.fontSize = 20; });
        QTest::newRow("bold") << Change([](NoteData& n) { n.bold = !n.bold; });
        QTest::newRow("italic") << Change([](NoteData& n) { n.italic = !n.italic; });
        QTest::newRow("underlined") << Change([](NoteData& n) { n.underlined = !n.underlined; });
        QTest::newRow("alignment") << Change([](NoteData& n) { n.alignment = 2; });
        QTest::newRow("on top") << Change([](NoteData& n) { n.foreground = !n.foreground; });
        QTest::newRow("created") << Change([](NoteData& n) { n.creationTime += u'!'; });
    }
    void hashTellsEverySharedValue()
    {
        QFETCH(std::function<void(NoteData&)>, change);
        NoteData a;
        a.text = QStringLiteral("a\nb");
        a.color = NoteColor::Yellow;
        NoteData b = a;
        change(b);
        QVERIFY(SyncNote::contentHash(a) != SyncNote::contentHash(b));
    }

    void fileNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<SyncNote::NameKind>("kind");
        QTest::addColumn<QString>("syncId");
        using K = SyncNote::NameKind;
        const QString id = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");
        QTest::newRow("note") << id + ".json" << K::Note << id;
        QTest::newRow("hand made")
            << QStringLiteral("Einkäufe_2.json") << K::Note << QStringLiteral("Einkäufe_2");
        // A conflict copy yields the id of the note it was split from, without the added part, so
        // the two can be matched.
        QTest::newRow("syncthing")
            << id + ".sync-conflict-20261231-235959-7ABCDEF.json" << K::ConflictCopy << id;
        QTest::newRow("nextcloud")
            << id + " (conflicted copy 2026-12-31 235959).json" << K::ConflictCopy << id;
        QTest::newRow("dropbox") << id + " (Anna's conflicted copy 2026-12-31).json"
                                 << K::ConflictCopy << id;
        QTest::newRow("hidden") << QStringLiteral(".stfolder") << K::Ignored << QString();
        QTest::newRow("syncthing temp")
            << ".syncthing." + id + ".json.tmp" << K::Ignored << QString();
        // An ending after .json marks a file still being written. Such names are Ignored, while
        // finished files that are no notes are Foreign; neither gives an id.
        QTest::newRow("being written") << id + ".json.Ab12Cd" << K::Ignored << QString();
        QTest::newRow("part") << id + ".json.part" << K::Ignored << QString();
        QTest::newRow("text file") << QStringLiteral("liesmich.txt") << K::Foreign << QString();
        QTest::newRow("space in name")
            << QStringLiteral("meine notiz.json") << K::Foreign << QString();
        // fileName writes the suffix in lower case, so an id taken from this name would lead back
        // to a different file name.
        QTest::newRow("upper case suffix") << id + ".JSON" << K::Foreign << QString();
    }
    void fileNames()
    {
        QFETCH(QString, name);
        QFETCH(SyncNote::NameKind, kind);
        QFETCH(QString, syncId);
        const SyncNote::Name n = SyncNote::classify(name);
        QCOMPARE(n.kind, kind);
        QCOMPARE(n.syncId, syncId);
        // Only a Note can be rebuilt from its id; for a conflict copy, fileName would give the
        // name of the original.
        if (kind == SyncNote::NameKind::Note) {
            QCOMPARE(SyncNote::fileName(syncId), name);
        }
    }

    void otherVersionSaysSoInItsFirstLine()
    {
        NoteData other = sampleNote(2, QStringLiteral("Fassung vom Laptop\r\nzweite Zeile"));
        other.syncId = newSyncId();
        const QDateTime when(QDate(2026, 11, 3), QTime(8, 5), Qt::LocalTime);
        // The time goes in as UTC but is expected in the text as local time, 08:05, so the test
        // holds in any time zone.
        const NoteData kept = SyncNote::conflictVersion(other, when.toUTC());
        QVERIFY(kept.syncId.isEmpty()); // a note of its own
        QCOMPARE(kept.text, QStringLiteral("Konflikt beim Abgleich – andere Fassung vom 03.11.2026 "
                                           "08:05:\r\nFassung vom Laptop\r\nzweite Zeile"));
        // With text and id put back, the note must equal the original, which shows that
        // conflictVersion changed nothing else that the comparison covers.
        NoteData rest = kept;
        rest.text = other.text;
        rest.syncId = other.syncId;
        QCOMPARE(rest, other);
    }
};

TAVLIN_CORE_TEST_MAIN(tst_SyncNote)
#include "tst_syncnote.moc"
