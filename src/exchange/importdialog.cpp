#include "exchange/importdialog.h"

#include "exchange/exportdialog.h"
#include "exchange/exportfile.h"
#include "notes/notedata.h"
#include "notewindow/notelayout.h"
#include "platform/filedialog.h"
#include "platform/screen.h"
#include "platform/windowgeometry.h"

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
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

} // namespace

ImportDialog::ImportDialog(QWidget* parent)
    : NoteSelectionDialog(nullptr, NoteListOrder::AsAdded, tr("Enthaltene Notizen"), parent)
{
    setObjectName(QStringLiteral("frmImport"));
    setWindowTitle(tr("Importieren"));
    setHelpPage(helpPageName());
    setFixedSize(twipsToPixels(5340, 5745));

    m_fileFrame = new QGroupBox(tr("Datei"), this);
    m_fileFrame->setObjectName(QStringLiteral("Frame1"));
    m_fileFrame->setGeometry(twipsToPixels(120, 60, 5055, 735));
    m_path = new QLineEdit(m_fileFrame);
    m_path->setObjectName(QStringLiteral("txtDatei"));
    m_path->setGeometry(twipsToPixels(120, 240, 4335, 375));
    m_browse = new QToolButton(m_fileFrame);
    m_browse->setObjectName(QStringLiteral("cmdDurchsuchen"));
    m_browse->setGeometry(twipsToPixels(4455, 240, 375, 375));
    m_browse->setIcon(QIcon::fromTheme(QStringLiteral("folder-open"),
                                       style()->standardIcon(QStyle::SP_DirOpenIcon)));

    noteFrame()->setObjectName(QStringLiteral("Frame2"));
    noteFrame()->setGeometry(twipsToPixels(120, 840, 5055, 2055));
    noteList()->setGeometry(twipsToPixels(120, 285, 3495, 1635));
    allButton()->setGeometry(twipsToPixels(3720, 360, 1095, 375));
    noneButton()->setGeometry(twipsToPixels(3720, 960, 1095, 375));

    m_previewFrame = new QGroupBox(tr("Vorschau"), this);
    m_previewFrame->setObjectName(QStringLiteral("Frame3"));
    m_previewFrame->setGeometry(twipsToPixels(120, 2955, 5055, 2175));
    m_preview = new QPlainTextEdit(m_previewFrame);
    m_preview->setObjectName(QStringLiteral("txtNotiz"));
    m_preview->setGeometry(twipsToPixels(135, 300, 4800, 1710));
    m_preview->setReadOnly(true);
    m_preview->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_preview->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_preview->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont previewFont(QStringLiteral("Arial"));
    previewFont.setPointSizeF(8.25);
    m_preview->setFont(previewFont);
    setBackground(m_preview, DesignBackground);
    m_preview->setPlainText(noPreviewText());
    m_preview->setEnabled(false);

    placeOkCancel(2040, 3720, 5250, 1455, 375);

    setTabOrder(m_path, m_browse);
    setTabOrder(m_browse, noteList());
    m_path->setFocus();

    connect(m_path, &QLineEdit::textChanged, this, &ImportDialog::loadFileList);
    connect(m_browse, &QToolButton::clicked, this, &ImportDialog::browse);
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
    request.fileName = m_chosenFile;
    if (const std::optional<QString> chosen = Platform::chooseFile(this, request)) {
        m_chosenFile = *chosen;
    }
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
        indices.append(QString::number(i));
    }
    setEntries(texts, indices);
    if (hasMarkedEntry()) {
        m_preview->setEnabled(true);
        noteList()->setCurrentRow(0);
    } else {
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
