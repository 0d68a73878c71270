#pragma once

#include "platform/dialogprotocol.h"

#include <QPointer>
#include <QString>

class NoteSource;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;

// "Notiz suchen": a search field and under it the notes whose text holds every typed word
// (without regard to case or accents), updated as the user types, the words marked. Enter, the
// button "Anzeigen" or a double-click on a note chooses it: noteChosen, and the dialog closes.
class NoteSearchDialog : public ProtocolDialog {
    Q_OBJECT

public:
    // Item data of a list entry: the note's key, and its text as HTML with the words marked.
    static constexpr int KeyRole = Qt::UserRole;
    static constexpr int MarkedHtmlRole = Qt::UserRole + 1;

    static QString HelpPageName() { return QStringLiteral("ch2_search.html"); }

    // Reads the notes anew at every change of the search text; the source must outlive the
    // dialog.
    explicit NoteSearchDialog(const NoteSource& notes, QWidget* parent = nullptr);

    QLineEdit* searchField() const { return m_search; }
    QListWidget* resultList() const { return m_list; }
    QString chosenKey() const { return m_chosen; }

public Q_SLOTS:
    // Lists the notes for the text in the search field.
    void refresh();

Q_SIGNALS:
    void noteChosen(const QString& key);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void choose(QListWidgetItem* item);

    const NoteSource& m_notes;
    QLineEdit* m_search;
    QListWidget* m_list;
    QLabel* m_count;
    QPushButton* m_show;
    QPushButton* m_close;
    QString m_chosen;
};

// The menu command "Notiz suchen...": one dialog at a time; asked again while it is open, it
// comes to the front with its search text selected.
class NoteSearchCommand : public QObject {
    Q_OBJECT

public:
    explicit NoteSearchCommand(const NoteSource& notes, QObject* parent = nullptr);
    ~NoteSearchCommand() override;

    NoteSearchDialog* dialog() const { return m_dialog.data(); }

public Q_SLOTS:
    void run();

Q_SIGNALS:
    // The note the user chose: bring it to the front, restoring it from the tray if it is
    // minimized.
    void noteChosen(const QString& key);

private:
    const NoteSource& m_notes;
    QPointer<NoteSearchDialog> m_dialog;
};
