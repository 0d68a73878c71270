/*
 * Turns a request into one of Qt's blocking file dialogs and its answer into an optional path. The
 * free chooseFile asks the installed service, or the built-in Qt one while none is set.
 */
#include "platform/filedialog.h"

#include <QFileDialog>

namespace Platform {
namespace {

class QtFileDialogService final : public FileDialogService {
public:
    std::optional<QString> chooseFile(QWidget* parent, const FileDialogRequest& request) override
    {
        const QString filter = request.filters.join(QStringLiteral(";;"));
        // value(0) gives an empty string for an empty filter list, where indexing would be out of
        // range.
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
        // Qt reports a cancelled dialog as an empty string.
        if (chosen.isEmpty()) {
            return std::nullopt;
        }
        return chosen;
    }
};

FileDialogService* current = nullptr;

} // namespace

std::optional<QString> chooseFile(QWidget* parent, const FileDialogRequest& request)
{
    static QtFileDialogService qtService;
    return (current ? current : &qtService)->chooseFile(parent, request);
}

void setFileDialogService(FileDialogService* service)
{
    // Only the pointer is kept, so a service must stay alive until another one or nullptr takes
    // its place.
    current = service;
}

} // namespace Platform
