#pragma once

#include <QDialog>

class QLabel;
class QTimer;

// The small window that holds start-up for a fixed time while the program starts.
class SplashScreen : public QDialog {
    Q_OBJECT

public:
    explicit SplashScreen(QWidget* parent = nullptr);
    ~SplashScreen() override;

    // How long the window stays: 2500 ms, or TAVLIN_SPLASH_MS (a whole number of milliseconds,
    // 0 or more) where a test sets it.
    static int displayMilliseconds();
    // Shows the window modally until its timer has fired, then unloads it.
    static void showAndWait();

public Q_SLOTS:
    // Neither Escape nor a close request ends the wait early: only the timer does.
    void reject() override {}

private:
    QLabel* m_iconLabel = nullptr;
    QLabel* m_messageLabel = nullptr;
    QTimer* m_hideTimer = nullptr;
};
