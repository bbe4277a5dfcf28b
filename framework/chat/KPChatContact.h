#pragma once

#include "runtime/Object.h"

// A chat's contact by name; messages name their author by a plain text, so nothing else makes or reads it.
class KPChatContact final : public Orvex::Object {
    ORVEX_OBJECT(KPChatContact, Orvex::Object)
public:
    KPChatContact() = default;

    const Orvex::String& name() const { return m_name; }
    void setName(Orvex::String name) { m_name = std::move(name); }

private:
    Orvex::String m_name;
};
