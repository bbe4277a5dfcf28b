#pragma once

#include "tasks/textweb/KPTask_Messaging.h"
#include <vector>

namespace Orvex {
class ExtensionItem;
}

inline constexpr const char* TASK_PROP_SHARE_IGNORE_RETURNED_ITEMS = "ignoreReturnedItems";

// Share: hands the input to the share sheet, waits until the person has shared or cancelled, and takes
// what the chosen activity hands back as its output unless told not to.
class KPTask_Share final : public KPTask_Messaging {
    ORVEX_OBJECT(KPTask_Share, KPTask_Messaging)
public:
    bool ignoreReturnedItems() const { return m_ignoreReturnedItems; }
    void setIgnoreReturnedItems(bool value) { setField<&KPTask_Share::m_ignoreReturnedItems>(value); }

    // What an activity handed back: every attachment holding an item of the first attachment's first
    // type is loaded (on threads of their own); once the last load is in, the loaded items, in the
    // order they arrived, become the output and `finished` runs. None: nil is the output at once.
    void processReturnedItems(const std::vector<Orvex::RefPtr<Orvex::ExtensionItem>>&, std::function<void()> finished);
    // ", " between the subjects of the items that have one.
    static Orvex::String composeShareTitleForActivityItems(const std::vector<Orvex::Value>&);

    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    bool isAvailable(int64_t tasksType) const override { return tasksType != 8; }
    Orvex::String descriptionMarkup() const override;

private:
    bool m_ignoreReturnedItems { false };
};
