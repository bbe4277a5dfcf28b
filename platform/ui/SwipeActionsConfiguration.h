#pragma once

#include "ui/ContextualAction.h"
#include <vector>

namespace Orvex {

// The buttons a swipe reveals on one side of a row ("UISwipeActionsConfiguration"), first nearest the
// edge, and whether swiping the row all the way across performs the first of them.
class SwipeActionsConfiguration final : public Object {
    ORVEX_OBJECT(SwipeActionsConfiguration, Object)
public:
    SwipeActionsConfiguration() = default;
    explicit SwipeActionsConfiguration(std::vector<RefPtr<ContextualAction>> actions) : m_actions(std::move(actions)) { }
    static RefPtr<SwipeActionsConfiguration> create(std::vector<RefPtr<ContextualAction>> actions)
    {
        return make<SwipeActionsConfiguration>(std::move(actions));
    }

    const std::vector<RefPtr<ContextualAction>>& actions() const { return m_actions; }
    bool performsFirstActionWithFullSwipe() const { return m_performsFirstActionWithFullSwipe; }
    void setPerformsFirstActionWithFullSwipe(bool performs) { m_performsFirstActionWithFullSwipe = performs; }

private:
    std::vector<RefPtr<ContextualAction>> m_actions;
    bool m_performsFirstActionWithFullSwipe { true };
};

} // namespace Orvex
