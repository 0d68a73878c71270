#pragma once

#include "platform/dialogprotocol.h"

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

    static QString helpPageName() { return QStringLiteral("ch2_search.html"); }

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
