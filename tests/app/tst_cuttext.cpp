// Every window of the program, opened at the desktop's font and at a large one, must give each
// text the room it needs: no label, button, check box, option, spin box, combo box or frame title
// may cut its text. CTest runs the suite once per scale (QT_SCALE_FACTOR 1, 1.5 and 2, see
// tests/CMakeLists.txt); the fonts are rows of the table here.
#include "addressbook/addressbook.h"
#include "addressbook/addressbookdialog.h"
#include "addressbook/addressentrydialog.h"
#include "app/aboutdialog.h"
#include "app/splashscreen.h"
#include "exchange/exportdialog.h"
#include "exchange/importdialog.h"
#include "mail/maildialog.h"
#include "network/recipienttransfer.h"
#include "network/senddialog.h"
#include "network/sendprogressdialog.h"
#include "notewindow/noteeditordialog.h"
#include "print/fakeprinting.h"
#include "print/printdialog.h"
#include "print/printprogressdialog.h"
#include "rescue/backuprestoredialog.h"
#include "rescue/notesearchdialog.h"
#include "selection/fakenotes.h"
#include "support/testenv.h"
#include "sync/syncdialog.h"
#include "sync/syncpassword.h"

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionToolButton>
#include <QTextDocument>
#include <QToolButton>
#include <functional>
#include <memory>

namespace {

// What each window is made from: a few notes, an address book with an entry, a backup.
struct Fixture {
    NoteList notes;
    AddressBook book;
    QList<StoreBackup::Info> backups;
    FakePrinterService printers;

