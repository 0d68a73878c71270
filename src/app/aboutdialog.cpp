#include "app/aboutdialog.h"

#include "platform/programsettings.h"
#include "platform/windowgeometry.h"
#include "tray/programicon.h"

#include <QBoxLayout>
#include <QFontInfo>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QVersionNumber>

namespace {

// A heading in Arial where the desktop has it or a font of its measure (fontconfig takes one
// of these for "Arial"), else in the box's own font, at the given size: a font the desktop
// lacks is not asked for, so fontconfig does not put some other face in its place.
QFont headingFont(const QFont& base, int pointSize)
{
    QFont font = base;
    font.setPointSize(pointSize);
    const QString arial = QStringLiteral("Arial");
    const QString resolved = QFontInfo(QFont(arial)).family();
    static const QStringList ofArialsMeasure{arial, QStringLiteral("Liberation Sans"),
                                             QStringLiteral("Arimo")};
    if (ofArialsMeasure.contains(resolved, Qt::CaseInsensitive)) {
        font.setFamily(arial);
    }
    return font;
}

} // namespace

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

    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("picIcon"));
    const QSize iconSize = twipsToPixels(480, 480);
    icon->setPixmap(programIcon().pixmap(iconSize));
    // The picture's own size, neither stretched by the layout nor cut.
    icon->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    auto label = [this](const char* name, const QString& text) {
        auto* l = new QLabel(text, this);
        l->setObjectName(QString::fromLatin1(name));
        l->setTextFormat(Qt::PlainText);
        return l;
    };
    auto line = [this](const char* name) {
        // An etched line: the shadow colour with the highlight colour right below it.
        auto* f = new QFrame(this);
        f->setObjectName(QString::fromLatin1(name));
        f->setFrameShape(QFrame::HLine);
        f->setFrameShadow(QFrame::Sunken);
        return f;
    };

    auto* title = label("titleLabel", ProgramSettings::programName());
    title->setFont(headingFont(font(), 18));
    auto* version = label("versionLabel", versionText());
    version->setFont(headingFont(font(), 12));
    auto* description = label("descriptionLabel", tr("... hilft Ihnen, das Notizzettel-Chaos auf "
                                                     "Ihrem Schreibtisch zu vermeiden."));
    description->setWordWrap(true);
    auto* pinIt = label("Label4", tr("Heften Sie einfach eine Tavlin-Notiz auf Ihren Bildschirm."));
    QLabel* features[] = {
        label("Label5", tr("Sie können die Notizen")),
        label("Label6", tr("- frei auf Ihrem Desktop anordnen,")),
        label("Label7", tr("- Ihren Wünschen gemäß formatieren,")),
        label("Label8", tr("- in eine Datei exportieren und wieder daraus importieren,")),
        label("Label9", tr("- ausdrucken,")),
        label("Label11", tr("- per E-Mail verschicken und")),
        label("Label12", tr("- innerhalb eines Netzwerkes versenden.")),
    };
    auto* distribution = label("Label10", ProgramSettings::distributionNotice());
    distribution->setWordWrap(true);
    QLabel* contact[] = {
        label("Label2", ProgramSettings::rightsNotice()),
        label("Label1", tr("E-Mail: %1").arg(ProgramSettings::contactAddress())),
        label("Label3", tr("Homepage: %1").arg(ProgramSettings::homepageAddress())),
    };

    // OK is the default and the cancel button: Enter and Escape both close the box.
    auto* okButton = new QPushButton(tr("&OK"), this);
    okButton->setObjectName(QStringLiteral("cmdOK"));
    okButton->setDefault(true);
    connect(okButton, &QPushButton::clicked, this, &QDialog::close);

    // The icon at the top left; right of it every text from top to bottom, the lines of a
    // group close together, a gap between the groups; the version a little indented below the
    // title; the second line and OK at the bottom (right), however tall the box is made.
    const int gap = fontMetrics().height() / 2;
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    texts->addWidget(title);
    auto* versionRow = new QHBoxLayout;
    versionRow->addSpacing(fontMetrics().height() * 3 / 2);
    versionRow->addWidget(version, 1);
    texts->addLayout(versionRow);
    texts->addSpacing(gap);
    texts->addWidget(description);
    texts->addSpacing(gap);
    texts->addWidget(pinIt);
    texts->addSpacing(gap);
    for (QLabel* feature : features) {
        texts->addWidget(feature);
    }
    texts->addSpacing(gap);
    texts->addWidget(line("Line1"));
    texts->addSpacing(gap);
    texts->addWidget(distribution);
    texts->addSpacing(gap);
    for (QLabel* l : contact) {
        texts->addWidget(l);
    }
    texts->addSpacing(gap);
    texts->addStretch(1);
    texts->addWidget(line("Line2"));
    texts->addSpacing(gap);
    texts->addWidget(okButton, 0, Qt::AlignRight);

    auto* iconColumn = new QVBoxLayout;
    iconColumn->addWidget(icon);
    iconColumn->addStretch(1);
    auto* root = new QHBoxLayout(this);
    root->addLayout(iconColumn);
    root->addLayout(texts, 1);
    keepWrappedTextsWhole(this);

    okButton->setFocus();
    adjustSize();
    centreOnScreen(this);
}

AboutDialog::~AboutDialog() = default;
