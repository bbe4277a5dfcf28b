#pragma once

#include "core/RefPtr.h"
#include <cstddef>
#include <optional>
#include <unordered_map>
#include <vector>

class KPTask;

// A workflow flattened for one run: its tasks in run order, each found by identity in constant time (jumps
// name tasks by object, and copies of a task share its uid).
class KPFlatWorkflow final {
public:
    explicit KPFlatWorkflow(std::vector<Orvex::RefPtr<KPTask>> tasks);
    ~KPFlatWorkflow();
    KPFlatWorkflow(const KPFlatWorkflow&) = delete;
    KPFlatWorkflow& operator=(const KPFlatWorkflow&) = delete;

    size_t size() const { return m_tasks.size(); }
    KPTask& at(size_t index) const { return *m_tasks[index]; }
    const std::vector<Orvex::RefPtr<KPTask>>& tasks() const { return m_tasks; }
    // The first position of the task object.
    std::optional<size_t> indexOf(const KPTask*) const;

private:
    std::vector<Orvex::RefPtr<KPTask>> m_tasks;
    std::unordered_map<const KPTask*, size_t> m_positions;
};
