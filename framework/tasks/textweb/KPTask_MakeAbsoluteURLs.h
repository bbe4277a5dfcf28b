#pragma once

#include "engine/KPTask.h"

inline constexpr const char* TASK_PROP_MAKE_ABSOLUTE_URLS_BASE_URL = "baseURL";

// Make Absulute URL: links of its input (one, or a list) resolved against the base link (RFC 3986).
class KPTask_MakeAbsoluteURLs final : public KPTask {
    ORVEX_OBJECT(KPTask_MakeAbsoluteURLs, KPTask)
public:
    KPTask_MakeAbsoluteURLs() = default;
    static Orvex::RefPtr<KPTask_MakeAbsoluteURLs> lsWithBaseURL(const Orvex::String& baseURL);
    void initWithBaseURL(const Orvex::String& baseURL) { setBaseURL(baseURL); }

    const Orvex::String& baseURL() const { return m_baseURL; }
    void setBaseURL(Orvex::String value) { setField<&KPTask_MakeAbsoluteURLs::m_baseURL>(std::move(value)); }

    // A URL, a URL holder's link, else a link made of the value's text, made absolute; null when none.
    Orvex::RefPtr<Orvex::URL> makeAbsoluteURLForValue(const Orvex::Value&);
    Orvex::RefPtr<Orvex::URL> makeAbsoluteURL(const Orvex::URL&);

    bool isValid() const override { return KPTask::isValid() && !m_baseURL.isEmpty(); }
    Orvex::RefPtr<KPVariableClass> primaryVariableType() const override;
    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    Orvex::String descriptionMarkup() const override;

private:
    // A relative reference resolved against the base link, expanded.
    Orvex::RefPtr<Orvex::URL> resolve(const Orvex::String& reference);

    Orvex::String m_baseURL;
};
