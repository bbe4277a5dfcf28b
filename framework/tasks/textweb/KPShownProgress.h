#pragma once

#include "engine/KPTask.h"
#include "engine/KPTaskProgress.h"

// A task's progress display shown with a title for the life of the object, where the run shows one.
class KPShownProgress final {
public:
    KPShownProgress(KPTask& task, const Orvex::String& title)
        : m_progress(task.progress())
    {
        if (m_progress) {
            m_progress->setTitle(title);
            m_progress->show();
        }
    }
    ~KPShownProgress()
    {
        if (m_progress)
            m_progress->hide();
    }
    KPShownProgress(const KPShownProgress&) = delete;
    KPShownProgress& operator=(const KPShownProgress&) = delete;

    void setTitle(const Orvex::String& title)
    {
        if (m_progress)
            m_progress->setTitle(title);
    }

private:
    Orvex::RefPtr<KPTaskProgress> m_progress;
};
