#pragma once

#include "platform/messagebox.h"

#include <QList>
#include <QString>
#include <QStringList>

// Answers message boxes unseen and records what they said.
class FakeMessageBox final : public Platform::MessageBoxService {
public:
    struct Shown {
        QString title;
        QString text;
        Platform::MsgIcon icon;
        Platform::MsgButtons buttons;
    };
    FakeMessageBox() { Platform::setMessageBoxService(this); }
    ~FakeMessageBox() override { Platform::setMessageBoxService(nullptr); }
    // The answer the next box gets (after that: Ok, or No for Yes/No boxes).
    void setNextAnswer(Platform::MsgResult answer) { m_answers.append(answer); }
    Platform::MsgResult show(const QString& title, const QString& text, Platform::MsgIcon icon,
                             Platform::MsgButtons buttons) override;
    QList<Shown> shown;
    // The titles of the boxes shown, in their order.
    QStringList titles() const
    {
        QStringList out;
        for (const Shown& s : shown) {
            out.append(s.title);
        }
        return out;
    }

private:
    QList<Platform::MsgResult> m_answers;
};
