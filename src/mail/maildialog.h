#pragma once

#include "selection/noteselectiondialog.h"

class NoteSource;
class QLabel;
class QLineEdit;

// The e-mail dialog: recipient and subject (both may stay empty) and the notes, sorted by their
// texts. OK needs at least one marked note.
class MailDialog : public NoteSelectionDialog {
    Q_OBJECT

public:
    explicit MailDialog(const NoteSource& notes, QWidget* parent = nullptr);
    ~MailDialog() override;

    QString recipient() const;
    QString subject() const;

    static QString helpPageName() { return QStringLiteral("ch4_email.html"); }

private:
    QLabel* m_recipientLabel = nullptr;
    QLineEdit* m_recipient = nullptr;
    QLabel* m_subjectLabel = nullptr;
    QLineEdit* m_subject = nullptr;
};
