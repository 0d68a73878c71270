/*
 * Builds the shared marking dialog and keeps its OK button in step with the check marks. Entries
 * run from the NoteSource through refreshNoteList() to setEntries(), which orders them with
 * noteListRows() and stores each key on its item; chosenKeys() reads the keys back from the marked
 * rows. A changed mark reaches onItemChanged(), which re-evaluates OK and emits marksChanged(),
 * and m_batch holds that back during bulk changes. The constructor makes and connects the widgets
 * but places none: a derived dialog does that with layOutNoteFrame() and okCancelRow(), or with
 * the two functions that take twips.
 */
#include "selection/noteselectiondialog.h"

#include "notes/notedata.h"
#include "notes/notesource.h"
#include "platform/windowgeometry.h"

#include <QBoxLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>

namespace {

// Qt::UserRole is the first role Qt leaves to applications, so the key cannot collide with the
// item's text or check state.
constexpr int KeyRole = Qt::UserRole;

} // namespace

NoteSelectionDialog::NoteSelectionDialog(const NoteSource* source, NoteListOrder order,
                                         const QString& frameTitle, QWidget* parent)
    : ProtocolDialog(parent), m_source(source), m_order(order)
{
    m_frame = new QGroupBox(frameTitle, this);
    m_frame->setObjectName(QStringLiteral("Frame1"));

    m_list = new QListWidget(m_frame);
    m_list->setObjectName(QStringLiteral("lstNotizen"));
    // The frame's title names the list for a screen reader, which finds no label beside it.
    m_list->setAccessibleName(QString(frameTitle).remove(QLatin1Char('&')));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setUniformItemSizes(true);
    // The filter sees a key press before the list does, which lets eventFilter() take the space
    // bar away from the view's own handling.
    m_list->installEventFilter(this);

    m_all = new QPushButton(tr("&Alle"), m_frame);
    m_all->setObjectName(QStringLiteral("cmdAlle"));
    m_none = new QPushButton(tr("&Keine"), m_frame);
    m_none->setObjectName(QStringLiteral("cmdKeine"));
    // Without a source m_refresh stays null, which is why the loops over the buttons and
    // placeNoteFrame() test for it.
    if (m_source) {
        m_refresh = new QPushButton(tr("Ak&tualisieren"), m_frame);
        m_refresh->setObjectName(QStringLiteral("cmdRefresh"));
    }

    m_ok = new QPushButton(tr("&OK"), this);
    m_ok->setObjectName(QStringLiteral("cmdOK"));
    m_ok->setDefault(true);
    m_ok->setEnabled(false);
    m_cancel = new QPushButton(tr("A&bbrechen"), this);
    m_cancel->setObjectName(QStringLiteral("cmdAbbrechen"));
    m_cancel->setAutoDefault(false);
    // Push buttons in a dialog are auto-default unless told otherwise: the one with the focus
    // would take Enter over from OK.
    for (QPushButton* button : {m_all, m_none, m_refresh}) {
        if (button) {
            button->setAutoDefault(false);
        }
    }

    connect(m_list, &QListWidget::itemClicked, this, &NoteSelectionDialog::toggle);
    connect(m_list, &QListWidget::itemChanged, this, &NoteSelectionDialog::onItemChanged);
    connect(m_all, &QPushButton::clicked, this, &NoteSelectionDialog::markAll);
    connect(m_none, &QPushButton::clicked, this, &NoteSelectionDialog::markNone);
    if (m_refresh) {
        connect(m_refresh, &QPushButton::clicked, this, &NoteSelectionDialog::refreshNoteList);
    }
    connect(m_ok, &QPushButton::clicked, this, [this] {
        if (m_ok->isEnabled()) {
            confirm();
        }
    });
    connect(m_cancel, &QPushButton::clicked, this, &NoteSelectionDialog::reject);

    // The derived part does not exist yet, so the okAllowed() reached from here is the base
    // version, and marksChanged() goes out before a derived constructor can connect to it.
    refreshNoteList();
    // OK is disabled when the dialog loads; whether the list allows it is decided once the
    // derived dialog exists (showEvent) and at every change.
    m_ok->setEnabled(false);
}

NoteSelectionDialog::~NoteSelectionDialog() = default;

QStringList NoteSelectionDialog::chosenKeys() const
{
    QStringList keys;
    for (int row : markedRows()) {
        keys.append(m_list->item(row)->data(KeyRole).toString());
    }
    return keys;
}

QList<int> NoteSelectionDialog::markedRows() const
{
    QList<int> rows;
    for (int row = 0; row < m_list->count(); ++row) {
        if (isMarked(row)) {
            rows.append(row);
        }
    }
    return rows;
}

bool NoteSelectionDialog::hasMarkedEntry() const
{
    for (int row = 0; row < m_list->count(); ++row) {
        if (isMarked(row)) {
            return true;
        }
    }
    return false;
}

bool NoteSelectionDialog::isMarked(int row) const
{
    // item() gives null for a row outside the list, so such a row, -1 for example, counts as not
    // marked.
    const QListWidgetItem* item = m_list->item(row);
    return item && item->checkState() == Qt::Checked;
}

int NoteSelectionDialog::entryCount() const
{
    return m_list->count();
}

void NoteSelectionDialog::refreshNoteList()
{
    if (!m_source) {
        return;
    }
    QStringList texts;
    QStringList keys;
    const QList<NoteEntry> entries = m_source->noteEntries();
    // Both lists grow in step: index i means the same note in texts and in keys, as setEntries()
    // requires.
    for (const NoteEntry& entry : entries) {
        texts.append(textCleaned(entry.data.text));
        keys.append(entry.key);
    }
    setEntries(texts, keys);
}

