#pragma once

// Records and notes the export record suites share: the record of the format description, the
// note it holds, and notes built to cover every field.
#include "exchange/exportrecord.h"
#include "platform/cp1252.h"

#include <QBuffer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <iterator>

Q_DECLARE_METATYPE(NoteData)

namespace ExportRecordFixture {

// A note written to an export file of its own and read back: what writing said, how reading
// ended, and the records read. A file that cannot be made, or opened again, shows as
// WriteFailed or Damaged.
struct FileRoundTrip {
    ExportWriteResult written = ExportWriteResult::WriteFailed;
    ExportReadStatus status = ExportReadStatus::Damaged;
    QList<NoteExportRecord> records;
};

inline FileRoundTrip throughAFile(const NoteData& note)
{
    FileRoundTrip trip;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("notes.tvl"));
    {
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            return trip;
        }
        trip.written = writeExportRecord(out, note);
    }
    QFile in(path);
    if (in.open(QIODevice::ReadOnly)) {
        trip.records = readExportRecords(in, &trip.status);
    }
    return trip;
}

// The record of the format description, byte for byte (fromHex skips the spaces).
inline QByteArray example63()
{
    return QByteArray::fromHex("03 00 61 62 63 14 00 30 31 2E 30 32 2E 32 30 30 33 2C 20 31 30 3A "
                               "32 30 3A 33 30 A0 05 00 00 40 0B 00 00 97 0E 00 00 6F 09 00 00 FF "
                               "FF 00 00 00 00 00 00 0C 00 00 00 FF FF 00 00 00 00 FF FF");
}

inline NoteData exampleNote()
{
    NoteData d;
    d.text = QStringLiteral("abc");
    d.creationTime = QStringLiteral("01.02.2003, 10:20:30");
    d.left = 1440;
    d.top = 2880;
    d.width = 3735;
    d.height = 2415;
    d.color = NoteColor::Yellow;
    d.alignment = NoteAlignment::Left;
    d.fontSize = 12;
    d.bold = true;
    d.italic = false;
    d.underlined = false;
    d.foreground = true;
    return d;
}

inline QByteArray recordBytes(const NoteData& d)
{
    ExportWriteResult result = ExportWriteResult::WriteFailed;
    const QByteArray bytes = encodeExportRecord(NoteExportRecord::fromNote(d), &result);
    if (result != ExportWriteResult::Ok) {
        qFatal("fixture note does not encode");
    }
    return bytes;
}

inline QList<NoteExportRecord> readAll(const QByteArray& bytes, ExportReadStatus* status = nullptr)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return readExportRecords(buffer, status);
}

inline void putI32(QByteArray& bytes, qsizetype at, qint32 v)
{
    qToLittleEndian(v, bytes.data() + at);
}

// Rows of a column "note" (NoteData) that together use every field and its edge values.
inline void addEveryFieldRows()
{
    QTest::addColumn<NoteData>("note");
    const NoteData base = exampleNote();
    NoteData d = base;
    QTest::newRow("example") << d;
    d = base;
    d.text = QString::fromUtf8("Einkaufen\r\nBrot\r\n\r\n  Käse für 5 €\tund „Wein“\r\n");
    QTest::newRow("lines, tabs, umlauts, euro") << d;
    d = base;
    d.text = QStringLiteral("x\ry\nz"); // single CR and LF stay as they are
    QTest::newRow("single CR and LF") << d;
    d = base;
    d.creationTime = QString();
    QTest::newRow("empty creation time") << d;
    d = base;
    d.left = -4500;
    d.top = -15;
    d.width = 1;
    d.height = 2147483647;
    QTest::newRow("extreme geometry") << d;
    d = base;
    d.color = NoteColor::Green;
    d.alignment = NoteAlignment::Right;
    d.fontSize = 8;
    d.bold = false;
    d.italic = true;
    d.foreground = false;
    QTest::newRow("green right 8 italic") << d;
    d = base;
    d.color = NoteColor::Red;
    d.alignment = NoteAlignment::Centre;
    d.fontSize = 25;
    d.bold = false;
    d.underlined = true;
    QTest::newRow("red centre 25 underlined") << d;
    d = base;
    d.color = NoteColor::Blue;
    d.bold = true;
    d.italic = true;
    d.underlined = true;
    d.foreground = true;
    QTest::newRow("blue all flags") << d;
    d = base;
    QByteArray everyByte;
    for (int i = 1; i < 256; ++i) {
        everyByte.append(static_cast<char>(i));
    }
    d.text = Cp1252::decode(everyByte);
    d.creationTime = Cp1252::decode(everyByte);
    QTest::newRow("every byte but NUL") << d;
}

