#pragma once

#include "runtime/Object.h"
#include <vector>

namespace Orvex {

class ItemProvider;

// What an activity of a share sheet hands back: a title and attachments ("NSExtensionItem").
class ExtensionItem final : public Object {
    ORVEX_OBJECT(ExtensionItem, Object)
public:
    static RefPtr<ExtensionItem> create(std::vector<RefPtr<ItemProvider>> attachments, String title = {});

    const String& title() const { return m_title; }
    const std::vector<RefPtr<ItemProvider>>& attachments() const { return m_attachments; }

private:
    String m_title;
    std::vector<RefPtr<ItemProvider>> m_attachments;
};

} // namespace Orvex
