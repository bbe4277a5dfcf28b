#pragma once

#include "engine/KPIncludeTasks.h"
#include "engine/KPTask.h"

class KPAction;

// Include Action: before the run the engine puts a copy of another action's main workflow in place of
// this task (KPIncludeTasks), so that shared steps live in one action. It does nothing during a run.
class KPTask_IncludeAction final : public KPTask, public KPIncludeTasks {
    ORVEX_OBJECT(KPTask_IncludeAction, KPTask)
public:
    KPTask_IncludeAction() = default;

    const Orvex::String& includeActionUID() const { return m_includeActionUID; }
    void setIncludeActionUID(Orvex::String uid) { setField<&KPTask_IncludeAction::m_includeActionUID>(std::move(uid)); }
    const Orvex::String& includeActionDisplayTitle() const { return m_includeActionDisplayTitle; }
    void setIncludeActionDisplayTitle(Orvex::String title)
    {
        setField<&KPTask_IncludeAction::m_includeActionDisplayTitle>(std::move(title));
    }

    // The stored action of the identifier (or short identifier), else a new one from the catalogue's
    // entry of that short identifier or identifier; null when none is found.
    static Orvex::RefPtr<KPAction> findAction(const Orvex::String& identifier);
    Orvex::RefPtr<KPTasks> includeTasks(KPRuntimeActionContext&) override;
    Orvex::String includeTasksTitle(KPRuntimeActionContext&) override;
    // The stored action's uid, or the catalogue entry's, whatever the identifier or title says.
    Orvex::String includeTasksSource(KPRuntimeActionContext&) override;
    // What the favorites chooser picked: its catalogue identifier when it has one, else its uid.
    void favoriteChosen(const KPAction&, const Orvex::String& catalogueUID);

    bool isValid() const override { return KPTask::isValid() && !m_includeActionUID.isEmpty(); }
    bool takesInput() const override;
    // The plain text is the statement form "includeAction(title)".
    Orvex::String description() const override;
    Orvex::String descriptionMarkup() const override;

private:
    struct Found;
    static Found find(const Orvex::String& identifier, bool makeFromCatalogue);

    Orvex::String m_includeActionUID;
    Orvex::String m_includeActionDisplayTitle;
};
