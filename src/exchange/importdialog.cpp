/*
 * Turns a path into a list of marked notes and a preview of the current one. Each change of the
 * path field, typed or set by browse(), runs loadFileList(), which replaces m_records and the list
 * entries together. Selecting a row then runs showPreview(), which looks the record up by row
 * number. This works only while list rows and m_records have the same order, which is also what
 * makes the marked rows usable as record positions for the caller.
 */
#include "exchange/importdialog.h"

#include "exchange/exportdialog.h"
#include "exchange/exportfile.h"
#include "notes/notedata.h"
#include "notewindow/notelayout.h"
#include "platform/filedialog.h"
#include "platform/screen.h"

#include <QBoxLayout>
#include <QGroupBox>
#include <QIcon>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>

namespace {

// The pastel yellow the preview shows before there is anything to preview.
constexpr qint32 DesignBackground = 0x94FEFE;

void setBackground(QPlainTextEdit* box, qint32 color)
{
    QPalette palette = box->palette();
    // Every colour group: the box is disabled while it shows nothing.
    palette.setColor(QPalette::Base, NoteLayout::qtColor(color));
    box->setPalette(palette);
}

// Note texts break lines with CR LF; the box wants line feeds.
QString toBoxText(QString text)
{
    // The pair goes first: replacing single CRs before it would turn one CR LF into two line
    // feeds. "a\r\nb\rc" becomes "a\nb\nc".
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

} // namespace

// No note source is passed, since the entries come from loadFileList() through setEntries().
// AsAdded keeps them in file order, so that row and record index agree.
ImportDialog::ImportDialog(QWidget* parent)
    : NoteSelectionDialog(nullptr, NoteListOrder::AsAdded, tr("Enthaltene Notizen"), parent)
{
    setObjectName(QStringLiteral("frmImport"));
    setWindowTitle(tr("Importieren"));
    setHelpPage(helpPageName());

    // From the top: the file (the path field with the browse button right of it), the notes it
    // holds with the marking buttons right of the list, the preview, OK and cancel at the
    // bottom right.
    auto* root = new QVBoxLayout(this);
    m_fileFrame = new QGroupBox(tr("Datei"), this);
    m_fileFrame->setObjectName(QStringLiteral("Frame1"));
    auto* fileRow = new QHBoxLayout(m_fileFrame);
    m_path = new QLineEdit(m_fileFrame);
    m_path->setObjectName(QStringLiteral("txtDatei"));
    fileRow->addWidget(m_path, 1);
    m_browse = new QToolButton(m_fileFrame);
    m_browse->setObjectName(QStringLiteral("cmdDurchsuchen"));
    m_browse->setIcon(QIcon::fromTheme(QStringLiteral("folder-open"),
                                       style()->standardIcon(QStyle::SP_DirOpenIcon)));
    fileRow->addWidget(m_browse);
    root->addWidget(m_fileFrame);

    noteFrame()->setObjectName(QStringLiteral("Frame2"));
    layOutNoteFrame(MarkButtons::Beside);
    // The list and the preview both have stretch 1 and share the spare height; the file row has
    // none.
    root->addWidget(noteFrame(), 1);

    m_previewFrame = new QGroupBox(tr("Vorschau"), this);
    m_previewFrame->setObjectName(QStringLiteral("Frame3"));
    auto* previewLayout = new QVBoxLayout(m_previewFrame);
    m_preview = new QPlainTextEdit(m_previewFrame);
    m_preview->setObjectName(QStringLiteral("txtNotiz"));
    previewLayout->addWidget(m_preview);
    root->addWidget(m_previewFrame, 1);
    m_preview->setReadOnly(true);
    m_preview->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_preview->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_preview->setLineWrapMode(QPlainTextEdit::NoWrap);
    // The starting look is set here and differs from showNoPreview(): upright 8.25 points on
    // DesignBackground instead of italic 8 points on the note yellow.
    QFont previewFont(QStringLiteral("Arial"));
    previewFont.setPointSizeF(8.25);
    m_preview->setFont(previewFont);
    setBackground(m_preview, DesignBackground);
    m_preview->setPlainText(noPreviewText());
    m_preview->setEnabled(false);

    root->addLayout(okCancelRow());

    setTabOrder(m_path, m_browse);
    setTabOrder(m_browse, noteList());
    m_path->setFocus();

    connect(m_path, &QLineEdit::textChanged, this, &ImportDialog::loadFileList);
    connect(m_browse, &QToolButton::clicked, this, &ImportDialog::browse);
    // The row is -1 when nothing is current; showPreview() ignores that, and the OK button is
    // still brought up to date.
    connect(noteList(), &QListWidget::currentRowChanged, this, [this](int row) {
        showPreview(row);
        updateOkButton();
    });
}

ImportDialog::~ImportDialog() = default;

QString ImportDialog::path() const
{
    return m_path->text();
}

QString ImportDialog::fileDialogTitle()
{
    return tr("Tavlin-Exportdatei öffnen...");
}

QStringList ImportDialog::fileDialogFilters()
{
    return ExportDialog::fileDialogFilters();
}

void ImportDialog::browse()
{
    Platform::FileDialogRequest request;
    request.mode = Platform::FileDialogMode::Open;
    request.title = fileDialogTitle();
    request.filters = fileDialogFilters();
    // The open dialog starts from the file last chosen with this button, not from a path typed
    // since.
    request.fileName = m_chosenFile;
    if (const std::optional<QString> chosen = Platform::chooseFile(this, request)) {
        m_chosenFile = *chosen;
    }
    // The file is loaded through textChanged, which QLineEdit emits only when the text differs:
    // choosing the path already in the field does not read the file again.
    m_path->setText(m_chosenFile);
}

void ImportDialog::loadFileList(const QString& path)
{
    // Whatever went wrong, the list shows the whole records before it.
    m_records = readExportFile(path).records;
    QStringList texts;
    QStringList indices;
    for (qsizetype i = 0; i < m_records.size(); ++i) {
        texts.append(textCleaned(m_records.at(i).Text));
        // The entry's key is its position in the file: three records get "0", "1" and "2".
        indices.append(QString::number(i));
    }
    setEntries(texts, indices);
    if (hasMarkedEntry()) {
        m_preview->setEnabled(true);
        // Making the first row current brings up its preview through currentRowChanged.
        noteList()->setCurrentRow(0);
    } else {
        // With no entries showPreview() would return early and leave the previous file's note
        // standing, so the preview is reset explicitly.
        showNoPreview();
    }
    updateOkButton();
}

void ImportDialog::showPreview(int row)
{
    if (row < 0 || row >= m_records.size()) {
        return;
    }
    // Shown as the note will look: a size a note cannot take shows as the note's default.
    const NoteData note = sanitized(m_records.at(row).toNoteData());
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(note.fontSize);
    font.setBold(note.bold);
    font.setItalic(note.italic);
    font.setUnderline(note.underlined);
    m_preview->setFont(font);
    // The box takes the colour as displayed at the screen's colour depth, which can differ from
    // the one stored in the note.
    setBackground(m_preview, displayColor(note.color, Platform::colorDepth()));
    m_preview->setPlainText(toBoxText(note.text));
}

void ImportDialog::showNoPreview()
{
    m_preview->setEnabled(false);
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(8);
    font.setItalic(true);
    m_preview->setFont(font);
    setBackground(m_preview, displayColor(NoteColor::Yellow, Platform::colorDepth()));
    m_preview->setPlainText(noPreviewText());
}
