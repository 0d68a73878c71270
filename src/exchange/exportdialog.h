#pragma once

#include "selection/noteselectiondialog.h"

class NoteSource;
class QGroupBox;
class QLineEdit;
class QToolButton;

// The export dialog: a target file (typed or chosen with the save dialog) and the notes to
// write, sorted by their texts. OK needs a path and at least one marked note, and asks before
// an existing file is replaced.
class ExportDialog : public NoteSelectionDialog {
    Q_OBJECT

public:
    explicit ExportDialog(const NoteSource& notes, QWidget* parent = nullptr);
    ~ExportDialog() override;

    // The path field as the user left it.
    QString path() const;

    static QString helpPageName() { return QStringLiteral("ch3_export.html"); }
    // What the save dialog is asked for (title, filters, no question of its own).
    static QString fileDialogTitle();
    static QStringList fileDialogFilters();

public Q_SLOTS:
    // The browse button: the save dialog, again after a read-only file, as often as one is
    // chosen; the chosen file goes into the path field. Cancelling puts back the file last
    // chosen here (empty the first time).
    void browse();

protected:
    bool okAllowed() const override;
    // An existing file is replaced only when the user says Yes.
    void confirm() override;

private:
    QGroupBox* m_fileFrame = nullptr;
    QLineEdit* m_path = nullptr;
    QToolButton* m_search = nullptr;
    QString m_chosenFile;
};
