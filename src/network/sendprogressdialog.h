#pragma once

#include <QPointer>
#include <QRect>
#include <QWidget>

class QGridLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class RecipientTransfer;

// "Bitte warten...": the window that shows a send to one recipient after the other, with the
// steps "Verbindung wird aufgebaut...", "Notizen werden versendet:" and "Verbindung wird
// abgebaut..." from top to bottom, an arrow left of the current step, the connection details
// and the bar below their step, "n von m" beside the second step, and "Ab&brechen" at the
// bottom. It follows the signals of the transfer it is given. Not modal; laid out by Qt, so it
// grows with its texts and the font.
//
// Cancel (the button, or closing the window in any way but closeByProgram()) marks the window
// aborted and aborts the transfer (a connect under way gives up); the window then closes.
class SendProgressDialog : public QWidget {
    Q_OBJECT

public:
    explicit SendProgressDialog(QWidget* parent = nullptr);
    ~SendProgressDialog() override;

    // The transfer shown: the window follows its steps and figures; its last figures stay after
    // the transfer has gone.
    void setTransfer(RecipientTransfer* transfer);
    RecipientTransfer* transfer() const { return m_transfer; }

    bool isAborted() const { return m_aborted; }
    void setAborted(bool aborted) { m_aborted = aborted; }

    // Moves the arrow to step 1, 2 or 3; 0 hides it; other values change nothing.
    void setStep(int step);
    int step() const { return m_step; }

    // Moves the window, at its laid-out size, to the middle of the area (where the window the
    // user worked in stood), kept on that screen's free area; with no area, to the middle of
    // the free area of the screen.
    void placeOver(const QRect& area);

    // Closes the window without counting as a cancel (the end of the command).
    void closeByProgram();

public Q_SLOTS:
    // Reads the transfer: the connection details, the bar and "n von m".
    void updateStatus();
    void cancel();

Q_SIGNALS:
    void cancelled();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QPointer<RecipientTransfer> m_transfer;
    QGridLayout* m_grid = nullptr;
    QLabel* m_protocol = nullptr;
    QLabel* m_progress = nullptr;
    QProgressBar* m_bar = nullptr;
    QLabel* m_arrow = nullptr;
    QPushButton* m_cancel = nullptr;
    bool m_aborted = false;
    bool m_closingByProgram = false;
    int m_step = 0;
};
