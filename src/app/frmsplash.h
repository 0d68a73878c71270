#pragma once

#include <QDialog>

class QLabel;
class QTimer;

// The small window that holds start-up for a fixed time while the program starts.
class frmSplash : public QDialog {
    Q_OBJECT

public:
    explicit frmSplash(QWidget* parent = nullptr);
    ~frmSplash() override;

    // How long the window stays: 2500 ms, or TAVLIN_SPLASH_MS (a whole number of milliseconds,
    // 0 or more) where a test sets it.
    static int DisplayMilliseconds();

    QLabel* imgIcon = nullptr;
    QLabel* lblMessage = nullptr;
    QTimer* tmrHide = nullptr;

public Q_SLOTS:
    // Neither Escape nor a close request ends the wait early: only the timer does.
    void reject() override {}
};

// Shows the splash window modally until its timer has fired, then unloads it.
void ShowSplash();
