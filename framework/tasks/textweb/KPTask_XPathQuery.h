#pragma once

#include "engine/KPTask.h"

// Filter with XPath: runs an XPath 1.0 query over the HTML or XML document of its input and gives the
// matching elements (KPHTMLElement) in document order.
class KPTask_XPathQuery final : public KPTask {
    ORVEX_OBJECT(KPTask_XPathQuery, KPTask)
public:
    KPTask_XPathQuery() = default;

    const Orvex::String& query() const { return m_query; }
    void setQuery(Orvex::String value) { setField<&KPTask_XPathQuery::m_query>(std::move(value)); }

    static bool isXML(const Orvex::String& text);

    bool isValid() const override { return KPTask::isValid() && !m_query.isEmpty(); }
    Orvex::RefPtr<KPVariableClass> primaryVariableType() const override;
    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    Orvex::String description() const override;
    Orvex::String descriptionMarkup() const override;

private:
    Orvex::String m_query;
};
