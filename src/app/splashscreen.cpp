#include "app/splashscreen.h"

#include "platform/windowgeometry.h"
#include "tray/programicon.h"

#include <QLabel>
#include <QTimer>

namespace {
constexpr int DefaultDisplayMilliseconds = 2500;
}

int SplashScreen::displayMilliseconds()
{
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("TAVLIN_SPLASH_MS", &ok);
    return ok && ms >= 0 ? ms : DefaultDisplayMilliseconds;
}

SplashScreen::SplashScreen(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("frmSplash"));
    setWindowTitle(tr("Bitte warten..."));
    setModal(true);
    setFixedSize(twipsToPixels(3270, 945));
    QFont dialogFont(QStringLiteral("Arial"));
    dialogFont.setPointSizeF(8.25);
    setFont(dialogFont);

    m_iconLabel = new QLabel(this);
    m_iconLabel->setObjectName(QStringLiteral("imgIcon"));
    m_iconLabel->setGeometry(twipsToPixels(240, 232, 480, 480));
    m_iconLabel->setPixmap(programIcon().pixmap(m_iconLabel->size()));

    m_messageLabel = new QLabel(tr("Tavlin wird gestartet..."), this);
    m_messageLabel->setObjectName(QStringLiteral("lblMessage"));
    m_messageLabel->setGeometry(twipsToPixels(1110, 375, 1770, 255));

    // The timer runs from the moment the window is loaded, not from when it is drawn.
    m_hideTimer = new QTimer(this);
    m_hideTimer->setObjectName(QStringLiteral("tmrHide"));
    m_hideTimer->setSingleShot(true);
    m_hideTimer->setInterval(displayMilliseconds());
    connect(m_hideTimer, &QTimer::timeout, this, [this] { done(QDialog::Accepted); });
    m_hideTimer->start();

    centreOnScreen(this);
}

SplashScreen::~SplashScreen() = default;

void SplashScreen::showAndWait()
{
    if (displayMilliseconds() == 0) {
        return; // a window shown for no time cannot be seen: it is not made at all
    }
    SplashScreen splash;
    splash.exec();
}
