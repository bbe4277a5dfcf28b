// KPTask: the messages and questions a task shows during a run.

#include "engine/KPTask.h"

#include "engine/KPRunPrompt.h"
#include "engine/KPRuntimeActionContext.h"
#include "engine/KPTasks.h"
#include "model/KPAction.h"
#include "runtime/Format.h"
#include "runtime/Log.h"

using namespace Orvex;

namespace {

// Widget workflows run where nothing can be shown.
constexpr int64_t widgetTasksType = 128;
constexpr int64_t backgroundPerformType = 4;

} // namespace

bool KPTask::canShowMessage() const
{
    if (m_runtimeContext && m_runtimeContext->actionPerformType() == backgroundPerformType)
        return false;
    auto owner = m_action.strongRef();
    auto* action = dynamic_cast<KPAction*>(owner.get());
    auto workflow = action ? action->tasksForTask(this) : nullptr;
    return !workflow || workflow->tasksType() != widgetTasksType;
}

void KPTask::showMessageWithTitleAndWait(const String& title, const String& message)
{
    if (!m_runtimeContext || !canShowMessage()) {
        logMessage(message, title);
        return;
    }
    if (!KPRunPrompt::showMessageAndWait(*m_runtimeContext, title, message)) {
        // No screen to show it on: the run goes on, and the message is kept where it can be read.
        logMessage(message, title);
        Log::write("%@: %@", { title.isEmpty() ? String("Error") : title, message });
    }
}

std::optional<int32_t> KPTask::showQuestionWithTitleAndWait(const String& title, const String& message)
{
    if (!m_runtimeContext || !canShowMessage())
        return std::nullopt;
    return KPRunPrompt::askYesNoAndWait(*m_runtimeContext, title, message);
}

void KPTask::logMessage(const String& message, const String& title)
{
    auto owner = m_action.strongRef();
    auto* action = dynamic_cast<KPAction*>(owner.get());
    if (!action || !action->enableLog())
        return;
    String line = format("MESSAGE('%@'|'%@)'", { title.isNull() ? String::empty() : title, message.isNull() ? String::empty() : message });
    m_postLog = m_postLog.isEmpty() ? line : format("%@\n%@", { m_postLog, line });
}

void KPTask::showMandatoryMessageAndWait()
{
    if (m_runtimeContext)
        m_runtimeContext->setFailMessage(mandatoryMessage());
    showMessageWithTitleAndWait(displayTitle(), mandatoryMessage());
}

void KPTask::onConditionError(const String& error)
{
    showMessageWithTitleAndWait(displayTitle(), format("Unable to evaluate condition: %@", { error }));
}
