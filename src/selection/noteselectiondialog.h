#pragma once

#include "platform/dialogprotocol.h"
#include "selection/notelistorder.h"

#include <QList>
#include <QString>
#include <QStringList>

class NoteSource;
class QBoxLayout;
class QGroupBox;
class QListWidget;
class QListWidgetItem;
class QPushButton;

// The shared design of the dialogs that let the user pick notes (export, print, e-mail, network)
// and of the import dialog, whose list comes from a file.
//
// What the base gives:
//   - a frame (noteFrame(), titled by the constructor) holding the note list (noteList(), a
//     QListWidget whose every entry carries a check mark; a click or the space bar toggles the
//     mark of an entry) and the buttons "&Alle", "&Keine" and "Ak&tualisieren" (the last only
//     when the dialog has a NoteSource);
//   - "&OK" (default button, Enter) and "A&bbrechen" (Escape), both children of the dialog;
//   - the dialog protocol of ProtocolDialog: showModal() on a local event loop, the close box as
//     cancel while waiting, F1 with any modifier opens helpPage();
//   - OK enabled exactly when okAllowed() holds, re-evaluated after every change of the marks
//     (a click, the two buttons, a refill) and whenever the dialog is shown.
//
// Each widget has its objectName: "Frame1" (the frame), "lstNotizen", "cmdAlle", "cmdKeine",
// "cmdRefresh", "cmdOK", "cmdAbbrechen", so tests find them with findChild.
//
// How a dialog of the family is built:
//
//     class MailDialog : public NoteSelectionDialog {
//     public:
//         MailDialog(const NoteSource& notes, QWidget* parent = nullptr)
//             : NoteSelectionDialog(&notes, NoteListOrder::Sorted, tr("Notizenauswahl"), parent)
//         {
//             setWindowTitle(...); setHelpPage(QStringLiteral("ch4_email.html"));
//             auto* root = new QVBoxLayout(this);
//             ... own controls into root ...
//             layOutNoteFrame(MarkButtons::Beside);     // list and buttons as usual
//             root->addWidget(noteFrame(), 1);
//             root->addLayout(okCancelRow());           // OK and cancel at the bottom right
//             ... call updateOkButton() when a field okAllowed() reads changes ...
//         }
//     protected:
//         bool okAllowed() const override { return hasMarkedEntry() && ...; }
//         void confirm() override { ... own checks ...; accept(); }   // only if OK asks more
//     };
//
// The command then runs:  if (dialog.showModal() == 1) use dialog.chosenKeys();  and deletes the
// dialog (deleteLater) in every case, so the next use starts from the designed state.
//
// Layouts size every control for its text in the desktop's font, at any scale, so the dialogs
// set no font and no fixed size of their own; they keep a minimum size and may grow. The print
// dialog has its marking buttons in a row below the list (MarkButtons::Below). A dialog may also
// take the shared controls into a layout of its own; they stay children of noteFrame().
//
// The list is filled (the load step) in the constructor: every note of the source, display text
// textCleaned(text), the note's key as item data, every entry marked, in the list's order.
// Marks set by the user are lost at every refill. Notes deleted while the dialog is open stay
// listed until "Ak&tualisieren"; the command finds out when it looks the keys up.
class NoteSelectionDialog : public ProtocolDialog {
    Q_OBJECT

public:
    // `source` may be null for a dialog whose list does not list the notes (import): it then
    // has no "Ak&tualisieren" button and starts empty. The source must outlive the dialog.
    NoteSelectionDialog(const NoteSource* source, NoteListOrder order, const QString& frameTitle,
                        QWidget* parent = nullptr);
    ~NoteSelectionDialog() override;

    // The item data (note keys) of the marked entries, from the first entry to the last.
    QStringList chosenKeys() const;
    // The rows of the marked entries, from the first to the last.
    QList<int> markedRows() const;
    bool hasMarkedEntry() const;
    bool isMarked(int row) const;
    int entryCount() const;
    NoteListOrder listOrder() const { return m_order; }

public Q_SLOTS:
    // Refills the list from the source (nothing without a source): every entry marked.
    void refreshNoteList();
    // "&Alle" and "&Keine": mark or unmark every entry, from the first to the last.
    void markAll();
    void markNone();
    // Sets OK enabled exactly when okAllowed() holds.
    void updateOkButton();

Q_SIGNALS:
    // After every change of the marks and every refill (OK has been re-evaluated already).
    void marksChanged();

protected:
    // The condition that enables OK. The base: at least one entry is marked.
    virtual bool okAllowed() const;
    // Runs when the enabled OK button is pressed. The base sets "ok" (accept()); a dialog that
    // asks something first overrides it and calls accept() when the answer allows.
    virtual void confirm();

    // For a dialog that fills the list itself (import): replaces every entry by the given ones,
    // each at its place in the list order and marked; data[i] is what chosenKeys() returns for
    // displayTexts[i]. One marksChanged at the end.
    void setEntries(const QStringList& displayTexts, const QStringList& data);
    void clearEntries();

    // The shared controls, for placing them.
    QGroupBox* noteFrame() const { return m_frame; }
    QListWidget* noteList() const { return m_list; }
    QPushButton* allButton() const { return m_all; }
    QPushButton* noneButton() const { return m_none; }
    // Null in a dialog without a source.
    QPushButton* refreshButton() const { return m_refresh; }
    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }

    // Where the marking buttons stand: in a column right of the list, from the top ("&Alle",
    // "&Keine", "Ak&tualisieren"), or in a row below it, in that order from the left.
    enum class MarkButtons { Beside, Below };
    // Lays out noteFrame(): the list takes the room it gets, the buttons keep their size.
    void layOutNoteFrame(MarkButtons buttons);
    // A row with OK and, right of it, cancel, pushed to the right; for the dialog's own layout.
    QBoxLayout* okCancelRow();

    // Fixed geometry in twips, for a dialog not laid out yet: the frame at the given place
    // (relative to the dialog), inside it the list at 120, 240, width - 1560, height - 405 and
    // the buttons at left width - 1215, tops 240, 720 and 1200, each 1095 x 375.
    void placeNoteFrame(double left, double top, double width, double height);
    // OK and cancel side by side at one top, in twips.
    void placeOkCancel(double okLeft, double cancelLeft, double top, double width, double height);

    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void toggle(QListWidgetItem* item);
    void setAllMarks(bool marked);
    void onItemChanged();

    const NoteSource* m_source;
    NoteListOrder m_order;
    QGroupBox* m_frame = nullptr;
    QListWidget* m_list = nullptr;
    QPushButton* m_all = nullptr;
    QPushButton* m_none = nullptr;
    QPushButton* m_refresh = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    // While the list is refilled or all marks are set, one signal at the end instead of many.
    bool m_batch = false;
};
