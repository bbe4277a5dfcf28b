#pragma once

#include "runtime/String.h"

// The reserved variable names as constant texts, made once per process, so that reading or comparing
// one builds no text and copying one touches no count. The spellings are those of KPActionContextConstants.h.
class KPVariableNames {
public:
    static const KPVariableNames& shared();

    const Orvex::String current;
    const Orvex::String input;
    const Orvex::String actionIn;
    const Orvex::String uid;
    const Orvex::String actionUID;
    const Orvex::String localActionUID;
    const Orvex::String errors;
    const Orvex::String element;
    const Orvex::String self;
    const Orvex::String choiceValue;
    const Orvex::String choiceName;
    const Orvex::String nextTask;
    const Orvex::String currentTaskIndex;
    const Orvex::String actionPerformType;
    const Orvex::String workflowUID;
    const Orvex::String workflowDisplayName;
    const Orvex::String glance;
    const Orvex::String actionEditor;
    const Orvex::String scheduledTimesCount;
    const Orvex::String noAnimation;
    const Orvex::String voidName;
    const Orvex::String timestampKey;

private:
    KPVariableNames();
};
