#pragma once

// What the rescue suites share: the program's branch of a store written and read as plain texts,
// and the store a test works on.
#include "notes/registry.h"
#include "notes/storedatabase.h"

#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

inline const QString Root = QStringLiteral("HKLM");
inline const QStringList Branch = {QStringLiteral("Software"), QStringLiteral("Tavlin"),
                                   QStringLiteral("1.5")};

// Writes the program's branch anew with one note per text, as a save does.
inline void writeNotes(StoreDatabase& db, const QStringList& texts)
{
    QVERIFY(db.begin());
    if (const auto old = db.findKey(Root, Branch)) {
        db.deleteKey(*old);
    }
    const auto branch = db.createKey(Root, Branch);
    QVERIFY(branch);
    db.setValue(*branch, QStringLiteral("Autostart"), RegType::DWord, 0);
    for (int i = 0; i < texts.size(); ++i) {
        const auto note = db.createChildKey(*branch, QStringLiteral("Note%1").arg(i));
        QVERIFY(note);
        db.setValue(*note, QStringLiteral("Text"), RegType::String, texts[i]);
        db.setValue(*note, QStringLiteral("Color"), RegType::DWord, 65535);
    }
    QVERIFY(db.commit());
}

// The texts of the notes in the program's branch, in their order.
inline QStringList readNotes(StoreDatabase& db)
{
    QStringList texts;
    const auto branch = db.findKey(Root, Branch);
    if (!branch) {
        return texts;
    }
    for (const StoreDatabase::SubKey& sub : db.subKeys(*branch)) {
        const auto text = db.value(sub.id, QStringLiteral("Text"));
        texts.append(text ? text->data.toString() : QString());
    }
    return texts;
}

// The store the test works on, one at a time as the program holds it. A suite's init() and
// cleanup() give every test a fresh one in a folder of its own.
class StoreUnderTest {
protected:
    StoreDatabase& openStore(const QString& path)
    {
        m_db.reset();
        m_db = std::make_unique<StoreDatabase>(path);
        return *m_db;
    }
    void openFreshStore()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_path = m_dir->filePath(QStringLiteral("store.sqlite"));
        openStore(m_path);
    }
    void closeStore() { m_db->close(); }

    std::unique_ptr<StoreDatabase> m_db;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
};
