#pragma once

#include "services/KPOrvexSupport.h"

// The host support of the action extension. Links it opens go to the host application, `orvex open`
// beside this program, which asks before it runs anything they name; where it cannot start, to the
// desktop's opener. Opening answers YES at once, as the platform's extension context does.
class ActionOrvexSupport final : public KPOrvexSupport {
    ORVEX_OBJECT(ActionOrvexSupport, KPOrvexSupport)
public:
    int64_t projectType() const override { return KPProjectTypeActionExtension; }
    bool openURL(const Orvex::URL*) override;
    bool canOpenURL(const Orvex::URL*) const override { return true; }
    // The extension's screen, once its view has loaded.
    Orvex::RefPtr<Orvex::ViewController> rootViewController() const override;
};
