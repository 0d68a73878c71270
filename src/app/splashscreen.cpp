#include "app/splashscreen.h"

#include "platform/windowgeometry.h"
#include "tray/programicon.h"

#include <QBoxLayout>
#include <QLabel>
#include <QTimer>

namespace {
constexpr int DefaultDisplayMilliseconds = 2500;
}

int SplashScreen::displayMilliseconds()
{
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("TAVLIN_SPLASH_MS", &ok);
    // ok is false for an unset variable or text that is no whole number. So "abc" and "-5" both
    // give 2500, while "0" stays 0.
    return ok && ms >= 0 ? ms : DefaultDisplayMilliseconds;
}

SplashScreen::SplashScreen(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("frmSplash"));
    setWindowTitle(tr("Bitte warten..."));
    setModal(true);

    // The program icon keeps its size; the message stands right of it, as wide as its text
    // needs in the desktop's font.
    m_iconLabel = new QLabel(this);
    m_iconLabel->setObjectName(QStringLiteral("imgIcon"));
    const QSize iconSize = twipsToPixels(480, 480);
    m_iconLabel->setPixmap(programIcon().pixmap(iconSize));
    m_iconLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    m_messageLabel = new QLabel(tr("Tavlin wird gestartet..."), this);
    m_messageLabel->setObjectName(QStringLiteral("lblMessage"));

    auto* layout = new QHBoxLayout(this);
    const int line = fontMetrics().height();
    layout->setContentsMargins(line, line / 2, line, line / 2);
    layout->setSpacing(line);
    layout->addWidget(m_iconLabel);
    layout->addWidget(m_messageLabel, 1);

    // The timer runs from the moment the window is loaded, not from when it is drawn.
    m_hideTimer = new QTimer(this);
    m_hideTimer->setObjectName(QStringLiteral("tmrHide"));
    m_hideTimer->setSingleShot(true);
    m_hideTimer->setInterval(displayMilliseconds());
    connect(m_hideTimer, &QTimer::timeout, this, [this] { done(QDialog::Accepted); });
    m_hideTimer->start();

    adjustSize();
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
