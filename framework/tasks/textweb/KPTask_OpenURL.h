#pragma once

#include "engine/KPTask.h"

namespace Orvex {
class Array;
}

// Open URL: opens a link after the run (result 3), in a chosen browser app by rewriting http and https
// links into that browser's link template. Browser types: 0 the settings' default browser, 1 the
// system browser, 2 to 10 other browsers reached through link templates, and 1002 the secure variant
// of type 2. It has no form rows of its own: builders and the host's task editor set its fields.
class KPTask_OpenURL final : public KPTask {
    ORVEX_OBJECT(KPTask_OpenURL, KPTask)
public:
    KPTask_OpenURL() = default;
    static Orvex::RefPtr<KPTask_OpenURL> taskWithTitle(const Orvex::String& title, const Orvex::String& url);
    void initWithTitle(const Orvex::String& title, const Orvex::String& url);
    // Opens a link outside any workflow: a throwaway action holding one Open URL task, queued on the
    // performer.
    static void openURL(const Orvex::String& link);

    // 11, counting 0.
    static size_t browserTypeCount();
    // The numbers 1 to 10.
    static Orvex::RefPtr<Orvex::Array> browserTypes();
    // "Default", "Safari", else the app directory's name of the template's app; null when the directory
    // does not know it or the number has no template.
    static Orvex::String browserTypeName(int64_t browserType);
    // The "%@" template that turns a link into the browser's link; null for 0, 1 and unknown numbers.
    static Orvex::String browserTypeURL(int64_t browserType);
    // Everything after the first ":" less a leading "//"; a link without ":" whole.
    static Orvex::String excludeScheme(const Orvex::String& link);

    const Orvex::String& url() const { return m_url; }
    void setUrl(Orvex::String value) { setField<&KPTask_OpenURL::m_url>(std::move(value)); }
    const Orvex::String& browserTypeVariable() const { return m_browserTypeVariable; }
    void setBrowserTypeVariable(Orvex::String value) { setField<&KPTask_OpenURL::m_browserTypeVariable>(std::move(value)); }
    int64_t browserType() const { return m_browserType; }
    void setBrowserType(int64_t value) { setField<&KPTask_OpenURL::m_browserType>(value); }
    bool resolveAppLinks() const { return m_resolveAppLinks; }
    void setResolveAppLinks(bool value) { setField<&KPTask_OpenURL::m_resolveAppLinks>(value); }

    // The link rewritten for the browser that resolveBrowserType picks.
    Orvex::String browserURL(const Orvex::String& link) const;
    int64_t resolveBrowserType(bool isHTTPS) const;

    bool isAvailable(int64_t tasksType) const override { return tasksType != 8; }
    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    Orvex::String description() const override;
    Orvex::String descriptionMarkup() const override;
    std::vector<Orvex::String> dslStatementArguments() const override;
    Orvex::String decorationAppUID() const override;
    Orvex::RefPtr<Orvex::Array> decorationAppUIDs() const override;

private:
    Orvex::String m_url;
    Orvex::String m_browserTypeVariable;
    int64_t m_browserType { 0 };
    bool m_resolveAppLinks { false };
};
