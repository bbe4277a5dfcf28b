#pragma once

#include "engine/KPTask.h"

class KPResourceValueHolder;

// Open In: offers the input's file (a link, or data written to a file of the run's temporary folder) to
// the machine's other applications through the "Open In" menu. Sent to an application the run stops as
// a success (4); the menu dismissed gives 2; no application that can take it gives 1 and the reason.
class KPTask_OpenIn final : public KPTask {
    ORVEX_OBJECT(KPTask_OpenIn, KPTask)
public:
    KPTask_OpenIn() = default;

    const Orvex::String& fileName() const { return m_fileName; }
    void setFileName(Orvex::String value) { setField<&KPTask_OpenIn::m_fileName>(std::move(value)); }

    // The file name offered: the data's name and type's extension, as "fileName" changes them;
    // "noname" without a name.
    Orvex::String nameForData(const KPResourceValueHolder&);

    bool isAvailable(int64_t tasksType) const override { return tasksType != 8; }
    Orvex::String mandatoryMessage() const override { return "There are no file to open"; }
    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    Orvex::String descriptionMarkup() const override;

private:
    Orvex::String m_fileName;
};
