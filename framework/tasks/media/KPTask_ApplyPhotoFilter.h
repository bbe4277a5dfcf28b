#pragma once

#include "engine/KPTask.h"
#include "tasks/KPOptionTable.h"

namespace Orvex {
class Image;
} // namespace Orvex

// Apply Photo Filter: one of the table's looks on each input image, chosen in the form or by the
// identifier a variable holds. The identifiers are stored in actions and published by the
// "photoFilters" system variable, so they never change. Image holders come out as holders of their
// store type with their metadata, less the geometry.
class KPTask_ApplyPhotoFilter final : public KPTask {
    ORVEX_OBJECT(KPTask_ApplyPhotoFilter, KPTask)
public:
    KP_OPTION_TABLE(filterTable, filters, filterNames, filterNamesMap, filterName)

    KPTask_ApplyPhotoFilter() = default;

    const Orvex::String& filter() const { return m_filter; }
    void setFilter(Orvex::String value) { setField<&KPTask_ApplyPhotoFilter::m_filter>(std::move(value)); }
    const Orvex::String& filterVariable() const { return m_filterVariable; }
    void setFilterVariable(Orvex::String value) { setField<&KPTask_ApplyPhotoFilter::m_filterVariable>(std::move(value)); }

    // The identifier in force: the variable's text when it names one, else "filter".
    Orvex::String smartFilter();
    // The filtered image; the image itself, with result 1 and the message, for an unsupported identifier.
    Orvex::RefPtr<Orvex::Image> filter(const Orvex::RefPtr<Orvex::Image>&);
    void applyFilter();

    void initializeNewTask(int64_t tasksType) override;
    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    Orvex::String descriptionMarkup() const override;

private:
    Orvex::String m_filter;
    Orvex::String m_filterVariable;
};
