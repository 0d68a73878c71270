#pragma once

#include <QDialog>

// The About box: the program's name, version, what it does and how to reach the project. It
// closes itself (OK, Enter, Escape, the close box) and is deleted when closed.
class AboutDialog : public QDialog {
    Q_OBJECT

public:
    explicit AboutDialog(QWidget* parent = nullptr);
    ~AboutDialog() override;

    // "Version " + major.minor.revision of the program version.
    static QString versionText();
};
