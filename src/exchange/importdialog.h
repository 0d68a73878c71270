#pragma once

#include "exchange/exportrecord.h"
#include "selection/noteselectiondialog.h"

#include <QList>

class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QToolButton;

// The import dialog: a source file (typed or chosen with the open dialog), the notes it holds
// in file order, each marked, and a preview of the current one in its own formatting and
// colour. The list is read anew at every change of the path.
class ImportDialog : public NoteSelectionDialog {
    Q_OBJECT

public:
    explicit ImportDialog(QWidget* parent = nullptr);
    ~ImportDialog() override;

    // The path field as the user left it.
    QString path() const;
    // The file order indices (from 0) of the marked records, from the first to the last.
    QList<int> markedRecords() const { return markedRows(); }

    static QString helpPageName() { return QStringLiteral("ch3_import.html"); }
    static QString fileDialogTitle();
    static QStringList fileDialogFilters();
    static QString noPreviewText() { return tr("Keine Vorschau möglich."); }

public Q_SLOTS:
    // The browse button: the open dialog; the chosen file goes into the path field. Cancelling
    // puts back the file last chosen here (empty the first time).
    void browse();

private:
    void loadFileList(const QString& path);
    void showPreview(int row);
    void showNoPreview();

    QGroupBox* m_fileFrame = nullptr;
    QLineEdit* m_path = nullptr;
    QToolButton* m_browse = nullptr;
    QGroupBox* m_previewFrame = nullptr;
    QPlainTextEdit* m_preview = nullptr;
    QString m_chosenFile;
    // The records the list shows, in file order.
    QList<NoteExportRecord> m_records;
};
