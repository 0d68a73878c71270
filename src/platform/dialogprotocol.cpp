#include "platform/dialogprotocol.h"

#include "platform/showhelp.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>

namespace {

// A tool window counts as part of the window it belongs to, for shortcuts too: a dialog opened
// from another dialog would share that one's shortcuts and lose its own where they clash. It is
// made an ordinary dialog of that window instead, which has no task-bar button of its own either.
Qt::WindowFlags flagsFor(QWidget* parent, Qt::WindowFlags flags)
{
    if (parent && (flags & Qt::WindowType_Mask) == Qt::Tool) {
        return (flags & ~Qt::WindowType_Mask) | Qt::Dialog;
    }
    return flags;
}

} // namespace

ProtocolDialog::ProtocolDialog(QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flagsFor(parent, flags))
{
    setModal(false);
}

ProtocolDialog::~ProtocolDialog()
{
    // Destroyed while a ShowModal further down the stack still waits: let it return.
    if (m_loop) {
        m_loop->quit();
    }
}

QDialog::DialogCode ProtocolDialog::showModal()
{
    if (m_loop) {
        // One wait per dialog: a second request only brings the open dialog to the front.
        raise();
        activateWindow();
        return QDialog::Rejected;
    }
    setState(DialogState::Waiting);
    setWindowModality(Qt::NonModal);
    show();
    raise();
    activateWindow();

    QPointer<ProtocolDialog> self(this);
    QEventLoop loop;
    m_loop = &loop;
    QCoreApplication::instance()->installEventFilter(this);
    if (m_state == DialogState::Waiting) {
        // Ends when the state changes, when the program exits (exit() ends every running loop,
        // and a loop started after it returns at once) or when the dialog is destroyed.
        loop.exec();
    }
    if (!self) {
        return QDialog::Rejected;
    }
    QCoreApplication::instance()->removeEventFilter(this);
    m_loop = nullptr;
    if (m_state == DialogState::Waiting) {
        setState(DialogState::Cancelled);
    }
    hide();
    return m_state == DialogState::Accepted ? QDialog::Accepted : QDialog::Rejected;
}

void ProtocolDialog::setState(DialogState state)
{
    m_state = state;
    if (m_loop && state != DialogState::Waiting) {
        m_loop->quit();
    }
    emit stateChanged(state);
}

void ProtocolDialog::accept()
{
    if (m_state == DialogState::Waiting) {
        setState(DialogState::Accepted);
        return;
    }
    QDialog::accept();
}

void ProtocolDialog::reject()
{
    if (m_state == DialogState::Waiting) {
        setState(DialogState::Cancelled);
        return;
    }
    QDialog::reject();
}

void ProtocolDialog::closeEvent(QCloseEvent* event)
{
    if (m_state == DialogState::Waiting) {
        setState(DialogState::Cancelled);
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void ProtocolDialog::keyPressEvent(QKeyEvent* event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        modifiers == Qt::NoModifier) {
        if (auto* button = qobject_cast<QPushButton*>(focusWidget());
            button && button->isEnabled() && button->isVisible()) {
            button->click();
            return;
        }
    }
    QDialog::keyPressEvent(event);
}

bool ProtocolDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (m_state == DialogState::Waiting) {
        if (event->type() == QEvent::Quit && watched == QCoreApplication::instance()) {
            // The program is quitting: give up the wait so that closing the windows succeeds.
            setState(DialogState::Cancelled);
        } else if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
            auto* key = static_cast<QKeyEvent*>(event);
            auto* widget = static_cast<QWidget*>(watched);
            if (key->key() == Qt::Key_F1 && widget->window() == this) {
                if (!m_helpPage.isEmpty()) {
                    showHelp(m_helpPage);
                }
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}
