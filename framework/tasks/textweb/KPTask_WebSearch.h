#pragma once

#include "engine/KPTask.h"

// Web Search: fills a search engine's link template ("searchEngine", the template itself) with the term
// ("Search for", else the input's text) and opens the link after the run.
class KPTask_WebSearch final : public KPTask {
    ORVEX_OBJECT(KPTask_WebSearch, KPTask)
public:
    KPTask_WebSearch() = default;

    const Orvex::String& searchEngine() const { return m_searchEngine; }
    void setSearchEngine(Orvex::String value) { setField<&KPTask_WebSearch::m_searchEngine>(std::move(value)); }

    // The engines' names in character order (names beginning with a lower-case letter last) and their
    // templates in that order; the name of a template, or null.
    static Orvex::RefPtr<Orvex::Array> searchEngineNames();
    static Orvex::RefPtr<Orvex::Array> searchEngineValues();
    static Orvex::String searchEngineName(const Orvex::String& urlTemplate);

    void initializeNewTask(int64_t tasksType) override;
    bool isAvailable(int64_t tasksType) const override { return tasksType != 8; }
    bool takesInput() const override;
    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    Orvex::String descriptionMarkup() const override;

private:
    Orvex::String m_searchEngine;
};
