#pragma once

#include <QDialog>
#include <QString>

class QEventLoop;

// Where a dialog stands in its wait for the user: never shown yet, waiting, or ended by OK or by
// a cancel.
enum class DialogState { Unused, Waiting, Accepted, Cancelled };

// A dialog that waits for the user without blocking the rest of the program.
//
// showModal() puts the dialog in the waiting state, shows it as an ordinary window (notes, the
// tray menu and every other window stay usable), waits in a local event loop until the state
// changes, hides the dialog and returns QDialog::Accepted after OK, QDialog::Rejected otherwise.
// The dialog stays alive afterwards so the caller can read its controls; the caller then deletes it
// (deleteLater), so each use starts from the designed state.
//
// While the dialog waits: accept() (an OK button after its checks) ends it as accepted; reject()
// (a cancel button, Escape) as cancelled; a close request (close box, window menu) cancels it
// and is itself refused; F1 anywhere in the dialog opens its help page. The wait also ends,
// cancelled, when the program quits (QCoreApplication::exit or quit) or the dialog is destroyed.
class ProtocolDialog : public QDialog {
    Q_OBJECT

public:
    // A fixed dialog frame with title and close box, no minimize or maximize button, no task-bar
    // button, above the notes that stay in the foreground (a dialog behind one could not be
    // reached).
    static constexpr Qt::WindowFlags FixedDialogFlags =
        Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
        Qt::WindowStaysOnTopHint;

    explicit ProtocolDialog(QWidget* parent = nullptr, Qt::WindowFlags flags = FixedDialogFlags);
    ~ProtocolDialog() override;

    QDialog::DialogCode showModal();

    DialogState state() const { return m_state; }
    // Any state but Waiting ends a running showModal().
    void setState(DialogState state);
    // True while showModal() waits for the user.
    bool isWaiting() const { return m_loop != nullptr; }

    // The page of the program's help that F1 opens (no page: F1 does nothing).
    QString helpPage() const { return m_helpPage; }
    void setHelpPage(const QString& page) { m_helpPage = page; }

public Q_SLOTS:
    // Ends the wait as accepted; outside showModal() the ordinary QDialog behaviour.
    void accept() override;
    // Ends the wait as cancelled; outside showModal() the ordinary QDialog behaviour.
    void reject() override;

Q_SIGNALS:
    void stateChanged(DialogState state);

protected:
    void closeEvent(QCloseEvent* event) override;
    // Return or Enter on a focused button presses it, as everywhere on the desktop, also on the
    // buttons that are no default (those pass the key on to the dialog).
    void keyPressEvent(QKeyEvent* event) override;
    // Sees key presses before the dialog's controls do (F1) and the program's quit request.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    DialogState m_state = DialogState::Unused;
    QString m_helpPage;
    QEventLoop* m_loop = nullptr;
};
