#pragma once

class KPVariableClassChooser;

// Told once the variable class chooser has gone: YES when its `variableClass` holds the choice.
class KPVariableClassChooserDelegate {
public:
    virtual ~KPVariableClassChooserDelegate() = default;
    virtual void variableClassChooser(KPVariableClassChooser&, bool finished) = 0;
};
