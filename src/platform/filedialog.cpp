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
        const QString filter = request.filters.join(QStringLiteral(";;"));
        QString selectedFilter = request.filters.value(0);
        QString chosen;
        if (request.mode == FileDialogMode::Save) {
            QFileDialog::Options options;
            if (!request.confirmOverwrite) {
                options |= QFileDialog::DontConfirmOverwrite;
            }
            chosen = QFileDialog::getSaveFileName(parent, request.title, request.fileName, filter,
                                                  &selectedFilter, options);
        } else {
            chosen = QFileDialog::getOpenFileName(parent, request.title, request.fileName, filter,
                                                  &selectedFilter);
        }
        if (chosen.isEmpty()) {
            return std::nullopt;
        }
        return chosen;
    }
};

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
