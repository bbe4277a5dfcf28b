#pragma once

#include "runtime/Object.h"
#include "runtime/Value.h"

// One item of the share inbox: its value (a link holder for links, a data holder for file contents, or
// raw data or an image when a caller built the item), its type identifier and its name (the file name
// without extension; may be null). Immutable.
class KPSharedDataItem final : public Orvex::Object {
    ORVEX_OBJECT(KPSharedDataItem, Orvex::Object)
public:
    KPSharedDataItem() = default;
    KPSharedDataItem(Orvex::Value data, Orvex::String type, Orvex::String name, Orvex::String fileName = {});
    static Orvex::RefPtr<KPSharedDataItem> itemWithData(
        Orvex::Value data, const Orvex::String& type, const Orvex::String& name);

    const Orvex::Value& data() const { return m_data; }
    const Orvex::String& type() const { return m_type; }
    const Orvex::String& name() const { return m_name; }
    // The inbox entry the item was read from; null for items a caller built.
    const Orvex::String& fileName() const { return m_fileName; }

private:
    Orvex::Value m_data;
    Orvex::String m_type;
    Orvex::String m_name;
    Orvex::String m_fileName;
};