// Random notes and damaged files for the fuzzing cases.
inline QString randomText(QRandomGenerator& rng, int maxLength)
{
    static const char16_t pool[] = {u'a',   u'Z',   u' ',   u'\r',  u'\n',  u'\t', 0x20AC, 0x00E4,
                                    0x0081, 0x4E2D, 0x0000, 0xD83D, 0x2028, u'?',  0x00FF};
    QString s;
    const int n = rng.bounded(maxLength + 1);
    for (int i = 0; i < n; ++i) {
        s.append(QChar(pool[rng.bounded(int(std::size(pool)))]));
    }
    return s;
}

inline NoteData randomNote(QRandomGenerator& rng)
{
    NoteData d;
    do {
        d.text = randomText(rng, 40);
    } while (d.text.isEmpty());
    d.creationTime = randomText(rng, 25);
    d.color = NoteColor::Palette[rng.bounded(4)];
    d.fontSize = rng.bounded(MinFontSize, MaxFontSize + 1);
    d.bold = rng.bounded(2);
    d.italic = rng.bounded(2);
    d.underlined = rng.bounded(2);
    d.alignment = rng.bounded(3);
    d.foreground = rng.bounded(2);
    d.left = rng.bounded(-20000, 40000);
    d.top = rng.bounded(-20000, 40000);
    d.width = rng.bounded(1, 40000);
    d.height = rng.bounded(1, 40000);
    return d;
}

inline QByteArray mutate(QRandomGenerator& rng, QByteArray bytes)
{
    const int edits = rng.bounded(1, 5);
    for (int e = 0; e < edits; ++e) {
        const int at = bytes.isEmpty() ? 0 : rng.bounded(int(bytes.size()));
        switch (rng.bounded(6)) {
        case 0: // flip a bit
            if (!bytes.isEmpty()) {
                bytes[at] = char(bytes[at] ^ (1 << rng.bounded(8)));
            }
            break;
        case 1: // overwrite a byte
            if (!bytes.isEmpty()) {
                bytes[at] = char(rng.bounded(256));
            }
            break;
        case 2: // insert bytes
            bytes.insert(at, QByteArray(rng.bounded(1, 8), char(rng.bounded(256))));
            break;
        case 3: // delete bytes
            bytes.remove(at, rng.bounded(1, 8));
            break;
        case 4: // cut
            bytes.truncate(at);
            break;
        case 5: { // a length field of extreme value somewhere
            static const quint16 lengths[] = {0, 1, 0x7FFF, 0x8000, 0xFFFF};
            if (bytes.size() >= 2) {
                qToLittleEndian(lengths[rng.bounded(5)],
                                bytes.data() + qMin(at, int(bytes.size()) - 2));
            }
            break;
        }
        }
    }
    return bytes;
}

// The mutated files of the fuzzing: file i of the run with the given seed, made the same way
// whichever suite asks.
struct MutatedFiles {
    explicit MutatedFiles(quint32 seed) : rng(seed) {}
    QByteArray next()
    {
        QByteArray file;
        const int n = rng.bounded(1, 5);
        for (int k = 0; k < n; ++k) {
            file += encodeExportRecord(NoteExportRecord::fromNote(randomNote(rng)));
        }
        return mutate(rng, file);
    }
    QRandomGenerator rng;
};

} // namespace ExportRecordFixture