void NoteSelectionDialog::markAll()
{
    setAllMarks(true);
}

void NoteSelectionDialog::markNone()
{
    setAllMarks(false);
}

void NoteSelectionDialog::updateOkButton()
{
    m_ok->setEnabled(okAllowed());
}

bool NoteSelectionDialog::okAllowed() const
{
    return hasMarkedEntry();
}

void NoteSelectionDialog::confirm()
{
    accept();
}

void NoteSelectionDialog::clearEntries()
{
    setEntries({}, {});
}

void NoteSelectionDialog::setEntries(const QStringList& displayTexts, const QStringList& data)
{
    m_batch = true;
    m_list->clear();
    // Here i is an index into displayTexts, not a row. In sorted order the texts "b", "a" give the
    // rows 1, 0, so row 0 shows "a" and carries data[1].
    for (qsizetype i : noteListRows(displayTexts, m_order)) {
        // A click toggles the mark (toggle()); the item view's own check handling would toggle
        // it a second time on the indicator, so the items are not user-checkable.
        auto* item = new QListWidgetItem(displayTexts.at(i));
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        // value() gives an empty string where data is shorter than displayTexts; at() would be out
        // of range there.
        item->setData(KeyRole, data.value(i));
        item->setCheckState(Qt::Checked);
        m_list->addItem(item);
    }
    // This has to be reset before the call below, since onItemChanged() returns at once while it
    // is set. The call is also made for an empty list, so that OK follows there too.
    m_batch = false;
    onItemChanged();
}

// To be called once for a dialog: the layout is installed on m_frame, and a widget takes only one.
void NoteSelectionDialog::layOutNoteFrame(MarkButtons buttons)
{
    QBoxLayout* frameLayout = nullptr;
    QBoxLayout* buttonLayout = nullptr;
    if (buttons == MarkButtons::Beside) {
        frameLayout = new QHBoxLayout(m_frame);
        buttonLayout = new QVBoxLayout;
    } else {
        frameLayout = new QVBoxLayout(m_frame);
        buttonLayout = new QHBoxLayout;
    }
    frameLayout->addWidget(m_list, 1);
    frameLayout->addLayout(buttonLayout);
    for (QPushButton* button : {m_all, m_none, m_refresh}) {
        if (button) {
            buttonLayout->addWidget(button);
        }
    }
    // The stretch at the end takes the spare room, so the buttons stay together at the top of the
    // column or at the left of the row.
    buttonLayout->addStretch(1);
}

// The row has no parent when it is returned; it belongs to the caller until it is added to a
// layout.
QBoxLayout* NoteSelectionDialog::okCancelRow()
{
    // Not a QDialogButtonBox: under some desktops' button order it would put cancel left of OK.
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(m_ok);
    row->addWidget(m_cancel);
    return row;
}

void NoteSelectionDialog::placeNoteFrame(double left, double top, double width, double height)
{
    m_frame->setGeometry(twipsToPixels(left, top, width, height));
    // List and buttons are children of the frame, so their places count from its corner. With a
    // width of 6000 the list runs from 120 to 4560 and the buttons from 4785 to 5880, which leaves
    // 120 at the right edge.
    m_list->setGeometry(twipsToPixels(120, 240, width - 1560, height - 405));
    const double buttonLeft = width - 1215;
    m_all->setGeometry(twipsToPixels(buttonLeft, 240, 1095, 375));
    m_none->setGeometry(twipsToPixels(buttonLeft, 720, 1095, 375));
    if (m_refresh) {
        m_refresh->setGeometry(twipsToPixels(buttonLeft, 1200, 1095, 375));
    }
}

void NoteSelectionDialog::placeOkCancel(double okLeft, double cancelLeft, double top, double width,
                                        double height)
{
    m_ok->setGeometry(twipsToPixels(okLeft, top, width, height));
    m_cancel->setGeometry(twipsToPixels(cancelLeft, top, width, height));
}

void NoteSelectionDialog::showEvent(QShowEvent* event)
{
    // By now the object is complete, so this reaches the derived okAllowed() and replaces the
    // disabled state the constructor left.
    updateOkButton();
    ProtocolDialog::showEvent(event);
}

bool NoteSelectionDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Space || key == Qt::Key_Select) {
            // In a list without a current item this passes null, which toggle() ignores. The key
            // is consumed either way.
            toggle(m_list->currentItem());
            return true;
        }
    }
    return ProtocolDialog::eventFilter(watched, event);
}

void NoteSelectionDialog::toggle(QListWidgetItem* item)
{
    if (!item) {
        return;
    }
    // OK is not touched here: the new check state makes the list emit itemChanged, and
    // onItemChanged() does the rest.
    item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}

// The batch flag turns up to one itemChanged per row into a single marksChanged(), which is
// emitted even when every row already had the wanted mark.
void NoteSelectionDialog::setAllMarks(bool marked)
{
    m_batch = true;
    for (int row = 0; row < m_list->count(); ++row) {
        m_list->item(row)->setCheckState(marked ? Qt::Checked : Qt::Unchecked);
    }
    m_batch = false;
    onItemChanged();
}

void NoteSelectionDialog::onItemChanged()
{
    if (m_batch) {
        return;
    }
    updateOkButton();
    emit marksChanged();
}
