#include "app/frmstart.h"

#include "app/basapp.h"
#include "app/frmabout.h"
#include "notes/basnotecommands.h"
#include "notes/basnotes.h"
#include "notes/basstore.h"
#include "notewindow/frmnote.h"
#include "notewindow/noteinteraction.h"
#include "platform/help.h"
#include "platform/programsettings.h"
#include "tray/notification.h"
#include "tray/programicon.h"

#include <QCursor>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QWidgetAction>

namespace {

frmStart*& theWindow()
{
    static frmStart* window = nullptr;
    return window;
}

// The first item of the menu: the banner picture, copied into the item as it is (no scaling,
// no blending). It carries no command.
class BannerItem final : public QWidget {
public:
    BannerItem(const QPixmap& picture, QWidget* parent) : QWidget(parent), m_picture(picture)
    {
        setFixedHeight(frmStart::BannerHeight);
        setMinimumWidth(picture.width());
    }
    QSize sizeHint() const override { return {m_picture.width(), frmStart::BannerHeight}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().button());
        p.drawPixmap(0, 0, m_picture);
    }

private:
    QPixmap m_picture;
};

} // namespace

QPixmap frmStart::DrawBannerPicture()
{
    QPixmap picture(170, 30);
    QPainter p(&picture);
    QLinearGradient gradient(0, 0, picture.width(), 0);
    gradient.setColorAt(0, QColor(0xF0, 0xF0, 0xF0));
    gradient.setColorAt(1, QColor(0x70, 0x70, 0x70));
    p.fillRect(picture.rect(), gradient);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(16);
    font.setBold(true);
    p.setFont(font);
    p.setPen(QColor(0x40, 0x40, 0x40));
    p.drawText(picture.rect().adjusted(8, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
               ProgramSettings::ProgramCaption());
    return picture;
}

frmStart::frmStart(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmStart"));
    setWindowTitle(QStringLiteral("Starting Window"));
    picBild = DrawBannerPicture();
    notIcon = new Notification(this);
    notIcon->setObjectName(QStringLiteral("notIcon"));
    notIcon->SetIconFile(ProgramIcon());
    buildMenu();

    // A note's double-click edits it; its right-button release opens this menu for it.
    NoteInteraction::setEditHandler([](frmNote* note) { EditNote(note); });
    NoteInteraction::setMenuHandler([](frmNote* note) {
        if (frmStart* main = frmStart::loaded()) {
            main->ShowPopupMenu(note);
        }
    });

    connect(notIcon, &Notification::DblClick, this, &frmStart::notIcon_DblClick);
    connect(notIcon, &Notification::MouseUp, this, &frmStart::notIcon_MouseUp);
    connect(notIcon, &Notification::Popup, this, &frmStart::notIcon_Popup);
    // Desktops that draw the tray menu themselves open it without reporting the right click;
    // the menu is then prepared as it opens, as for the tray.
    notIcon->SetContextMenu(mnuNotiz);
    connect(mnuNotiz, &QMenu::aboutToShow, this, [this] {
        if (m_prepared) {
            m_prepared = false; // ShowPopupMenu prepared this showing itself
        } else {
            PreparePopupMenu(nullptr);
        }
    });
}

frmStart::~frmStart()
{
    NoteInteraction::setEditHandler(nullptr);
    NoteInteraction::setMenuHandler(nullptr);
    notIcon->SetContextMenu(nullptr);
    delete mnuNotiz;
    if (theWindow() == this) {
        theWindow() = nullptr;
    }
}

frmStart* frmStart::instance()
{
    if (!theWindow()) {
        theWindow() = new frmStart;
    }
    return theWindow();
}

frmStart* frmStart::loaded()
{
    return theWindow();
}

void frmStart::Unload()
{
    frmStart* w = theWindow();
    theWindow() = nullptr;
    if (w) {
        w->notIcon->HideIcon();
        w->deleteLater();
    }
}

QAction* frmStart::addItem(QMenu* menu, const char* name, const QString& caption)
{
    QAction* a = menu->addAction(caption);
    a->setObjectName(QString::fromLatin1(name));
    return a;
}

void frmStart::buildMenu()
{
    // Not parented to this hidden window: a menu opened from the tray has no owner on screen.
    mnuNotiz = new QMenu(QStringLiteral("Notiz"));
    mnuNotiz->setObjectName(QStringLiteral("mnuNotiz"));

    mnuNotizPicture = new QWidgetAction(mnuNotiz);
    mnuNotizPicture->setObjectName(QStringLiteral("mnuNotizPicture"));
    mnuNotizPicture->setDefaultWidget(new BannerItem(picBild, nullptr));
    // A picture, not a command: the keyboard passes over it.
    mnuNotizPicture->setEnabled(false);
    mnuNotiz->addAction(mnuNotizPicture);

    mnuNotizNeu = addItem(mnuNotiz, "mnuNotizNeu", QStringLiteral("Neue Notiz..."));
    mnuNotizBearbeiten =
        addItem(mnuNotiz, "mnuNotizBearbeiten", QStringLiteral("Notiz bearbeiten..."));
    mnuNotiz->addSeparator()->setObjectName(QStringLiteral("mnuNotizTrenn1"));
    mnuNotizLoeschen = addItem(mnuNotiz, "mnuNotizLöschen", QStringLiteral("Notiz löschen"));
    mnuNotiz->addSeparator()->setObjectName(QStringLiteral("mnuNotizTrenn2"));
    mnuNotizVordergrund =
        addItem(mnuNotiz, "mnuNotizVordergrund", QStringLiteral("Immer im Vordergrund"));
    mnuNotizVordergrund->setCheckable(true);
    mnuMinimizeAll = addItem(mnuNotiz, "mnuMinimizeAll", QStringLiteral("Alle Notizen minimieren"));
    mnuUnMinimizeAll = addItem(mnuNotiz, "mnuUnMinimizeAll",
                               QStringLiteral("\"Alle Notizen minimieren\" rückgängig"));
    mnuNotiz->addSeparator()->setObjectName(QStringLiteral("mnuNotizTrenn3"));
    mnuNotizDruck = addItem(mnuNotiz, "mnuNotizDruck", QStringLiteral("Drucken..."));
    mnuNotiz->addSeparator()->setObjectName(QStringLiteral("mnuNotizTrenn4"));

    mnuNotizAustausch = mnuNotiz->addMenu(QStringLiteral("Notiz-Austausch"));
    mnuNotizAustausch->setObjectName(QStringLiteral("mnuNotizAustausch"));
    mnuNotizImport =
        addItem(mnuNotizAustausch, "mnuNotizImport", QStringLiteral("Notizen importieren..."));
    mnuNotizExport =
        addItem(mnuNotizAustausch, "mnuNotizExport", QStringLiteral("Notizen exportieren..."));
    mnuNotizSenden = addItem(mnuNotizAustausch, "mnuNotizSenden",
                             QStringLiteral("Notizen per E-Mail senden an..."));
    mnuNotizSendOverNetwork = addItem(mnuNotizAustausch, "mnuNotizSendOverNetwork",
                                      QStringLiteral("Notizen im Netzwerk versenden..."));
    mnuNotizAustausch->addSeparator()->setObjectName(QStringLiteral("mnuNotizTrenn41"));
    mnuNotizAdressbuch =
        addItem(mnuNotizAustausch, "mnuNotizAdressbuch", QStringLiteral("Netzwerk-Adressbuch..."));

    mnuNotiz->addSeparator()->setObjectName(QStringLiteral("mnuNotizTrenn5"));
    mnuNotizWindowsStart =
        addItem(mnuNotiz, "mnuNotizWindowsStart", QStringLiteral("Beim Start von Windows laden"));
    mnuNotizWindowsStart->setCheckable(true);
    mnuNotiz->addSeparator()->setObjectName(QStringLiteral("mnuNotizTrenn6"));
    mnuNotizHilfe = addItem(mnuNotiz, "mnuNotizHilfe", QStringLiteral("Hilfe"));
    mnuNotizInfo = addItem(mnuNotiz, "mnuNotizInfo", QStringLiteral("Info"));
    mnuNotiz->addSeparator()->setObjectName(QStringLiteral("mnuNotizTrenn7"));
    mnuNotizEnde = addItem(mnuNotiz, "mnuNotizEnde", QStringLiteral("Beenden"));

    connect(mnuNotizNeu, &QAction::triggered, this, &frmStart::mnuNotizNeu_Click);
    connect(mnuNotizBearbeiten, &QAction::triggered, this, &frmStart::mnuNotizBearbeiten_Click);
    connect(mnuNotizLoeschen, &QAction::triggered, this, &frmStart::mnuNotizLoeschen_Click);
    connect(mnuNotizVordergrund, &QAction::triggered, this, &frmStart::mnuNotizVordergrund_Click);
    connect(mnuMinimizeAll, &QAction::triggered, this, &frmStart::mnuMinimizeAll_Click);
    connect(mnuUnMinimizeAll, &QAction::triggered, this, &frmStart::mnuUnMinimizeAll_Click);
    connect(mnuNotizHilfe, &QAction::triggered, this, &frmStart::mnuNotizHilfe_Click);
    connect(mnuNotizInfo, &QAction::triggered, this, &frmStart::mnuNotizInfo_Click);
    connect(mnuNotizEnde, &QAction::triggered, this, &frmStart::mnuNotizEnde_Click);
    // Printing, import, export, e-mail, the network and the address book, and the autostart
    // switch join the menu with their own commands.
}

MenuSituation frmStart::CurrentSituation(frmNote* note)
{
    MenuSituation s;
    s.noteGiven = note != nullptr;
    s.noteForeground = note && note->Foreground();
    s.visibleNotes = CountVisibleNotes();
    s.minimizedByAll = CountMinimizedByAll();
    s.notes = CountNotes();
    s.autostart = AutostartFlag();
    return s;
}

void frmStart::applyState(const MenuState& m)
{
    // The note items, print and export are greyed out; the two minimize items are left out of
    // the menu when they have nothing to do (a switch of their own).
    mnuNotizBearbeiten->setEnabled(m.editAvailable);
    mnuNotizLoeschen->setEnabled(m.deleteAvailable);
    mnuNotizVordergrund->setEnabled(m.foregroundAvailable);
    mnuMinimizeAll->setVisible(m.minimizeAllAvailable);
    mnuUnMinimizeAll->setVisible(m.unMinimizeAllAvailable);
    mnuNotizVordergrund->setChecked(m.foregroundChecked);
    mnuNotizDruck->setEnabled(m.printAvailable);
    mnuNotizExport->setEnabled(m.exportAvailable);
    mnuNotizWindowsStart->setChecked(m.autostartChecked);
}

void frmStart::PreparePopupMenu(frmNote* note)
{
    NoteToWorkFor = note;
    applyState(ComputeMenuState(CurrentSituation(note)));
}

void frmStart::ShowPopupMenu(frmNote* note)
{
    if (mnuNotiz->isVisible()) {
        return; // already open (the notification area opened it as the icon's context menu)
    }
    PreparePopupMenu(note);
    m_prepared = true;
    // The menu does not wait here: the chosen item's command runs from the event loop, so a
    // command that waits for a dialog never holds an earlier menu's state on the stack.
    mnuNotiz->popup(QCursor::pos());
    m_prepared = false;
}

void frmStart::notIcon_DblClick(int Button)
{
    if (Button == 1) {
        mnuNotizNeu_Click();
    }
}

void frmStart::notIcon_MouseUp(int Button)
{
    // The program has no window of its own to bring forward; the menu takes the focus itself
    // when it opens.
    if (Button == 2) {
        notIcon_Popup();
    }
}

void frmStart::notIcon_Popup()
{
    ShowPopupMenu(nullptr);
}

void frmStart::mnuNotizNeu_Click()
{
    NewNote();
}

void frmStart::mnuNotizBearbeiten_Click()
{
    if (NoteToWorkFor) {
        EditNote(NoteToWorkFor);
    }
}

void frmStart::mnuNotizLoeschen_Click()
{
    if (NoteToWorkFor) {
        DeleteNote(NoteToWorkFor); // clears NoteToWorkFor
    }
}

void frmStart::mnuNotizVordergrund_Click()
{
    if (NoteToWorkFor) {
        NoteToWorkFor->SetForeground(!NoteToWorkFor->Foreground());
    }
}

void frmStart::mnuMinimizeAll_Click()
{
    MinimizeAllNotes();
}

void frmStart::mnuUnMinimizeAll_Click()
{
    UnMinimizeAllNotes();
}

void frmStart::mnuNotizHilfe_Click()
{
    showHelp(QStringLiteral("index.html"));
}

void frmStart::mnuNotizInfo_Click()
{
    ShowAbout();
}

void frmStart::mnuNotizEnde_Click()
{
    ExitApplication();
}
