/*
 * Answers each message box at once from a queue filled beforehand, so nothing waits for a click.
 */
#include "support/fakemessagebox.h"

Platform::MsgResult FakeMessageBox::show(const QString& title, const QString& text,
                                         Platform::MsgIcon icon, Platform::MsgButtons buttons)
{
    shown.append({title, text, icon, buttons});
    if (!m_answers.isEmpty()) {
        return m_answers.takeFirst();
    }
    // Reached only with the queue empty.
    return buttons == Platform::MsgButtons::YesNo ? Platform::MsgResult::No
                                                  : Platform::MsgResult::Ok;
}
