#pragma once

#include "engine/KPTask.h"

class KPRuntimeActionContext;

// Sort Array: orders its input array by key paths (each element bound to "self"), ascending or
// descending, or by how often and how lately the user picked its elements.
class KPTask_SortArray final : public KPTask {
    ORVEX_OBJECT(KPTask_SortArray, KPTask)
public:
    enum Sort : int64_t { Ascending = 1, Descending = 2, ByUsage = 3 };

    static Orvex::RefPtr<Orvex::Array> sortValues();
    static Orvex::RefPtr<Orvex::Array> sortNames();
    // Null for a value outside the table.
    static Orvex::String sortName(int64_t sort);

    int64_t sort() const { return m_sort; }
    void setSort(int64_t sort) { setField<&KPTask_SortArray::m_sort>(sort); }
    const Orvex::String& sortBy() const { return m_sortBy; }
    void setSortBy(Orvex::String keyPaths) { setField<&KPTask_SortArray::m_sortBy>(std::move(keyPaths)); }
    const Orvex::String& usageHistory() const { return m_usageHistory; }
    void setUsageHistory(Orvex::String name) { setField<&KPTask_SortArray::m_usageHistory>(std::move(name)); }

    void initializeNewTask(int64_t tasksType) override;
    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    Orvex::RefPtr<Orvex::Array> sortArray(const Orvex::Array&, KPActionContext&);
    Orvex::RefPtr<Orvex::Array> sortArray(const Orvex::Array&, bool ascending, KPActionContext&);
    // Negative, zero or positive as the first element sorts before, with or after the second.
    int compareArrayElements(bool ascending, const Orvex::Value& element1, const Orvex::Value& element2, KPActionContext&);
    // The element's usage record: the history entry under a map's "value" entry, else under the
    // element's text form.
    static Orvex::Value timestampValue(const Orvex::Value& element, const Orvex::Dictionary& usageHistory);

    Orvex::RefPtr<KPVariableClass> primaryVariableType() const override;
    Orvex::String descriptionMarkup() const override;
    // The picture of the order: "sort-descending", "sort-by-favorites", else "sort-ascending".
    Orvex::RefPtr<Orvex::Image> icon() const override;

private:
    int64_t m_sort { 0 };
    Orvex::String m_sortBy;
    Orvex::String m_usageHistory;
};
