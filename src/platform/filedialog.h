#pragma once

#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

namespace Platform {

enum class FileDialogMode {
    Save,   // any name; an existing file is not questioned unless confirmOverwrite is set
    Open,   // the chosen file must exist
    Folder, // an existing folder (filters are not used)
};

// What a file dialog is asked for.
struct FileDialogRequest {
    FileDialogMode mode = FileDialogMode::Open;
    QString title;
    // The file the dialog starts with (and its folder); may be empty. A name without a folder
    // (or none) starts in the folder of the last file chosen in this run, else the user's home,
    // never in the folder the program was started from.
    QString fileName;
    // Qt name filters, e.g. "Bilder (*.png *.jpg)"; the first is the one selected.
    QStringList filters;
    // Save only: whether the dialog itself asks before an existing file is chosen.
    bool confirmOverwrite = false;
};

// Every file dialog of the program goes through this seam, so tests can answer it unseen.
class FileDialogService {
public:
    virtual ~FileDialogService() = default;
    // The chosen file, or none when the user cancelled.
    virtual std::optional<QString> chooseFile(QWidget* parent,
                                              const FileDialogRequest& request) = 0;
};

// Runs the installed service: Qt's file dialog (the desktop's own where there is one) unless a
// test replaced it. The service gets the request with its start folder filled in (see
// FileDialogRequest::fileName); a chosen file's folder is the next dialog's start.
std::optional<QString> chooseFile(QWidget* parent, const FileDialogRequest& request);

// Where a file dialog asked for `fileName` starts (see FileDialogRequest::fileName).
QString fileDialogStart(const QString& fileName);
// Forgets the last folder (tests): the next dialog starts in the home folder again.
void forgetLastFileDialogFolder();

// Installs a service; nullptr brings back the real one. The caller keeps ownership.
void setFileDialogService(FileDialogService* service);

} // namespace Platform
