/*
 * Shows the notes that match the typed words and reports the one the user picks. A change in the
 * search field runs refresh, which turns the matches from NoteSearch into list items carrying the
 * note's key and a marked HTML text; the delegate draws that HTML. Enter, a double-click and the
 * show button all end in choose, which emits the key and then accepts the dialog. The constructor
 * and showEvent call refresh as well, so the list is filled without any typing.
 */
#include "rescue/notesearchdialog.h"

#include "notes/notesource.h"
#include "rescue/notesearch.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTextDocument>
#include <QVBoxLayout>

namespace {

// Draws an entry's text from its HTML, so the found words stand out.
class MarkedTextDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Paints in two layers: the style draws the item without text (background, selection, focus),
    // then a QTextDocument draws the HTML into the rectangle the style reserves for text.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override
    {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QString html = index.data(NoteSearchDialog::MarkedHtmlRole).toString();
        // Must follow initStyleOption, which fills in the plain text; left there, it would show
        // through under the HTML.
        opt.text.clear();
        QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);

        QTextDocument doc;
        doc.setDefaultFont(opt.font);
        doc.setDocumentMargin(2);
        doc.setHtml(html);
        const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, opt.widget);
        doc.setTextWidth(textRect.width());
        QAbstractTextDocumentLayout::PaintContext context;
        context.palette = opt.palette;
        // The document draws with the Text colour, so a selected row needs the highlight colour
        // put in its place to stay readable.
        if (opt.state & QStyle::State_Selected) {
            context.palette.setColor(QPalette::Text, opt.palette.color(QPalette::HighlightedText));
        }
        // The view uses the same painter for the next rows, so the shift and the clip must be
        // undone afterwards.
        painter->save();
        painter->translate(textRect.topLeft());
        // The clip is given in shifted coordinates: a text rectangle at (5, 40) starts at (0, 0)
        // here.
        painter->setClipRect(textRect.translated(-textRect.topLeft()));
        doc.documentLayout()->draw(painter, context);
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QSize base = QStyledItemDelegate::sizeHint(option, index);
        // Font and margin must match those in paint, or the row height would not fit what is
        // drawn.
        QTextDocument doc;
        doc.setDefaultFont(option.font);
        doc.setDocumentMargin(2);
        doc.setHtml(index.data(NoteSearchDialog::MarkedHtmlRole).toString());
        return QSize(base.width(), std::max(base.height(), int(doc.size().height())));
    }
};

} // namespace

NoteSearchDialog::NoteSearchDialog(const NoteSource& notes, QWidget* parent)
    : ProtocolDialog(parent), m_notes(notes), m_search(new QLineEdit(this)),
      m_list(new QListWidget(this)), m_count(new QLabel(this)),
      m_show(new QPushButton(tr("&Anzeigen"), this)),
      m_close(new QPushButton(tr("&Schließen"), this))
{
    setWindowTitle(tr("Notiz suchen"));
    setHelpPage(helpPageName());
    setSizeGripEnabled(true);

    auto* prompt = new QLabel(tr("&Suchen nach:"), this);
    prompt->setBuddy(m_search);
    m_search->setObjectName(QStringLiteral("txtSuche"));
    m_search->setClearButtonEnabled(true);
    m_search->setPlaceholderText(tr("Wörter aus dem Notiztext"));
    m_list->setObjectName(QStringLiteral("lstNotizen"));
    m_list->setAccessibleName(tr("Gefundene Notizen"));
    // A view does not take ownership of its delegate, so the list is made its parent to have it
    // deleted along with it.
    m_list->setItemDelegate(new MarkedTextDelegate(m_list));
    m_list->setUniformItemSizes(true);
    m_count->setObjectName(QStringLiteral("lblAnzahl"));
    m_show->setObjectName(QStringLiteral("cmdAnzeigen"));
    m_close->setObjectName(QStringLiteral("cmdSchliessen"));
    // Enter goes through the event filter, so it chooses the entry instead of a default button.
    m_show->setAutoDefault(false);
    m_close->setAutoDefault(false);

    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(m_show, QDialogButtonBox::AcceptRole);
    buttons->addButton(m_close, QDialogButtonBox::RejectRole);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(prompt);
    layout->addWidget(m_search);
    layout->addWidget(m_list, 1);
    layout->addWidget(m_count);
    layout->addWidget(buttons);
    resize(420, 360);

    m_search->installEventFilter(this);
    m_list->installEventFilter(this);
    connect(m_search, &QLineEdit::textChanged, this, &NoteSearchDialog::refresh);
    connect(m_list, &QListWidget::itemDoubleClicked, this, &NoteSearchDialog::choose);
    // The current item becomes null when the list is emptied, which disables the button.
    connect(m_list, &QListWidget::currentItemChanged, this,
            [this](QListWidgetItem* current) { m_show->setEnabled(current != nullptr); });
    connect(m_show, &QPushButton::clicked, this, [this] { choose(m_list->currentItem()); });
    connect(m_close, &QPushButton::clicked, this, &NoteSearchDialog::reject);
    // Comes last because refresh uses the list, the label and the button.
    refresh();
}

