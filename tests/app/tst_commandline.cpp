/*
 * Checks how a raw command line is split into items, and how a list of items plus the "already
 * running" flag becomes a run mode and a file list. Each half is a table whose rows reach one test
 * function through the column names, so a new case needs only a new row. The halves share no data:
 * decideRun gets lists written out here, so the slash in "/a.tvl" belongs to a path and is no
 * separator.
 */
#include "app/commandline.h"
#include "support/coretestenv.h"

Q_DECLARE_METATYPE(RunMode)

class tst_CommandLine : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void parse_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QStringList>("items");
        QTest::newRow("print and a file") << "/[print] /C:\\Ablage\\Notizen.tvl"
                                          << QStringList{"[print]", "C:\\Ablage\\Notizen.tvl"};
        QTest::newRow("two files") << "/a.tvl /b.tvl" << QStringList{"a.tvl", "b.tvl"};
        QTest::newRow("inner spaces stay")
            << "/C:\\Eigene Dateien\\x.tvl" << QStringList{"C:\\Eigene Dateien\\x.tvl"};
        // Each slash starts an item even without a space before it: the first opens an empty item,
        // the second opens "x".
        QTest::newRow("double slash") << "//x" << QStringList{"", "x"};
        QTest::newRow("trailing space stays") << "/a.tvl " << QStringList{"a.tvl "};
        QTest::newRow("one slash") << "/" << QStringList{""};
        // Still one empty item, as for "/", and not an empty list; decideRun tells the two apart.
        QTest::newRow("empty line") << "" << QStringList{""};
        QTest::newRow("quotes stay") << "/\"a b.tvl\"" << QStringList{"\"a b.tvl\""};
        QTest::newRow("text before the first slash is ignored")
            << "xy /a.tvl" << QStringList{"a.tvl"};
        // Only one space before a slash belongs to the separator; the other stays, giving "a ".
        QTest::newRow("several spaces before a slash") << "/a  /b" << QStringList{"a ", "b"};
    }
    void parse()
    {
        QFETCH(QString, raw);
        QTEST(parseCommandLine(raw), "items");
    }

    void decide_data()
    {
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<bool>("running");
        QTest::addColumn<RunMode>("mode");
        QTest::addColumn<QStringList>("files");
        QTest::newRow("plain start") << QStringList{} << false << RunMode::Normal << QStringList{};
        QTest::newRow("second plain start")
            << QStringList{} << true << RunMode::OpenMenu << QStringList{};
        QTest::newRow("import alone") << QStringList{"/a.tvl", "/b.tvl"} << false
                                      << RunMode::ImportOnce << QStringList{"/a.tvl", "/b.tvl"};
        QTest::newRow("hand over")
            << QStringList{"/a.tvl"} << true << RunMode::HandOver << QStringList{"/a.tvl"};
        QTest::newRow("print") << QStringList{"[print]", "/a.tvl"} << false << RunMode::PrintOnce
                               << QStringList{"/a.tvl"};
        // Printing wins over handing over: with the same file but no marker, a running instance
        // gives HandOver.
        QTest::newRow("print ignores a running instance")
            << QStringList{"[print]", "/a.tvl"} << true << RunMode::PrintOnce
            << QStringList{"/a.tvl"};
        QTest::newRow("print without file")
            << QStringList{"[print]"} << false << RunMode::PrintOnce << QStringList{};
        QTest::newRow("long print option") << QStringList{"--print", "/a.tvl"} << false
                                           << RunMode::PrintOnce << QStringList{"/a.tvl"};
        // In second place the marker is an ordinary item and stays in the file list.
        QTest::newRow("print marker only as first item")
            << QStringList{"/a.tvl", "[print]"} << false << RunMode::ImportOnce
            << QStringList{"/a.tvl", "[print]"};
        QTest::newRow("print marker is case-sensitive")
            << QStringList{"[Print]"} << false << RunMode::ImportOnce << QStringList{"[Print]"};
        // An empty item counts as an item, so this is an import and not the Normal start that an
        // empty list gives.
        QTest::newRow("empty item asks")
            << QStringList{""} << false << RunMode::ImportOnce << QStringList{""};
    }
    void decide()
    {
        QFETCH(QStringList, items);
        QFETCH(bool, running);
        QFETCH(RunMode, mode);
        QFETCH(QStringList, files);
        const RunDecision d = decideRun(items, running);
        QCOMPARE(d.mode, mode);
        QCOMPARE(d.files, files);
    }
};

TAVLIN_CORE_TEST_MAIN(tst_CommandLine)
#include "tst_commandline.moc"
