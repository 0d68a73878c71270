#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <optional>

#include "exchange/fileimport.h"
#include "exchange/importdialog.h"
class NoteSink;

// "Notizen importieren...": the import dialog, then the marked records of the chosen file as
// new notes, in file order.
class ImportCommand : public QObject {
    Q_OBJECT

public:
    // The sink must outlive the command.
    explicit ImportCommand(NoteSink& sink, QObject* parent = nullptr);
    ~ImportCommand() override;

    // The dialog while it waits for the user, else null.
    ImportDialog* dialog() const { return m_dialog; }

    // Shows the dialog; after OK the marked records of the file go to the sink (which gives
    // them consecutive keys, saves and applies the stacking), also when the file has vanished
    // meanwhile (then with no note). A file damaged inside a record lists and gives the whole
    // records before the damage, and the user is told that the rest was damaged. True after OK,
    // false after cancel or while the dialog is already open (it is brought to the front).
    bool importWithDialog();

    // The one-shot import of the files on the command line (importFilesAtStartup()): each item
    // told in a message box of its own once its notes are stored (`stored`: whether the sink's
    // last notes are in the store), the import dialog for an empty one.
    static void importAtStartup(const QStringList& paths, NoteSink& sink,
                                const std::function<std::optional<QString>()>& stored = {});

    // Shows the message of one import item: information for a success, a warning for a damaged
    // file, a critical error for a failure.
    static void tell(const ImportMessage& message);

public Q_SLOTS:
    void run() { importWithDialog(); }

private:
    NoteSink& m_sink;
    QPointer<ImportDialog> m_dialog;
};
