#pragma once
// The conversation window's questions as standard message boxes and file dialogs.
#include "ui/conversation/ConversationInterfaces.h"

namespace parloo {

class StandardPrompts final : public ConversationPrompts {
public:
    bool AskYesNo(QWidget *parent, const QString &text) override;
    QString AskSavePath(QWidget *parent) override;
    void Inform(QWidget *parent, const QString &text) override;
};

}  // namespace parloo
