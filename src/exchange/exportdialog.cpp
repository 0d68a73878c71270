/*
 * Lets the user pick a target file and mark the notes to export; it only collects the choice and
 * writes nothing itself. The path field holds the target, whether typed or filled in by browse(),
 * and path() hands it to the caller. okAllowed() ties OK to that field and the marked notes, and
 * confirm() settles the overwriting of an existing file before the dialog is accepted.
 */
#include "exchange/exportdialog.h"

#include "exchange/exportfile.h"
#include "platform/filedialog.h"
#include "platform/messagebox.h"

#include <QBoxLayout>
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

    // From the top: the file (the path field with the browse button right of it), the notes
    // with their marking buttons right of the list, OK and cancel at the bottom right.
    auto* root = new QVBoxLayout(this);
    m_fileFrame = new QGroupBox(tr("Datei"), this);
    m_fileFrame->setObjectName(QStringLiteral("Frame2"));
    auto* fileRow = new QHBoxLayout(m_fileFrame);
    m_path = new QLineEdit(m_fileFrame);
    m_path->setObjectName(QStringLiteral("txtPfad"));
    fileRow->addWidget(m_path, 1);
    m_search = new QToolButton(m_fileFrame);
    m_search->setObjectName(QStringLiteral("cmdSearch"));
    // The style's own folder icon stands in where the icon theme has no "folder-open".
    m_search->setIcon(QIcon::fromTheme(QStringLiteral("folder-open"),
                                       style()->standardIcon(QStyle::SP_DirOpenIcon)));
    m_search->setToolTip(tr("Durchsuchen..."));
    fileRow->addWidget(m_search);
    root->addWidget(m_fileFrame);

    layOutNoteFrame(MarkButtons::Beside);
    // The stretch of 1 gives extra height to the notes, while the file row and the buttons keep
    // theirs.
    root->addWidget(noteFrame(), 1);
    root->addLayout(okCancelRow());

    // The two calls form one chain, path field, browse button, note list, so the second must start
    // where the first ended.
    setTabOrder(m_path, m_search);
    setTabOrder(m_search, noteList());
    m_path->setFocus();

    // OK depends on the path text, so typing and browse()'s setText() both have to update the
    // button.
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
    // Repeats until the user cancels or picks a file that may be written. A read-only choice goes
    // into the request only, so the chooser comes up again with that name while m_chosenFile keeps
    // the last accepted one.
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
    // Both parts are needed: a path with no note marked, or marked notes with an empty path, keep
    // OK unavailable.
    return !m_path->text().isEmpty() && hasMarkedEntry();
}

// A new file name is accepted at once. For an existing one, any answer but Yes returns without
// accept(), which leaves the dialog open with its path and marks for another try.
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
