#include "print/printdialog.h"

#include "platform/printer.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionButton>

namespace {

// A spin box with its text field: the field keeps the name of the text field, the box that of
// the up-down control, so both can be found.
QSpinBox* boundSpinBox(QWidget* parent, const QString& spinName, const QString& fieldName,
                       int minimum, int maximum, int value, int maxLength)
{
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(spinName);
    // The range comes before the value, because setValue() clamps to the range in force at that
    // moment.
    spin->setRange(minimum, maximum);
    spin->setSingleStep(1);
    spin->setValue(value);
    spin->setAlignment(Qt::AlignRight);
    // Typed text that is not a number in range is not taken; leaving the field shows the value
    // again.
    spin->setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
    spin->setKeyboardTracking(true);
    // QSpinBox creates its text field itself, so the field has to be looked up among the children
    // to be named.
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

    // From the top: the printer (its name in a box, the settings button right of it); the note
    // list with its buttons in a row below it, and right of it the four margins; the note
    // formatting; OK and cancel at the bottom right.
    auto* root = new QGridLayout(this);

    m_printerFrame = new QGroupBox(tr("&Drucker"), this);
    m_printerFrame->setObjectName(QStringLiteral("Frame1"));
    auto* printerRow = new QHBoxLayout(m_printerFrame);
    auto* nameBox = new QFrame(m_printerFrame);
    nameBox->setObjectName(QStringLiteral("Frame4"));
    nameBox->setFrameShape(QFrame::StyledPanel);
    auto* nameLayout = new QHBoxLayout(nameBox);
    m_printerName = new QLabel(tr("Druckername"), nameBox);
    m_printerName->setObjectName(QStringLiteral("lblDrucker"));
    nameLayout->addWidget(m_printerName);
    printerRow->addWidget(nameBox, 1);
    auto* settingsButton = new QPushButton(tr("&Einstellungen..."), m_printerFrame);
    settingsButton->setObjectName(QStringLiteral("cmdEinstellung"));
    printerRow->addWidget(settingsButton);
    // The frame's access key goes to its button.
    m_printerFrame->setFocusProxy(settingsButton);
    connect(settingsButton, &QPushButton::clicked, this, &PrintDialog::choosePrinter);
    root->addWidget(m_printerFrame, 0, 0, 1, 2);

    // The note list with its buttons in a row below it.
    noteFrame()->setObjectName(QStringLiteral("fraNotes"));
    layOutNoteFrame(MarkButtons::Below);
    root->addWidget(noteFrame(), 1, 0);

    m_marginFrame = new QGroupBox(tr("&Seitenränder in mm"), this);
    m_marginFrame->setObjectName(QStringLiteral("Frame6"));
    auto* marginGrid = new QGridLayout(m_marginFrame);
    struct Margin {
        const char* label;
        const char* labelName;
        const char* field;
        const char* spin;
        QSpinBox** box;
        int value;
    };
    // "Oben" shares every letter with an access key of the dialog; its "n" meets only the
    // caption of the option "Schriftgrad wie Notiztext", which is disabled until the creation
    // times are printed, where "O" would take the OK button's.
    const Margin margins[] = {
        {QT_TR_NOOP("&Links:"), "Label1", "txtLinks", "updwnLinks", &m_left, 15},
        {QT_TR_NOOP("&Rechts:"), "Label2", "txtRechts", "updwnRechts", &m_right, 15},
        {QT_TR_NOOP("Obe&n:"), "Label3", "txtOben", "updwnOben", &m_top, 20},
        {QT_TR_NOOP("&Unten:"), "Label4", "txtUnten", "updwnUnten", &m_bottom, 20},
    };
    int row = 0;
    for (const Margin& m : margins) {
        auto* label = new QLabel(tr(m.label), m_marginFrame);
        label->setObjectName(QLatin1String(m.labelName));
        *m.box = boundSpinBox(m_marginFrame, QLatin1String(m.spin), QLatin1String(m.field), 5, 80,
                              m.value, 4);
        // Each label with its field and up-down control right of it.
        marginGrid->addWidget(label, row, 0);
        marginGrid->addWidget(*m.box, row, 1);
        label->setBuddy(*m.box);
        ++row;
    }
    marginGrid->setRowStretch(row, 1);
    m_marginFrame->setFocusProxy(m_left);
    root->addWidget(m_marginFrame, 1, 1);

    m_formatFrame = new QGroupBox(tr("Notizformatierung beim Druck"), this);
    m_formatFrame->setObjectName(QStringLiteral("fraNoteFormatting"));
    auto* formatLayout = new QVBoxLayout(m_formatFrame);
    m_formatting =
        new QCheckBox(tr("Notiz&formatierung beim Druck berücksichtigen"), m_formatFrame);
    m_formatting->setObjectName(QStringLiteral("chkFormatierung"));
    m_formatting->setChecked(true);
    formatLayout->addWidget(m_formatting);
    m_creationTime =
        new QCheckBox(tr("Erstellungsdatum und -zeit der Notizen drucken"), m_formatFrame);
    m_creationTime->setObjectName(QStringLiteral("chkDatumZeit"));
    formatLayout->addWidget(m_creationTime);
    // The size choice in one row below the date check box, indented under its text, as it
    // belongs to it: the option for the note's size, then the option for an own size with its
    // field right of it.
    auto* sizeRow = new QHBoxLayout;
    QStyleOptionButton checkOption;
    checkOption.initFrom(m_creationTime);
    sizeRow->addSpacing(
        style()->pixelMetric(QStyle::PM_IndicatorWidth, &checkOption, m_creationTime) +
        style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, &checkOption, m_creationTime));
    m_sizeAsText = new QRadioButton(tr("Schriftgrad wie &Notiztext"), m_formatFrame);
    m_sizeAsText->setObjectName(QStringLiteral("optSchriftgradNotiz"));
    m_sizeAsText->setChecked(true);
    sizeRow->addWidget(m_sizeAsText);
    sizeRow->addSpacing(fontMetrics().height());
    m_sizeOwn = new QRadioButton(tr("Schriftgrad"), m_formatFrame);
    m_sizeOwn->setObjectName(QStringLiteral("optSchriftgradUser"));
    sizeRow->addWidget(m_sizeOwn);
    auto* sizeGroup = new QButtonGroup(this);
    sizeGroup->addButton(m_sizeAsText);
    sizeGroup->addButton(m_sizeOwn);
    m_dateSize = boundSpinBox(m_formatFrame, QStringLiteral("updwnSchriftgradUser"),
                              QStringLiteral("txtDateSize"), 8, 25, 12, 2);
    sizeRow->addWidget(m_dateSize);
    sizeRow->addStretch(1);
    formatLayout->addLayout(sizeRow);
    m_sizeAsText->setEnabled(false);
    m_sizeOwn->setEnabled(false);
    m_dateSize->setEnabled(false);
    connect(m_creationTime, &QCheckBox::toggled, this, &PrintDialog::updateDateSizeControls);
    connect(m_sizeAsText, &QRadioButton::toggled, this, &PrintDialog::updateDateSizeControls);
    connect(m_sizeOwn, &QRadioButton::toggled, this, &PrintDialog::updateDateSizeControls);
    root->addWidget(m_formatFrame, 2, 0, 1, 2);