    // Fills the data with ordinary German texts, umlauts and "ß" included, so that lists and
    // fields have something to show when a window is measured.
    Fixture()
    {
        notes.add(QStringLiteral("Zahnarzt am Dienstag um 9 Uhr"));
        notes.add(QStringLiteral("Blumen gießen, Müll rausbringen"));
        notes.add(QStringLiteral("Geburtstag von Änne: Geschenk besorgen"));
        book.add(AddressBookEntry{QStringLiteral("Arbeitsplatz"), QStringLiteral("192.168.10.24"),
                                  QStringLiteral("Büro im ersten Stock")});
        StoreBackup::Info backup;
        backup.filePath = QStringLiteral("/tmp/store-2026-12-30.sqlite");
        backup.made = QDateTime(QDate(2026, 12, 30), QTime(16, 6, 24));
        backup.noteCount = 12;
        backups.append(backup);
        printers.names = {QStringLiteral("Laserdrucker_Flur")};
        // Has to follow the line that fills names, since first() needs a list that is not empty.
        printers.defaultName = printers.names.first();
    }
};

using WindowMaker = std::function<QWidget*(Fixture&)>;

// Names a widget in a failure message. The class name is added because an object name may be
// empty, which would leave nothing to find the widget by.
QString widgetName(const QWidget* w)
{
    return QStringLiteral("%1 (%2)").arg(w->objectName(),
                                         QString::fromLatin1(w->metaObject()->className()));
}

QString sizeText(QSize s)
{
    return QStringLiteral("%1 x %2").arg(s.width()).arg(s.height());
}

// The room a button gives its text: the style's contents rectangle, less the icon.
QRect buttonTextRoom(const QAbstractButton* button)
{
    QStyleOptionButton option;
    // initFrom() takes over the widget's general state, such as its rectangle, font metrics and
    // direction, but nothing specific to buttons; text and icon are therefore set by hand below.
    option.initFrom(button);
    option.text = button->text();
    option.icon = button->icon();
    option.iconSize = button->iconSize();
    // A push button is assumed unless a cast says otherwise. Check boxes and radio buttons need
    // their own element because their indicator takes part of the width.
    QStyle::SubElement element = QStyle::SE_PushButtonContents;
    if (qobject_cast<const QCheckBox*>(button)) {
        element = QStyle::SE_CheckBoxContents;
    } else if (qobject_cast<const QRadioButton*>(button)) {
        element = QStyle::SE_RadioButtonContents;
    }
    QRect room = button->style()->subElementRect(element, &option, button);
    if (!button->icon().isNull()) {
        // The icon's width and a gap of 4 pixels go off the left side: with an icon 16 pixels wide
        // the text room starts 20 pixels further right.
        room.setLeft(room.left() + button->iconSize().width() + 4);
    }
    return room;
}

// The room the text field of a spin box or an editable combo box gives a text: its contents
// less its text margins and the two pixels the line edit keeps free on each side.
int lineEditTextRoom(const QLineEdit* edit)
{
    const QMargins margins = edit->textMargins();
    return edit->contentsRect().width() - margins.left() - margins.right() - 4;
}

// Where `w` cuts its text, a sentence saying how; empty where the text fits.
QString cutOf(const QWidget* w)
{
    // The widget's own metrics, so that a font differing from the application's is measured as it
    // is drawn.
    const QFontMetrics metrics = w->fontMetrics();
    // Shared comparison for all kinds of widget: both directions must fit, and an exact fit is
    // enough. A need of 120 x 17 in a room of 118 x 20 is reported for its width. Callers pass 0
    // for a direction that shall not count.
    const auto tooSmall = [&](const QString& text, QSize need, QSize room) {
        if (need.width() <= room.width() && need.height() <= room.height()) {
            return QString();
        }
        return QStringLiteral("%1 needs %2 for its text \"%3\", has %4")
            .arg(widgetName(w), sizeText(need), text, sizeText(room));
    };

    if (const auto* label = qobject_cast<const QLabel*>(w)) {
        const QString text = label->text();
        if (text.isEmpty() || !label->pixmap().isNull()) {
            return QString();
        }
        // A wrapping label takes its width as given, so the same width stands on both sides and
        // only the height can fail: the text may wrap into more lines than the label is tall.
        if (label->wordWrap()) {
            const int need = label->heightForWidth(label->width());
            return tooSmall(text, QSize(label->width(), need), label->size());
        }
        // AutoText is resolved by Qt's own test for rich text. Measured as plain text, the tags
        // would count as visible characters, so for rich text the label's size hint is asked
        // instead.
        const bool rich = label->textFormat() == Qt::RichText ||
                          (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
        if (rich) {
            return tooSmall(text, label->minimumSizeHint(), label->size());
        }
        const QRect room = label->contentsRect().marginsRemoved(
            QMargins(label->margin(), label->margin(), label->margin(), label->margin()));
        // Only a label with a buddy treats "&" as the mark of a shortcut: "&Name" is then measured
        // as "Name". Without a buddy the "&" is drawn and needs its room.
        const int flags = label->buddy() ? Qt::TextShowMnemonic : 0;
        return tooSmall(text, metrics.size(flags, text), room.size());
    }

    if (const auto* frame = qobject_cast<const QGroupBox*>(w)) {
        // The frame's title: its smallest width is the one that shows the whole title.
        if (frame->title().isEmpty()) {
            return QString();
        }
        // The height needed is given as 0, so only the width is compared.
        return tooSmall(frame->title(), QSize(frame->minimumSizeHint().width(), 0), frame->size());
    }

    // Must stand before the QAbstractButton branch: a tool button is one too and would otherwise
    // be measured with the contents rectangle of a push button.
    if (const auto* tool = qobject_cast<const QToolButton*>(w)) {
        if (tool->text().isEmpty() || tool->toolButtonStyle() == Qt::ToolButtonIconOnly) {
            return QString();
        }
        // The style draws the text inside the button's frame.
        QStyleOptionToolButton option;
        option.initFrom(tool);
        const int frame = tool->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, tool);
        // The frame goes off all four sides: a button of 60 x 24 with a frame of 2 leaves 56 x 20
        // for the text.
        return tooSmall(tool->text(), metrics.size(Qt::TextShowMnemonic, tool->text()),
                        tool->rect().adjusted(frame, frame, -frame, -frame).size());
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(w)) {
        if (button->text().isEmpty()) {
            return QString();
        }
        return tooSmall(button->text(), metrics.size(Qt::TextShowMnemonic, button->text()),
                        buttonTextRoom(button).size());
    }

    if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(w)) {
        // Looked up as a child because QAbstractSpinBox keeps its lineEdit() accessor protected.
        const QLineEdit* edit = spin->findChild<QLineEdit*>();
        if (!edit) {
            return QString();
        }
        // The current text counts for every kind of spin box; only a QSpinBox also has its limits
        // tried below.
        QStringList texts{spin->text()};
        if (const auto* intSpin = qobject_cast<const QSpinBox*>(spin)) {
            // Both limits are tried because the smaller number can be the wider text: in a range
            // from -100 to 99 it is the minimum.
            for (int value : {intSpin->minimum(), intSpin->maximum()}) {
                texts.append(intSpin->prefix() + intSpin->locale().toString(value) +
                             intSpin->suffix());
            }
        }
        QString widest;
        for (const QString& text : texts) {
            // Compared in pixels, not characters. If all texts are empty, widest stays empty and
            // needs no width.
            if (metrics.horizontalAdvance(text) > metrics.horizontalAdvance(widest)) {
                widest = text;
            }
        }
        return tooSmall(widest, QSize(metrics.horizontalAdvance(widest), metrics.height()),
                        QSize(lineEditTextRoom(edit), edit->contentsRect().height()));
    }

