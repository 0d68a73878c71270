#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>

#include "mail/maildialog.h"
class NoteSource;

// "Notizen per E-Mail versenden...": the e-mail dialog, then a prepared message with the
// chosen notes in the user's mail program (a mailto: address opened by the desktop).
class MailCommand : public QObject {
    Q_OBJECT

public:
    // The source must outlive the command.
    explicit MailCommand(const NoteSource& notes, QObject* parent = nullptr);
    ~MailCommand() override;

    // The dialog while run() waits for the user, else null.
    MailDialog* dialog() const { return m_dialog; }

    // Builds the message of the notes filed under `keys`, in that order, and hands it to the
    // desktop. A note that is gone, a message too long to be handed on, or a desktop without a
    // mail program is told in a message box; false then (for a missing mail program the
    // desktop's opener may tell only after it started: true, and the box comes then).
    bool sendNotes(const QString& recipient, const QString& subject, const QStringList& keys);

    // The messages of the command, title and text.
    static QString noMailProgramTitle();
    static QString noMailProgramText();
    static QString tooLongTitle();
    static QString tooLongText();
    static QString handOverFailedTitle();
    static QString handOverFailedText();

public Q_SLOTS:
    // Shows the dialog and prepares the message; while its dialog is open a second run() only
    // brings the dialog to the front.
    void run();

private:
    const NoteSource& m_notes;
    QPointer<MailDialog> m_dialog;
};
