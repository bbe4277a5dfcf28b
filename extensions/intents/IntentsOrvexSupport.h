#pragma once

#include "services/KPOrvexSupport.h"

// The host support of the intents extension: it has no screen and opens no link, and says so when
// asked whether it could.
class IntentsOrvexSupport final : public KPOrvexSupport {
    ORVEX_OBJECT(IntentsOrvexSupport, KPOrvexSupport)
public:
    int64_t projectType() const override { return KPProjectTypeIntentsExtension; }
    bool openURL(const Orvex::URL*) override { return false; }
    bool canOpenURL(const Orvex::URL*) const override { return false; }
    Orvex::RefPtr<Orvex::ViewController> rootViewController() const override;
};