void NoteSearchDialog::refresh()
{
    // The key has to be read before clear, which deletes the items. It lets the selection stay on
    // the same note while the user goes on typing.
    const QString previous =
        m_list->currentItem() ? m_list->currentItem()->data(KeyRole).toString() : QString();
    m_list->clear();
    const QList<NoteSearch::Match> matches = NoteSearch::find(m_notes, m_search->text());
    for (const NoteSearch::Match& found : matches) {
        // The ranges passed to markedHtml must be those of the excerpt, since they refer to the
        // shortened text and not to the full one.
        const NoteSearch::Match shown = NoteSearch::excerpt(found);
        auto* item = new QListWidgetItem(shown.text, m_list);
        item->setData(KeyRole, found.key);
        item->setData(MarkedHtmlRole, NoteSearch::markedHtml(shown.text, shown.ranges));
        item->setToolTip(found.text.left(500));
        if (found.key == previous) {
            m_list->setCurrentItem(item);
        }
    }
    // When the earlier note is no longer among the matches, the first one is selected, so Enter
    // works without touching the list.
    if (!m_list->currentItem() && m_list->count() > 0) {
        m_list->setCurrentRow(0);
    }
    // Needed besides the currentItemChanged connection: a list that is empty and stays empty sends
    // no such signal.
    m_show->setEnabled(m_list->currentItem() != nullptr);
    if (matches.isEmpty()) {
        m_count->setText(m_search->text().trimmed().isEmpty()
                             ? tr("Es gibt keine Notizen.")
                             : tr("Keine Notiz enthält diese Wörter."));
    } else if (matches.size() == 1) {
        m_count->setText(tr("1 Notiz"));
    } else {
        m_count->setText(tr("%1 Notizen").arg(matches.size()));
    }
}

void NoteSearchDialog::choose(QListWidgetItem* item)
{
    // Enter in an empty list arrives here with no item; the dialog then stays open.
    if (!item) {
        return;
    }
    // The key is copied out before the signal, because a receiver that causes a refresh would
    // delete the item.
    m_chosen = item->data(KeyRole).toString();
    // A receiver may delete the dialog while handling the signal; the guarded pointer then turns
    // null and accept is skipped.
    QPointer<NoteSearchDialog> self(this);
    Q_EMIT noteChosen(m_chosen);
    if (self) {
        accept();
    }
}

bool NoteSearchDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && (watched == m_search || watched == m_list)) {
        const auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // The key press is consumed even when there is nothing to choose, so it does not
            // travel on to the dialog.
            choose(m_list->currentItem());
            return true;
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            // From the search field the arrows walk the list, so the hands stay on the keys.
            if (watched == m_search) {
                // The forwarded event passes through this filter again with the list as watched
                // object; it then reaches the break below and the list handles it itself, so there
                // is no endless loop.
                QCoreApplication::sendEvent(m_list, event);
                return true;
            }
            break;
        default:
            break;
        }
    }
    return ProtocolDialog::eventFilter(watched, event);
}

void NoteSearchDialog::showEvent(QShowEvent* event)
{
    ProtocolDialog::showEvent(event);
    // The notes may have changed while the dialog was hidden, and the unchanged search text would
    // not trigger a refresh.
    refresh();
    m_search->setFocus();
    // With the old search selected, the first typed character replaces it.
    m_search->selectAll();
}
