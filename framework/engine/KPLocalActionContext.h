#pragma once

#include "engine/KPActionContext.h"

// The "a:" scope of one action, stored inside the action's record. Its parent is a family context of
// the action, whose parent is the system context. "a:actionUID" holds the owning action's uid.
class KPLocalActionContext final : public KPActionContext {
    ORVEX_OBJECT(KPLocalActionContext, KPActionContext)
public:
    // An empty local context whose family context is not yet bound to an action.
    KPLocalActionContext();
    explicit KPLocalActionContext(const Orvex::String& actionUID);
    static Orvex::RefPtr<KPLocalActionContext> initWithActionUID(const Orvex::String& actionUID);

    // Whether the name's scope prefix is "a".
    static bool isLocalVariable(const Orvex::String& name);
    ScopeKind servedScope() const override { return ScopeKind::Local; }
    bool computesVariable(const Orvex::String& name) const override;
    bool mayComputeVariables(ScopeKind) const override;
    using KPActionContext::valueForDynamicVariable;
    Orvex::Value valueForDynamicVariable(const Orvex::String& name, Orvex::Array& contextStack) const override;
    Orvex::RefPtr<KPVariableClass> variableType(const Orvex::String& name) const override;
    // "a:" + name for a name without a prefix, else the name.
    Orvex::String applyPrefixForVariable(const Orvex::String& name) const;

    // The action's data-cache folder and what is in it.
    void removeAllAssets() override;
    // Deletes the files of the data-cache folder that no value holder of this scope uses.
    void removeUnusedAssets() override;
    // The data-cache folder of the action named by "a:actionUID"; null when the uid cannot name a folder.
    Orvex::String dataCacheFolder() const;

protected:
    void addListedVariables(Orvex::Array&) const override;
};
