#pragma once

#include <optional>

// What a task class answers about itself whatever its settings, declared once in its table
// (`table.answers({ .defaultTitle = "Wait", ... })`) and read by the base's hooks. An answer a class
// leaves unset is its nearest ancestor's, else the base's default; a kind whose answer depends on its
// settings overrides the hook instead.
struct KPTaskAnswers {
    const char* defaultTitle { nullptr };
    const char* taskFunctionName { nullptr };
    std::optional<bool> isVoidTaskFunction;
    // Unset: the task takes no input.
    std::optional<bool> isParameterLessTaskFunction;
    // Unset: the base rule (an empty input field, or the input named in the fields).
    std::optional<bool> takesInput;
    std::optional<bool> canCancel;
    std::optional<bool> hasUI;
    std::optional<bool> isControlFlowTask;
    std::optional<bool> shouldRenderInDetails;
    std::optional<bool> supportsCondition;
    std::optional<bool> canMoveTask;
    std::optional<bool> canInsertNewTaskBefore;
    std::optional<bool> includeInFavorites;
    std::optional<bool> useDisplayTitleFromVariable;

    // Fills what this record leaves unset from the ancestor's record.
    void inherit(const KPTaskAnswers& ancestor)
    {
        auto fill = [](auto& own, const auto& inherited) {
            if (!own)
                own = inherited;
        };
        fill(defaultTitle, ancestor.defaultTitle);
        fill(taskFunctionName, ancestor.taskFunctionName);
        fill(isVoidTaskFunction, ancestor.isVoidTaskFunction);
        fill(isParameterLessTaskFunction, ancestor.isParameterLessTaskFunction);
        fill(takesInput, ancestor.takesInput);
        fill(canCancel, ancestor.canCancel);
        fill(hasUI, ancestor.hasUI);
        fill(isControlFlowTask, ancestor.isControlFlowTask);
        fill(shouldRenderInDetails, ancestor.shouldRenderInDetails);
        fill(supportsCondition, ancestor.supportsCondition);
        fill(canMoveTask, ancestor.canMoveTask);
        fill(canInsertNewTaskBefore, ancestor.canInsertNewTaskBefore);
        fill(includeInFavorites, ancestor.includeInFavorites);
        fill(useDisplayTitleFromVariable, ancestor.useDisplayTitleFromVariable);
    }
};
