#pragma once

#include <QDialog>
#include <QString>

class QEventLoop;

// The states a dialog's tag goes through while ShowModal runs (empty before the first use).
namespace DialogTag {
inline QString Waiting()
{
    return QStringLiteral("waiting");
}
inline QString Ok()
{
    return QStringLiteral("ok");
}
inline QString Cancel()
{
    return QStringLiteral("cancel");
}
} // namespace DialogTag

// A dialog that waits for the user without blocking the rest of the program.
//
// ShowModal sets the tag to "waiting", shows the dialog as an ordinary window (notes, the tray
// menu and every other window stay usable), waits in a local event loop until the tag changes,
// hides the dialog and returns 1 for "ok", 0 otherwise. The dialog stays alive afterwards so the
// caller can read its controls; the caller then deletes it (deleteLater), so each use starts
// from the designed state.
//
// While the dialog waits: accept() (an OK button after its checks) sets "ok"; reject() (a cancel
// button, Escape) sets "cancel"; a close request (close box, window menu) sets "cancel" and is
// refused; F1 anywhere in the dialog opens its help page. The wait also ends, as "cancel", when
// the program quits (QCoreApplication::exit or quit) or the dialog is destroyed.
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

    int showModal();

    QString tag() const { return m_tag; }
    // Setting the tag away from "waiting" ends a running ShowModal.
    void setTag(const QString& NewTag);
    // True while ShowModal waits for the user.
    bool isWaiting() const { return m_loop != nullptr; }

    // The page of the program's help that F1 opens (no page: F1 does nothing).
    QString helpPage() const { return m_helpPage; }
    void setHelpPage(const QString& page) { m_helpPage = page; }

public Q_SLOTS:
    // "ok" while waiting; outside ShowModal the ordinary QDialog behaviour.
    void accept() override;
    // "cancel" while waiting; outside ShowModal the ordinary QDialog behaviour.
    void reject() override;

Q_SIGNALS:
    void tagChanged(const QString& tag);

protected:
    void closeEvent(QCloseEvent* event) override;
    // Sees key presses before the dialog's controls do (F1) and the program's quit request.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString m_tag;
    QString m_helpPage;
    QEventLoop* m_loop = nullptr;
};