    if (const auto* combo = qobject_cast<const QComboBox*>(w)) {
        const QString text = combo->currentText();
        if (combo->isEditable()) {
            // A typed text may be longer than the field and scrolls; only its height counts.
            const QLineEdit* edit = combo->lineEdit();
            return tooSmall(text, QSize(0, metrics.height()),
                            QSize(lineEditTextRoom(edit), edit->contentsRect().height()));
        }
        // Here the style says how much is left for the text beside the arrow. Only the current
        // entry is measured, not the others in the list.
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.currentText = text;
        const QRect room = combo->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                          QStyle::SC_ComboBoxEditField, combo);
        return tooSmall(text, QSize(metrics.horizontalAdvance(text), metrics.height()),
                        room.size());
    }
    return QString();
}

// Gathers the complaints of all widgets inside the window, at any depth, so that one run reports
// every cut and not just the first.
QStringList cutTexts(const QWidget* window)
{
    QStringList cuts;
    for (const QWidget* w : window->findChildren<QWidget*>()) {
        // findChildren() also returns widgets that belong to a window of their own, such as a
        // popup, and those on hidden pages. Neither is part of what this window shows, and hidden
        // ones may never have been laid out.
        if (w->window() != window || !w->isVisibleTo(window)) {
            continue;
        }
        const QString cut = cutOf(w);
        if (!cut.isEmpty()) {
            cuts.append(cut);
        }
    }
    return cuts;
}

} // namespace

// Runs one test per window and font size. The table takes its window names from makers(), and the
// test looks the name up there again to build the window, so an entry in makers() is all a new
// window needs.
class tst_CutText : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Read before any row changes the application font; each row starts from this copy and
        // puts it back.
        m_desktopFont = QApplication::font();
        qInfo("scale %s, device pixel ratio %g, desktop font %s",
              qgetenv("QT_SCALE_FACTOR").isEmpty() ? "1" : qgetenv("QT_SCALE_FACTOR").constData(),
              qApp->devicePixelRatio(), qPrintable(m_desktopFont.toString()));
    }

    void everyTextFits_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<qreal>("pointSize");
        // Only the names are used here; no window is built while the table is filled.
        const QStringList windows = makers().keys();
        // 0 stands for the desktop's own font. With the 20 windows of makers() this makes 40 rows,
        // named for example "import, 16 pt font".
        for (qreal size : {0.0, 16.0}) {
            for (const QString& window : windows) {
                QTest::addRow("%s, %s", qPrintable(window),
                              size > 0 ? "16 pt font" : "desktop font")
                    << window << size;
            }
        }
    }

    // Each window at its own size as the program opens it, and at its smallest: neither may
    // cut a text.
    void everyTextFits()
    {
        QFETCH(QString, window);
        QFETCH(qreal, pointSize);
        QFont font = m_desktopFont;
        if (pointSize > 0) {
            font.setPointSizeF(pointSize);
        }
        // Set before the window is made, so that whatever its constructor computes from the font
        // already uses this size.
        QApplication::setFont(font);
        // Declared before the window and so destroyed after it: the makers pass references to this
        // data into the dialogs.
        Fixture fixture;
        std::unique_ptr<QWidget> shown(makers().value(window)(fixture));
        shown->show();
        // Geometry is only reliable once the window is on screen; the events handled after this
        // let pending layout work finish before anything is measured.
        QVERIFY(QTest::qWaitForWindowExposed(shown.get()));
        QCoreApplication::processEvents();

        QStringList cuts = cutTexts(shown.get());
        const QSize opened = shown->size();
        // A window that opens at its smallest size has just been measured and is not checked
        // twice.
        if (shown->minimumSize() != opened && shown->minimumSize().isValid()) {
            shown->resize(shown->minimumSize());
            QCoreApplication::processEvents();
            for (const QString& cut : cutTexts(shown.get())) {
                cuts.append(QStringLiteral("at the smallest size: ") + cut);
            }
        }
        // Restored before the check because a failing QVERIFY2 leaves the function at once.
        QApplication::setFont(m_desktopFont);
        QVERIFY2(cuts.isEmpty(),
                 qPrintable(QStringLiteral("%1 (%2) cuts text:\n  %3")
                                .arg(window, sizeText(opened), cuts.join(QStringLiteral("\n  ")))));
    }

