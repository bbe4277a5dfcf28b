#pragma once

#include "services/KPOrvexSupport.h"
#include <functional>

// The host support of the messages extension: links go to the host application; the root screen is the
// messages controller, and the presentation style the one it is shown in (0 compact, 1 expanded).
class MessagesOrvexSupport final : public KPOrvexSupport {
    ORVEX_OBJECT(MessagesOrvexSupport, KPOrvexSupport)
public:
    MessagesOrvexSupport() = default;
    MessagesOrvexSupport(std::function<int64_t()> presentationStyle, std::function<Orvex::RefPtr<Orvex::ViewController>()> rootViewController)
        : m_presentationStyle(std::move(presentationStyle))
        , m_rootViewController(std::move(rootViewController))
    {
    }
    int64_t projectType() const override { return KPProjectTypeMessagesExtension; }
    bool openURL(const Orvex::URL*) override;
    bool canOpenURL(const Orvex::URL*) const override { return true; }
    Orvex::RefPtr<Orvex::ViewController> rootViewController() const override;
    int64_t messagesAppPresentationStyle() const override { return m_presentationStyle ? m_presentationStyle() : 0; }

private:
    std::function<int64_t()> m_presentationStyle;
    std::function<Orvex::RefPtr<Orvex::ViewController>()> m_rootViewController;
};
