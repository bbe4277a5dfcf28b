#pragma once

#include "engine/KPMacroSyntax.h"
#include "runtime/Value.h"

// What the reference language asks of the variables it reads: a context chain (KPActionContext), or
// anything else that holds named values. Every question comes from the thread that evaluates.
class KPVariableSource {
public:
    using ScopeKind = KPMacroSyntax::ScopeKind;

    virtual ~KPVariableSource() = default;

    // The variable's value: a computed variable of that name (nothing when `display`: computing may do
    // work a screen must not wait for), else the value stored under the key by the scopes of the kind.
    virtual Orvex::Value valueOfVariable(
        const Orvex::String& name, const Orvex::String& key, ScopeKind, bool display) = 0;
    // Whether the name is computed; an indexed name that a computed prefix covers is read whole.
    virtual bool computesVariable(const Orvex::String& name, ScopeKind) = 0;
    // Modification time in whole seconds since 1970, 0 when not recorded.
    virtual int64_t timestampForVariable(const Orvex::String& name) = 0;
    // Whether the value loads what it stands for on demand (a value holder), and that loaded value.
    virtual bool loadsOnDemand(const Orvex::Value&) = 0;
    virtual Orvex::Value loadedValue(const Orvex::Value&) = 0;
    // A macro default text read as a literal, when it names no variable (may raise).
    virtual Orvex::Value literalValue(const Orvex::String& text) = 0;
};
