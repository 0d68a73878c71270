#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class NoteSearchDialog;
class NoteSource;

// The menu command "Notiz suchen...": one dialog at a time; asked again while it is open, it
// comes to the front with its search text selected.
class NoteSearchCommand : public QObject {
    Q_OBJECT

public:
    explicit NoteSearchCommand(const NoteSource& notes, QObject* parent = nullptr);
    ~NoteSearchCommand() override;

    // The open dialog, or null.
    NoteSearchDialog* dialog() const;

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
