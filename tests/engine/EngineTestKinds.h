#pragma once

#include "engine/KPTask.h"
#include "tasks/flow/KPTask_ControlFlow.h"

// Small task kinds for the engine tests: a plain kind with a title and function name of its own, and an
// IF-like owner with an IF block and an ELSE block that opens with a block start titled "ELSE".
class EngineTestCrop final : public KPTask {
    ORVEX_OBJECT(EngineTestCrop, KPTask)
public:
    Orvex::String defaultTitle() const override { return "Crop Photos"; }
    Orvex::String taskFunctionName() const override { return "cropPhotos"; }
};

class EngineTestIf final : public KPTask_ControlFlow {
    ORVEX_OBJECT(EngineTestIf, KPTask_ControlFlow)
public:
    static Orvex::RefPtr<EngineTestIf> create(
        const std::vector<Orvex::RefPtr<KPTask>>& ifTasks, const std::vector<Orvex::RefPtr<KPTask>>& elseTasks);

    Orvex::String defaultTitle() const override { return "IF"; }
    Orvex::String taskFunctionName() const override { return "_if"; }
    Orvex::String dslStatementWithIndentLevel(size_t indentLevel) const override;
};

Orvex::RefPtr<EngineTestCrop> makeCrop(const char* title = nullptr);
