/*
 * Answers requests for a file or folder name through a replaceable service, with Qt's dialog as
 * the default. chooseFile() completes the start path with fileDialogStart(), hands a copy of the
 * request to the service and remembers the folder of what was chosen. That folder is shared by all
 * dialogs of the run and kept in memory only.
 */
#include "platform/filedialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace Platform {
namespace {

class QtFileDialogService final : public FileDialogService {
public:
    std::optional<QString> chooseFile(QWidget* parent, const FileDialogRequest& request) override
    {
        // The file's folder to start in and the file selected in it.
        QFileDialog dialog(parent, request.title, request.fileName,
                           request.filters.join(QStringLiteral(";;")));
        if (request.mode == FileDialogMode::Save) {
            dialog.setAcceptMode(QFileDialog::AcceptSave);
            dialog.setFileMode(QFileDialog::AnyFile);
            // The option is the negative of the request's flag: confirmOverwrite false switches
            // Qt's own question off.
            dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.confirmOverwrite);
        } else if (request.mode == FileDialogMode::Folder) {
            dialog.setAcceptMode(QFileDialog::AcceptOpen);
            dialog.setFileMode(QFileDialog::Directory);
            dialog.setOption(QFileDialog::ShowDirsOnly);
        } else {
            dialog.setAcceptMode(QFileDialog::AcceptOpen);
            dialog.setFileMode(QFileDialog::ExistingFile);
        }
        if (!request.filters.isEmpty()) {
            dialog.selectNameFilter(request.filters.first());
        }
        // Above the notes that stay in the foreground, as every dialog and box of the program:
        // one opened without a parent (the PDF file of a print) would open behind them.
        dialog.setWindowFlag(Qt::WindowStaysOnTopHint);
        if (dialog.exec() != QDialog::Accepted) {
            return std::nullopt;
        }
        const QStringList chosen = dialog.selectedFiles();
        if (chosen.isEmpty() || chosen.first().isEmpty()) {
            return std::nullopt;
        }
        return chosen.first();
    }
};

// Null stands for the Qt service; the pointer is not owned, so an installed service must outlive
// its use here.
FileDialogService* current = nullptr;

QString& lastFolder()
{
    static QString folder;
    return folder;
}

} // namespace

QString fileDialogStart(const QString& fileName)
{
    if (QDir::isAbsolutePath(fileName)) {
        return fileName;
    }
    // With /home/u/Bilder as the last folder, "a.png" gives /home/u/Bilder/a.png and an empty name
    // gives the folder itself.
    const QString folder = lastFolder().isEmpty() ? QDir::homePath() : lastFolder();
    return fileName.isEmpty() ? folder : QDir(folder).filePath(fileName);
}

void forgetLastFileDialogFolder()
{
    lastFolder().clear();
}

std::optional<QString> chooseFile(QWidget* parent, const FileDialogRequest& request)
{
    static QtFileDialogService qtService;
    FileDialogRequest started = request;
    started.fileName = fileDialogStart(request.fileName);
    std::optional<QString> chosen = (current ? current : &qtService)->chooseFile(parent, started);
    // A cancelled dialog leaves the remembered folder as it was. For a chosen folder,
    // absolutePath() is the folder that contains it.
    if (chosen && !chosen->isEmpty()) {
        lastFolder() = QFileInfo(*chosen).absolutePath();
    }
    return chosen;
}

void setFileDialogService(FileDialogService* service)
{
    current = service;
}

} // namespace Platform
