#include "print/printdialog.h"

#include "platform/printer.h"
#include "platform/windowgeometry.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

namespace {

// A spin box with its text field: the field keeps the name of the text field, the box that of
// the up-down control, so both can be found.
QSpinBox* boundSpinBox(QWidget* parent, const QString& spinName, const QString& fieldName,
                       int minimum, int maximum, int value, int maxLength)
{
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(spinName);
    spin->setRange(minimum, maximum);
    spin->setSingleStep(1);
    spin->setValue(value);
    spin->setAlignment(Qt::AlignRight);
    // Typed text that is not a number in range is not taken; leaving the field shows the value
    // again.
    spin->setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
    spin->setKeyboardTracking(true);
    if (QLineEdit* field = spin->findChild<QLineEdit*>()) {
        field->setObjectName(fieldName);
        field->setMaxLength(maxLength);
    }
    return spin;
}

} // namespace

PrintDialog::PrintDialog(const NoteSource& notes, const QString& pdfFile, QWidget* parent)
    : NoteSelectionDialog(&notes, NoteListOrder::AsAdded, tr("Notizauswahl"), parent)
{
    setObjectName(QStringLiteral("frmPrint"));
    setWindowTitle(tr("Drucken"));
    setHelpPage(helpPageName());
    setFixedSize(twipsToPixels(6405, 5580));

    // The printer: the system's default queue, else the first one.
    const QString defaultName = Platform::defaultPrinterName();
    const QStringList names = Platform::printerNames();
    const QString queue = !defaultName.isEmpty() ? defaultName : names.value(0);
    m_queue = queue;
    if (!queue.isEmpty()) {
        m_printer =
            std::make_unique<QPrinter>(QPrinterInfo::printerInfo(queue), QPrinter::HighResolution);
        m_printer->setPrinterName(queue);
    } else {
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    }
    m_printer->setDocName(tr("Tavlin-Notizen"));

    m_printerFrame = new QGroupBox(tr("&Drucker"), this);
    m_printerFrame->setObjectName(QStringLiteral("Frame1"));
    m_printerFrame->setGeometry(twipsToPixels(120, 120, 6135, 975));
    auto* nameBox = new QFrame(m_printerFrame);
    nameBox->setObjectName(QStringLiteral("Frame4"));
    nameBox->setFrameShape(QFrame::StyledPanel);
    nameBox->setGeometry(twipsToPixels(120, 240, 4215, 495));
    m_printerName = new QLabel(tr("Druckername"), nameBox);
    m_printerName->setObjectName(QStringLiteral("lblDrucker"));
    m_printerName->setGeometry(twipsToPixels(120, 195, 3975, 225));
    auto* settingsButton = new QPushButton(tr("&Einstellungen..."), m_printerFrame);
    settingsButton->setObjectName(QStringLiteral("cmdEinstellung"));
    settingsButton->setGeometry(twipsToPixels(4440, 345, 1455, 375));
    // The frame's access key goes to its button.
    m_printerFrame->setFocusProxy(settingsButton);
    connect(settingsButton, &QPushButton::clicked, this, &PrintDialog::choosePrinter);

    // The note list with its buttons in a row below it.
    noteFrame()->setObjectName(QStringLiteral("fraNotes"));
    noteFrame()->setGeometry(twipsToPixels(120, 1200, 4335, 2055));
    noteList()->setGeometry(twipsToPixels(120, 240, 4095, 1185));
    allButton()->setGeometry(twipsToPixels(120, 1560, 1095, 375));
    noneButton()->setGeometry(twipsToPixels(1500, 1560, 1215, 375));
    refreshButton()->setGeometry(twipsToPixels(3000, 1560, 1215, 375));

    m_marginFrame = new QGroupBox(tr("&Seitenränder in mm"), this);
    m_marginFrame->setObjectName(QStringLiteral("Frame6"));
    m_marginFrame->setGeometry(twipsToPixels(4560, 1200, 1695, 2055));
    struct Margin {
        const char* label;
        const char* labelName;
        const char* field;
        const char* spin;
        QSpinBox** box;
        int value;
    };
    const Margin margins[] = {
        {QT_TR_NOOP("&Links:"), "Label1", "txtLinks", "updwnLinks", &m_left, 15},
        {QT_TR_NOOP("&Rechts:"), "Label2", "txtRechts", "updwnRechts", &m_right, 15},
        {QT_TR_NOOP("&Oben:"), "Label3", "txtOben", "updwnOben", &m_top, 20},
        {QT_TR_NOOP("&Unten:"), "Label4", "txtUnten", "updwnUnten", &m_bottom, 20},
    };
    int top = 240;
    for (const Margin& m : margins) {
        auto* label = new QLabel(tr(m.label), m_marginFrame);
        label->setObjectName(QLatin1String(m.labelName));
        label->setGeometry(twipsToPixels(120, top, 600, 285));
        *m.box = boundSpinBox(m_marginFrame, QLatin1String(m.spin), QLatin1String(m.field), 5, 80,
                              m.value, 4);
        // The field and its up-down control side by side: 495 + 225 twips.
        (*m.box)->setGeometry(twipsToPixels(720, top, 495 + 240, 285));
        label->setBuddy(*m.box);
        top += 480;
    }
    m_marginFrame->setFocusProxy(m_left);

    m_formatFrame = new QGroupBox(tr("Notizformatierung beim Druck"), this);
    m_formatFrame->setObjectName(QStringLiteral("fraNoteFormatting"));
    m_formatFrame->setGeometry(twipsToPixels(120, 3360, 6135, 1575));
    m_formatting =
        new QCheckBox(tr("Notiz&formatierung beim Druck berücksichtigen"), m_formatFrame);
    m_formatting->setObjectName(QStringLiteral("chkFormatierung"));
    m_formatting->setGeometry(twipsToPixels(120, 300, 5000, 315));
    m_formatting->setChecked(true);
    m_creationTime =
        new QCheckBox(tr("Erstellungsdatum und -zeit der Notizen drucken"), m_formatFrame);
    m_creationTime->setObjectName(QStringLiteral("chkDatumZeit"));
    m_creationTime->setGeometry(twipsToPixels(120, 660, 5000, 315));
    m_sizeAsText = new QRadioButton(tr("Schriftgrad wie &Notiztext"), m_formatFrame);
    m_sizeAsText->setObjectName(QStringLiteral("optSchriftgradNotiz"));
    m_sizeAsText->setGeometry(twipsToPixels(720, 1080, 2580, 285));
    m_sizeAsText->setChecked(true);
    m_sizeOwn = new QRadioButton(tr("Schriftgrad"), m_formatFrame);
    m_sizeOwn->setObjectName(QStringLiteral("optSchriftgradUser"));
    m_sizeOwn->setGeometry(twipsToPixels(3360, 1080, 1180, 285));
    auto* sizeGroup = new QButtonGroup(this);
    sizeGroup->addButton(m_sizeAsText);
    sizeGroup->addButton(m_sizeOwn);
    m_dateSize = boundSpinBox(m_formatFrame, QStringLiteral("updwnSchriftgradUser"),
                              QStringLiteral("txtDateSize"), 8, 25, 12, 2);
    m_dateSize->setGeometry(twipsToPixels(4560, 1080, 315 + 240, 285));
    m_sizeAsText->setEnabled(false);
    m_sizeOwn->setEnabled(false);
    m_dateSize->setEnabled(false);
    connect(m_creationTime, &QCheckBox::toggled, this, &PrintDialog::updateDateSizeControls);
    connect(m_sizeAsText, &QRadioButton::toggled, this, &PrintDialog::updateDateSizeControls);
    connect(m_sizeOwn, &QRadioButton::toggled, this, &PrintDialog::updateDateSizeControls);

    placeOkCancel(3240, 4920, 5040, 1335, 375);

    setTabOrder(settingsButton, noteList());
    setTabOrder(noteList(), allButton());
    setTabOrder(allButton(), noneButton());
    setTabOrder(noneButton(), refreshButton());
    setTabOrder(refreshButton(), m_left);
    setTabOrder(m_left, m_right);
    setTabOrder(m_right, m_top);
    setTabOrder(m_top, m_bottom);
    setTabOrder(m_bottom, m_formatting);
    setTabOrder(m_formatting, m_creationTime);
    setTabOrder(m_creationTime, m_sizeAsText);
    setTabOrder(m_sizeAsText, m_sizeOwn);
    setTabOrder(m_sizeOwn, m_dateSize);
    setTabOrder(m_dateSize, okButton());
    setTabOrder(okButton(), cancelButton());

    if (!pdfFile.isEmpty()) {
        usePdfFile(pdfFile);
    }
    showPrinterName();
}

