#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class QWidget;

// The small window that shows how much of the chosen notes has gone to the printer, with a
// cancel button. It cannot be closed from its title bar. Writing the value also handles the
// events that arrived meanwhile: that is where a click on the cancel button (or Escape) is seen
// while the job is being built.
class PrintProgressDialog : public QDialog {
    Q_OBJECT

public:
    explicit PrintProgressDialog(QWidget* parent = nullptr);

    // The percentage the bar shows, always within 0 to 100.
    int value() const { return m_value; }
    // Clamps to 0..100, redraws the bar, then processes pending events.
    void setValue(int value);

    // False when the window is made; set by the cancel button and by Escape.
    bool isCancelRequested() const { return m_cancelRequested; }
    void setCancelRequested(bool requested) { m_cancelRequested = requested; }

    // The drawing box of the bar (tests read its pixels).
    QWidget* progressBox() const { return m_progress; }

public Q_SLOTS:
    // The cancel button and Escape: only asks the printing to stop.
    void reject() override;

Q_SIGNALS:
    // After the bar shows the new value, before pending events are processed.
    void valueChanged(int value);

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QLabel* m_status;
    QWidget* m_progress;
    QPushButton* m_cancel;
    int m_value = 0;
    bool m_cancelRequested = false;
};
