/*
 * Builds a pointer-to-position index once from the task list and answers lookups from it.
 */
#include "engine/KPFlatWorkflow.h"

#include "engine/KPTask.h"

using namespace Orvex;

KPFlatWorkflow::KPFlatWorkflow(std::vector<RefPtr<KPTask>> tasks) : m_tasks(std::move(tasks))
{
    m_positions.reserve(m_tasks.size());
    // try_emplace keeps the entry already there, so for tasks A, B, A the position of A stays 0.
    for (size_t i = 0; i < m_tasks.size(); ++i)
        m_positions.try_emplace(m_tasks[i].get(), i);
}

KPFlatWorkflow::~KPFlatWorkflow() = default;

std::optional<size_t> KPFlatWorkflow::indexOf(const KPTask* task) const
{
    auto found = m_positions.find(task);
    if (found == m_positions.end())
        return std::nullopt;
    return found->second;
}
