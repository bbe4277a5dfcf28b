#pragma once

#include "engine/KPActionContext.h"

class KPImageMaskDataSource;
class KPObjectFactory;

// The process-wide "s:" scope, kept in the contexts' defaults suite under "$systemActionContext". It
// also serves the computed system variables, snippet expansions ("s:te:") and the inspector's watch
// lists ("s:$inspectWatches"). One instance per process at a time; `reset` replaces it so that values
// stored by another process are seen.
class KPSystemActionContext final : public KPActionContext {
    ORVEX_OBJECT(KPSystemActionContext, KPActionContext)
public:
    KPSystemActionContext();
    ~KPSystemActionContext() override;

    static Orvex::RefPtr<KPSystemActionContext> instance();
    static void reset();

    void loadFromUserDefaults();
    void storeToUserDefaults();
    // Writes "system.context" into the folder when changed or forced (the backup uses it).
    void storeToFile(const Orvex::String& folder, bool forceStore) const;
    static Orvex::String systemContextFile();
    static Orvex::String systemContextFile(const Orvex::String& folder);
    static Orvex::RefPtr<KPSystemActionContext> loadFromFile();

    void performEnded() override;
    bool trackVariableModifications() const override { return true; }
    // Whether the name's scope prefix is "s".
    static bool isSystemVariable(const Orvex::String& name);
    ScopeKind servedScope() const override { return ScopeKind::System; }
    bool isSupportedVariable(const Orvex::String& name) const override;
    bool computesVariable(const Orvex::String& name) const override;
    bool mayComputeVariables(ScopeKind) const override;
    using KPActionContext::valueForDynamicVariable;
    Orvex::Value valueForDynamicVariable(const Orvex::String& name, Orvex::Array& contextStack) const override;
    void setValueForDynamicVariable(const Orvex::String& name, const Orvex::Value& value) override;
    static Orvex::String prefixedVariable(const Orvex::String& name);
    Orvex::String applyPrefixForVariable(const Orvex::String& name) const;

    // The providers behind "s:imageMasks" and "s:objectFactory", made on first use.
    Orvex::RefPtr<KPImageMaskDataSource> imageMaskDataSource() const;
    Orvex::RefPtr<KPObjectFactory> objectFactory() const;

    static bool isTextExpanderVariable(const Orvex::String& name);
    static bool isKeychainVariable(const Orvex::String& name);
    static Orvex::String textExpanderVariableName(const Orvex::String& name);
    static Orvex::String keychainVariableName(const Orvex::String& name);

    // Inspector watch lists: variable names per action and workflow ("%@.%@").
    static Orvex::String inspectWatchKeyForActionUID(const Orvex::String& actionUID, const Orvex::String& workflowUID);
    Orvex::RefPtr<Orvex::Array> listInspectWatchesForActionUID(
        const Orvex::String& actionUID, const Orvex::String& workflowUID) const;
    bool inInspectWatches(
        const Orvex::String& name, const Orvex::String& actionUID, const Orvex::String& workflowUID) const;
    void addToInspectWatches(
        const Orvex::String& name, const Orvex::String& actionUID, const Orvex::String& workflowUID);
    void removeFromInspectWatches(
        const Orvex::String& name, const Orvex::String& actionUID, const Orvex::String& workflowUID);
    void updateInspectWatchesForActionUID(
        const Orvex::String& actionUID, const Orvex::String& workflowUID, Orvex::RefPtr<Orvex::Array> inspectWatches);

protected:
    void addListedVariables(Orvex::Array&) const override;

private:
    // The names of the computed system variables ("s:" + name), served by valueForDynamicVariable.
    static const std::vector<Orvex::String>& dynamicVariableNames();

    mutable std::mutex m_providersLock;
    mutable Orvex::RefPtr<KPImageMaskDataSource> m_imageMaskDataSource;
    mutable Orvex::RefPtr<KPObjectFactory> m_objectFactory;
};
