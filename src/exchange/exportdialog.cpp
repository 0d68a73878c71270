#include "exchange/exportdialog.h"

#include "exchange/exportfile.h"
#include "platform/filedialog.h"
#include "platform/messagebox.h"
#include "platform/windowgeometry.h"

#include <QGroupBox>
#include <QIcon>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>

ExportDialog::ExportDialog(const NoteSource& notes, QWidget* parent)
    : NoteSelectionDialog(&notes, NoteListOrder::Sorted, tr("Notizenauswahl"), parent)
{
    setObjectName(QStringLiteral("frmExport"));
    setWindowTitle(tr("Exportieren"));
    setHelpPage(helpPageName());
    setFixedSize(twipsToPixels(5985, 3360));

    m_fileFrame = new QGroupBox(tr("Datei"), this);
    m_fileFrame->setObjectName(QStringLiteral("Frame2"));
    m_fileFrame->setGeometry(twipsToPixels(120, 120, 5775, 735));
    m_path = new QLineEdit(m_fileFrame);
    m_path->setObjectName(QStringLiteral("txtPfad"));
    m_path->setGeometry(twipsToPixels(120, 240, 5130, 375));
    m_search = new QToolButton(m_fileFrame);
    m_search->setObjectName(QStringLiteral("cmdSearch"));
    m_search->setGeometry(twipsToPixels(5280, 240, 375, 375));
    m_search->setIcon(QIcon::fromTheme(QStringLiteral("folder-open"),
                                       style()->standardIcon(QStyle::SP_DirOpenIcon)));
    m_search->setToolTip(tr("Durchsuchen..."));

    placeNoteFrame(120, 960, 5775, 1815);
    placeOkCancel(3360, 4680, 2880, 1215, 375);

    setTabOrder(m_path, m_search);
    setTabOrder(m_search, noteList());
    m_path->setFocus();

    connect(m_path, &QLineEdit::textChanged, this, &ExportDialog::updateOkButton);
    connect(m_search, &QToolButton::clicked, this, &ExportDialog::browse);
}

ExportDialog::~ExportDialog() = default;

QString ExportDialog::path() const
{
    return m_path->text();
}

QString ExportDialog::fileDialogTitle()
{
    return tr("Tavlin-Exportdatei speichern...");
}

QStringList ExportDialog::fileDialogFilters()
{
    // "*" rather than "*.*": on this system a file name need not have a dot.
    return {tr("Tavlin-Exportdateien (*.tvl)"), tr("Alle Dateien (*)")};
}

void ExportDialog::browse()
{
    Platform::FileDialogRequest request;
    request.mode = Platform::FileDialogMode::Save;
    request.title = fileDialogTitle();
    request.filters = fileDialogFilters();
    // The question about an existing file comes at OK.
    request.confirmOverwrite = false;
    request.fileName = m_chosenFile;
    for (;;) {
        const std::optional<QString> chosen = Platform::chooseFile(this, request);
        if (!chosen) {
            break;
        }
        if (exportFileExists(*chosen) && isReadOnlyFile(*chosen)) {
            Platform::messageBox(tr("Schreibgeschützte Datei"),
                                 tr("Sie haben eine existierende Datei gewählt, welche als "
                                    "schreibgeschützt markiert ist.\r\n"
                                    "Wählen Sie bitte einen anderen Dateinamen."),
                                 Platform::MsgIcon::Critical);
            request.fileName = *chosen;
            continue;
        }
        m_chosenFile = *chosen;
        break;
    }
    m_path->setText(m_chosenFile);
}

bool ExportDialog::okAllowed() const
{
    return !m_path->text().isEmpty() && hasMarkedEntry();
}

void ExportDialog::confirm()
{
    const QString target = m_path->text();
    if (exportFileExists(target)) {
        const Platform::MsgResult answer = Platform::messageBox(
            tr("Datei existiert bereits"),
            tr("Die Datei %1 existiert bereits.\r\nSoll sie überschrieben werden?").arg(target),
            Platform::MsgIcon::Warning, Platform::MsgButtons::YesNo);
        if (answer != Platform::MsgResult::Yes) {
            return;
        }
    }
    accept();
}
