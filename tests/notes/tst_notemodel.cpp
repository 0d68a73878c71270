#include "notes/basnotes.h"
#include "notes/notedata.h"
#include "notewindow/frmnote.h"
#include "support/testenv.h"

#include <QLabel>

class tst_NoteModel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { TestEnv::freshStore(); }

    void textCleaned_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("cleaned");
        QTest::newRow("CR LF is one space") << "a\r\nb"
                                            << "a b";
        QTest::newRow("ends in a line break") << "a\r\n"
                                              << "a ";
        QTest::newRow("two LF are one space") << "a\n\nb"
                                              << "a b";
        QTest::newRow("two CR are two spaces") << "a\r\rb"
                                               << "a  b";
        QTest::newRow("tab LF is one space") << "a\t\nb"
                                             << "a b";
        QTest::newRow("tab") << "a\tb"
                             << "a b";
        QTest::newRow("only line breaks") << "\r\n\r\n\n"
                                          << "   ";
        QTest::newRow("nothing to clean") << "Grüße"
                                          << "Grüße";
        QTest::newRow("empty") << ""
                               << "";
    }
    void textCleaned()
    {
        QFETCH(QString, text);
        QFETCH(QString, cleaned);
        QCOMPARE(TextCleaned(text), cleaned);
    }

    void displayColor_data()
    {
        QTest::addColumn<int>("depth");
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("shown");
        QTest::newRow("yellow deep") << 24 << 65535 << 9764606;
        QTest::newRow("green deep") << 24 << 65280 << 8257405;
        QTest::newRow("red deep") << 32 << 255 << 8421631;
        QTest::newRow("blue deep") << 16 << 16776960 << 16760101;
        QTest::newRow("outside palette deep is black") << 24 << 0x123456 << 0;
        QTest::newRow("9 bits are more than 256 colours") << 9 << 255 << 8421631;
        QTest::newRow("256 colours as stored") << 8 << 65535 << 65535;
        QTest::newRow("16 colours as stored") << 4 << 16776960 << 16776960;
        QTest::newRow("outside palette shallow as stored") << 8 << 0x123456 << 0x123456;
    }
    void displayColor()
    {
        QFETCH(int, depth);
        QFETCH(int, stored);
        FakeScreen screen(depth);
        QTEST(DisplayColor(stored), "shown");
    }

    void displayColorReadsDepthAtEveryCall()
    {
        FakeScreen screen(24);
        QCOMPARE(DisplayColor(NoteColor::Red), 8421631);
        screen.depth = 8;
        QCOMPARE(DisplayColor(NoteColor::Red), NoteColor::Red);
    }

    void fontSizeReadsRoundedHalfToEven_data()
    {
        QTest::addColumn<double>("points");
        QTest::addColumn<int>("read");
        QTest::newRow("12.5") << 12.5 << 12;
        QTest::newRow("13.5") << 13.5 << 14;
        QTest::newRow("12.75") << 12.75 << 13;
    }
    void fontSizeReadsRoundedHalfToEven()
    {
        QFETCH(double, points);
        frmNote note;
        QFont f = note.lblMessage->font();
        f.setPointSizeF(points);
        note.lblMessage->setFont(f);
        QTEST(note.FontNoteSize(), "read");
    }

    void newKeysFollowTheCounter()
    {
        auto* a = new frmNote;
        auto* b = new frmNote;
        AddNewNote(a);
        AddNewNote(b);
        QCOMPARE(a->tag(), QStringLiteral("1"));
        QCOMPARE(b->tag(), QStringLiteral("2"));
        RemoveNote(a);
        auto* c = new frmNote;
        AddNewNote(c);
        QCOMPARE(c->tag(), QStringLiteral("3")); // keys are never reused within a run
        QCOMPARE(CountNotes(), 2);
        QCOMPARE(GetNotes().At(0), b);
        QCOMPARE(GetNotes().At(1), c);
    }

    void countVisibleAndMinimizedByAll()
    {
        QCOMPARE(CountMinimizedByAll(), 0); // no collection yet
        for (int i = 0; i < 3; ++i) {
            AddNewNote(new frmNote);
        }
        QCOMPARE(CountVisibleNotes(), 3);
        noteState().minimizedByAll = std::make_unique<NoteCollection>();
        MinimizedByAll()->Add(GetNotes().At(0), GetNotes().At(0)->tag());
        QCOMPARE(CountMinimizedByAll(), 1);
    }

    void removedNoteLeavesMinimizedByAll()
    {
        auto* a = new frmNote;
        auto* b = new frmNote;
        AddNewNote(a);
        AddNewNote(b);
        noteState().minimizedByAll = std::make_unique<NoteCollection>();
        MinimizedByAll()->Add(a, a->tag());
        MinimizedByAll()->Add(b, b->tag());
        RemoveNote(a);
        QCOMPARE(CountMinimizedByAll(), 1);
        QVERIFY(!MinimizedByAll()->Contains(QStringLiteral("1")));
        QVERIFY(MinimizedByAll()->Contains(QStringLiteral("2")));
    }

    void unloadAllNotesClosesEveryWindow()
    {
        QList<QPointer<frmNote>> windows;
        for (int i = 0; i < 4; ++i) {
            auto* n = new frmNote;
            n->show();
            AddNewNote(n);
            windows.append(n);
        }
        UnloadAllNotes();
        QCOMPARE(CountNotes(), 0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (const QPointer<frmNote>& w : windows) {
            QVERIFY(w.isNull());
        }
    }

    void geometryStaysExactInTwips()
    {
        FakeScreen screen(24, 15, 15);
        frmNote note;
        note.Move(-1003, 1507, 3735, 2415);
        QCOMPARE(note.Left(), -1003.0);
        QCOMPARE(note.Top(), 1507.0);
        QCOMPARE(note.pos(), QPoint(-67, 100));
        QCOMPARE(note.size(), QSize(249, 161));
    }

    void textIsPlain()
    {
        frmNote note;
        note.SetText(QStringLiteral("Salz & Pfeffer <b>"));
        QCOMPARE(note.lblMessage->textFormat(), Qt::PlainText);
        QCOMPARE(note.Text(), QStringLiteral("Salz & Pfeffer <b>"));
    }

    void sanitizedRepairsOnlyWhatIsOutOfRange()
    {
        NoteData d;
        d.alignment = 2;
        d.fontSize = 8;
        d.color = 42;
        QCOMPARE(sanitized(d), d);
        d.alignment = 3;
        d.fontSize = 26;
        const NoteData s = sanitized(d);
        QCOMPARE(s.alignment, 0);
        QCOMPARE(s.fontSize, 12);
        QCOMPARE(s.color, 42);
    }
};

TAVLIN_TEST_MAIN(tst_NoteModel)
#include "tst_notemodel.moc"