PrintDialog::~PrintDialog() = default;

PrintSettings PrintDialog::settings() const
{
    PrintSettings s;
    s.leftMargin = m_left->value();
    s.rightMargin = m_right->value();
    s.topMargin = m_top->value();
    s.bottomMargin = m_bottom->value();
    s.noteFormatting = m_formatting->isChecked();
    s.creationTime = m_creationTime->isChecked();
    s.dateFontSize = m_sizeAsText->isChecked() ? 0 : m_dateSize->value();
    return s;
}

std::unique_ptr<QPrinter> PrintDialog::takePrinter()
{
    auto taken = std::move(m_printer);
    // The dialog keeps a printer of its own so it stays usable until it is deleted.
    m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return taken;
}

void PrintDialog::usePdfFile(const QString& path)
{
    m_printer->setOutputFormat(QPrinter::PdfFormat);
    m_printer->setOutputFileName(path);
    showPrinterName();
}

QString PrintDialog::printerLabel() const
{
    if (m_printer->outputFormat() == QPrinter::PdfFormat &&
        !m_printer->outputFileName().isEmpty()) {
        return tr("PDF-Datei: %1").arg(QFileInfo(m_printer->outputFileName()).fileName());
    }
    // A queue Qt cannot open leaves the printer without a name; it still is the one asked for.
    const QString name = m_printer->printerName();
    return name.isEmpty() ? m_queue : name;
}

void PrintDialog::showPrinterName()
{
    // A printer without a name (none installed, nothing chosen) keeps the label as it is.
    const QString label = printerLabel();
    if (label.isEmpty()) {
        return;
    }
    m_printerName->setText(label);
    m_printerName->setToolTip(
        m_printer->outputFormat() == QPrinter::PdfFormat ? m_printer->outputFileName() : QString());
}

void PrintDialog::choosePrinter()
{
    if (Platform::choosePrinter(*m_printer, this)) {
        showPrinterName();
    }
}

void PrintDialog::updateDateSizeControls()
{
    const bool dates = m_creationTime->isChecked();
    m_sizeAsText->setEnabled(dates);
    m_sizeOwn->setEnabled(dates);
    m_dateSize->setEnabled(m_sizeOwn->isChecked() && m_sizeOwn->isEnabled());
}
