#pragma once

#include "services/KPOrvexSupport.h"
#include <functional>

// The host support of the messages extension: links go to the host application; the presentation
// style is the one the controller is shown in (0 compact, 1 expanded).
class MessagesOrvexSupport final : public KPOrvexSupport {
    ORVEX_OBJECT(MessagesOrvexSupport, KPOrvexSupport)
public:
    MessagesOrvexSupport() = default;
    explicit MessagesOrvexSupport(std::function<int64_t()> presentationStyle)
        : m_presentationStyle(std::move(presentationStyle))
    {
    }
    int64_t projectType() const override { return KPProjectTypeMessagesExtension; }
    bool openURL(const Orvex::URL*) override;
    bool canOpenURL(const Orvex::URL*) const override { return true; }
    int64_t messagesAppPresentationStyle() const override { return m_presentationStyle ? m_presentationStyle() : 0; }

private:
    std::function<int64_t()> m_presentationStyle;
};
