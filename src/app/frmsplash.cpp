/*
 * Holds start-up behind a small modal window until a single-shot timer closes it. ShowSplash
 * builds the dialog, whose constructor already starts the timer, and then enters exec(). That
 * nested event loop delivers the timeout, which ends the dialog and lets start-up continue.
 */
#include "app/frmsplash.h"

#include "platform/windowgeometry.h"
#include "tray/programicon.h"

#include <QLabel>
#include <QTimer>

namespace {
constexpr int DefaultDisplayMilliseconds = 2500;
}

int frmSplash::DisplayMilliseconds()
{
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("TAVLIN_SPLASH_MS", &ok);
    // An unset, non-numeric or negative value falls back to 2500; 0 is accepted and closes the
    // window as soon as exec() handles timers.
    return ok && ms >= 0 ? ms : DefaultDisplayMilliseconds;
}

frmSplash::frmSplash(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("frmSplash"));
    setWindowTitle(QStringLiteral("Bitte warten..."));
    setModal(true);
    setFixedSize(TwipsToPixels(3270, 945));
    QFont dialogFont(QStringLiteral("Arial"));
    dialogFont.setPointSizeF(8.25);
    setFont(dialogFont);

    imgIcon = new QLabel(this);
    imgIcon->setObjectName(QStringLiteral("imgIcon"));
    imgIcon->setGeometry(TwipsToPixels(240, 232, 480, 480));
    imgIcon->setPixmap(ProgramIcon().pixmap(imgIcon->size()));

    lblMessage = new QLabel(QStringLiteral("Tavlin wird gestartet..."), this);
    lblMessage->setObjectName(QStringLiteral("lblMessage"));
    lblMessage->setGeometry(TwipsToPixels(1110, 375, 1770, 255));

    // The timer runs from the moment the window is loaded, not from when it is drawn.
    tmrHide = new QTimer(this);
    tmrHide->setObjectName(QStringLiteral("tmrHide"));
    tmrHide->setSingleShot(true);
    tmrHide->setInterval(DisplayMilliseconds());
    // done() ends exec() directly; reject() is overridden to do nothing and would leave it
    // waiting.
    connect(tmrHide, &QTimer::timeout, this, [this] { done(QDialog::Accepted); });
    tmrHide->start();

    CentreOnScreen(this);
}

frmSplash::~frmSplash() = default;

void ShowSplash()
{
    frmSplash splash;
    splash.exec();
}
