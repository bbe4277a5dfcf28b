#pragma once

#include "services/KPOrvexSupport.h"

// The host support of the widget: links go to the host application, which the widget cannot show itself.
class WidgetOrvexSupport final : public KPOrvexSupport {
    ORVEX_OBJECT(WidgetOrvexSupport, KPOrvexSupport)
public:
    int64_t projectType() const override { return KPProjectTypeWidget; }
    bool openURL(const Orvex::URL*) override;
};
