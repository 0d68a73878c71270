#include "app/aboutdialog.h"

#include "platform/programsettings.h"
#include "platform/windowgeometry.h"
#include "tray/programicon.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QVersionNumber>

QString AboutDialog::versionText()
{
    const QVersionNumber v = QVersionNumber::fromString(QStringLiteral(TAVLIN_VERSION));
    return tr("Version %1.%2.%3").arg(v.majorVersion()).arg(v.minorVersion()).arg(v.microVersion());
}

AboutDialog::AboutDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("frmAbout"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("%1 - Info").arg(ProgramSettings::programCaption()));
    setFixedSize(twipsToPixels(6675, 6135));
    QFont dialogFont(QStringLiteral("Arial"));
    dialogFont.setPointSizeF(8.25);
    setFont(dialogFont);

    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("picIcon"));
    icon->setGeometry(twipsToPixels(120, 120, 480, 480));
    icon->setPixmap(programIcon().pixmap(icon->size()));

    auto label = [this](const char* name, const QString& text, double left, double top,
                        double width, double height) {
        auto* l = new QLabel(text, this);
        l->setObjectName(QString::fromLatin1(name));
        l->setTextFormat(Qt::PlainText);
        l->setGeometry(twipsToPixels(left, top, width, height));
        return l;
    };
    auto line = [this](const char* name, double top) {
        // An etched line: the shadow colour with the highlight colour right below it.
        auto* f = new QFrame(this);
        f->setObjectName(QString::fromLatin1(name));
        f->setFrameShape(QFrame::HLine);
        f->setFrameShadow(QFrame::Sunken);
        f->setGeometry(twipsToPixels(720, top, 6360 - 720, 30));
        return f;
    };

    auto* title = label("lblTitle", ProgramSettings::programName(), 720, 120, 5640, 450);
    QFont titleFont(QStringLiteral("Arial"));
    titleFont.setPointSize(18);
    title->setFont(titleFont);

    auto* version = label("lblVersion", versionText(), 1080, 570, 5280, 330);
    QFont versionFont(QStringLiteral("Arial"));
    versionFont.setPointSize(12);
    version->setFont(versionFont);

    auto* description = label("lblDescription",
                              tr("... hilft Ihnen, das Notizzettel-Chaos auf Ihrem "
                                 "Schreibtisch zu vermeiden."),
                              720, 1020, 5700, 420);
    description->setWordWrap(true);
    label("Label4", tr("Heften Sie einfach eine Tavlin-Notiz auf Ihren Bildschirm."), 720, 1500,
          5640, 240);
    label("Label5", tr("Sie können die Notizen"), 720, 1800, 5640, 240);
    label("Label6", tr("- frei auf Ihrem Desktop anordnen,"), 720, 2040, 5640, 240);
    label("Label7", tr("- Ihren Wünschen gemäß formatieren,"), 720, 2280, 5640, 240);
    label("Label8", tr("- in eine Datei exportieren und wieder daraus importieren,"), 720, 2520,
          5640, 240);
    label("Label9", tr("- ausdrucken,"), 720, 2760, 5640, 240);
    label("Label11", tr("- per E-Mail verschicken und"), 720, 3000, 5640, 240);
    label("Label12", tr("- innerhalb eines Netzwerkes versenden."), 720, 3240, 5640, 240);
    line("Line1", 3600);
    auto* distribution =
        label("Label10", ProgramSettings::distributionNotice(), 720, 3720, 5700, 630);
    distribution->setWordWrap(true);
    label("Label2", ProgramSettings::rightsNotice(), 720, 4410, 5640, 240);
    label("Label1", tr("E-Mail: %1").arg(ProgramSettings::contactAddress()), 720, 4680, 5640, 240);
    label("Label3", tr("Homepage: %1").arg(ProgramSettings::homepageAddress()), 720, 4920, 5640,
          240);
    line("Line2", 5280);

    // OK is the default and the cancel button: Enter and Escape both close the box.
    auto* okButton = new QPushButton(tr("&OK"), this);
    okButton->setObjectName(QStringLiteral("cmdOK"));
    okButton->setGeometry(twipsToPixels(4995, 5520, 1380, 345));
    okButton->setDefault(true);
    connect(okButton, &QPushButton::clicked, this, &QDialog::close);
    okButton->setFocus();

    centreOnScreen(this);
}

AboutDialog::~AboutDialog() = default;
