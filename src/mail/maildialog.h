#pragma once

#include "selection/noteselectiondialog.h"

class NoteSource;
class QLabel;
class QLineEdit;

// The e-mail dialog: recipient and subject (both may stay empty) and the notes, sorted by their
// texts. OK needs at least one marked note, and a message of the marked notes that the desktop
// can still hand to the mail program (mailAddressFits()); while it is too long, the dialog says
// so below the list.
class MailDialog : public NoteSelectionDialog {
    Q_OBJECT

public:
    explicit MailDialog(const NoteSource& notes, QWidget* parent = nullptr);
    ~MailDialog() override;

    QString recipient() const;
    QString subject() const;
    // Whether the message of the marked notes, recipient and subject fits (see above).
    bool messageFits() const { return m_fits; }

    static QString helpPageName() { return QStringLiteral("ch4_email.html"); }

protected:
    bool okAllowed() const override;

private:
    void checkLength();

    const NoteSource& m_notes;
    QLabel* m_recipientLabel = nullptr;
    QLineEdit* m_recipient = nullptr;
    QLabel* m_subjectLabel = nullptr;
    QLineEdit* m_subject = nullptr;
    QLabel* m_tooLong = nullptr;
    bool m_fits = true;
};