    root->addLayout(okCancelRow(), 3, 0, 1, 2);
    root->setRowStretch(1, 1);
    root->setColumnStretch(0, 1);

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

// Defined here, where QPrinter is a complete type; the header just declares it, and unique_ptr
// needs the full type to delete the printer.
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
    // 0 tells the layout to keep the size of the note text for the creation time; otherwise this
    // is 8 to 25 points. It is filled in even when no times are printed, and the layout then
    // ignores it.
    s.dateFontSize = m_sizeAsText->isChecked() ? 0 : m_dateSize->value();
    return s;
}

std::unique_ptr<QPrinter> PrintDialog::takePrinter()
{
    // The move leaves m_printer null, so it is refilled at once: printer() and printerLabel()
    // dereference it unchecked. The caller owns the returned printer.
    auto taken = std::move(m_printer);
    // The dialog keeps a printer of its own so it stays usable until it is deleted.
    m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return taken;
}

void PrintDialog::usePdfFile(const QString& path)
{
    // The format is set explicitly, so a path with another ending, such as notes.txt, is written
    // as PDF as well.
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
    // The label shows the bare file name, so the tooltip carries the full path; for a queue the
    // empty string removes an older tooltip.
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
    // Must come after the two lines above, because isEnabled() has to see the new state. With
    // times on and the own size chosen the spin box is enabled; with times off it is disabled,
    // although the choice is kept.
    m_dateSize->setEnabled(m_sizeOwn->isChecked() && m_sizeOwn->isEnabled());
}