private:
    QFont m_desktopFont;
    FakeMessageBox m_boxes;

    // Maps each window's name to the function that builds it. A maker returns a new window without
    // a parent, which the caller owns and deletes. Names must differ: inserting one a second time
    // replaces the earlier maker, and that window would silently drop out of the test.
    static QMap<QString, WindowMaker> makers()
    {
        QMap<QString, WindowMaker> m;
        m.insert(QStringLiteral("print dialog"),
                 [](Fixture& f) { return new PrintDialog(f.notes); });
        m.insert(QStringLiteral("print dialog into a PDF file"), [](Fixture& f) {
            return new PrintDialog(f.notes, QStringLiteral("/tmp/Notizen vom Dezember.pdf"));
        });
        m.insert(QStringLiteral("print progress"),
                 [](Fixture&) { return new PrintProgressDialog(); });
        m.insert(QStringLiteral("new note editor"), [](Fixture&) {
            auto* d = new NoteEditorDialog();
            d->setWindowTitle(NoteEditorDialog::newNoteCaption());
            return d;
        });
        m.insert(QStringLiteral("note editor at the largest size"), [](Fixture&) {
            auto* d = new NoteEditorDialog();
            NoteData note;
            note.text = QStringLiteral("Blumen gießen");
            // The largest font with all three styles switched on, as a demanding case for the
            // editor beside the empty one above.
            note.fontSize = MaxFontSize;
            note.bold = note.italic = note.underlined = true;
            d->fill(note);
            return d;
        });
        m.insert(QStringLiteral("import"), [](Fixture&) { return new ImportDialog(); });
        m.insert(QStringLiteral("export"), [](Fixture& f) { return new ExportDialog(f.notes); });
        m.insert(QStringLiteral("mail"), [](Fixture& f) { return new MailDialog(f.notes); });
        m.insert(QStringLiteral("send"),
                 [](Fixture& f) { return new SendDialog(f.notes, f.book); });
        m.insert(QStringLiteral("send progress"), [](Fixture&) {
            auto* w = new SendProgressDialog();
            w->setStep(2);
            return w;
        });
        m.insert(QStringLiteral("address book"), [](Fixture& f) {
            return new AddressBookDialog(f.book, AddressBookDialog::Mode::Managing);
        });
        m.insert(QStringLiteral("address book to choose from"), [](Fixture& f) {
            return new AddressBookDialog(f.book, AddressBookDialog::Mode::Choosing);
        });
        m.insert(QStringLiteral("new address book entry"), [](Fixture& f) {
            return new AddressEntryDialog(f.book, AddressEntryDialog::Mode::New);
        });
        m.insert(QStringLiteral("address book entries to edit"), [](Fixture& f) {
            return new AddressEntryDialog(f.book, AddressEntryDialog::Mode::Edit);
        });
        m.insert(QStringLiteral("about"), [](Fixture&) { return new AboutDialog(); });
        m.insert(QStringLiteral("splash"), [](Fixture&) { return new SplashScreen(); });
        m.insert(QStringLiteral("backup restore"),
                 [](Fixture& f) { return new BackupRestoreDialog(f.backups); });
        m.insert(QStringLiteral("note search"),
                 [](Fixture& f) { return new NoteSearchDialog(f.notes); });
        m.insert(QStringLiteral("sync"), [](Fixture&) {
            auto* d = new SyncDialog();
            // The long address and the state sentence are set here, before the test shows the
            // window, so its first layout already has to deal with them.
            d->setTarget(
                QStringLiteral("https://cloud.example.org/remote.php/dav/files/anna/Tavlin/"));
            d->setUser(QStringLiteral("anna"));
            d->setTargetFromEnvironment(true);
            d->setState(QStringLiteral("Abgleich eingeschaltet, zuletzt abgeglichen am "
                                       "31.12.2026, 16:06:24"),
                        true);
            return d;
        });
        m.insert(QStringLiteral("sync password for this run"), [](Fixture&) {
            return new SyncPasswordDialog(
                QStringLiteral("https://cloud.example.org/remote.php/dav/files/anna/Tavlin/"),
                QStringLiteral("anna"), true);
        });
        // The makers capture nothing and get their data as an argument, so they can be called from
        // any copy of the map.
        return m;
    }
};

TAVLIN_TEST_MAIN(tst_CutText)
#include "tst_cuttext.moc"
