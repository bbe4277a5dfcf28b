#pragma once

#include "engine/KPTask.h"
#include "tasks/KPOptionTable.h"

class KPGlance;
class KPGlanceGroup;
class KPGlanceObject;
class KPPropertyEditor_ChoiceModel;

// The base of the tasks that put texts, photos and icons into the current glance container: where new
// objects go (the front or the end), how many the container keeps (Max Count; the objects cut off are
// released with their images), and the background of the new objects. It also holds the option tables
// the glance tasks share.
class KPTask_AddGlanceObject : public KPTask {
    ORVEX_OBJECT(KPTask_AddGlanceObject, KPTask)
public:
    KPTask_AddGlanceObject();
    ~KPTask_AddGlanceObject() override;

    KP_OPTION_TABLE(glanceAlignTable, glanceAlignValues, glanceAlignNames, glanceAlignNamesMap, glanceAlignName)
    KP_OPTION_TABLE(glanceColorTable, glanceColorValues, glanceColorNames, glanceColorNamesMap, glanceColorName)
    // A new choice model over the colour codes, "Auto" to "Orange".
    static Orvex::RefPtr<KPPropertyEditor_ChoiceModel> createGlanceColorcChoiceModel();

    bool insertOnTop() const { return m_insertOnTop; }
    void setInsertOnTop(bool value) { setField<&KPTask_AddGlanceObject::m_insertOnTop>(value); }
    int32_t maxCount() const { return m_maxCount; }
    void setMaxCount(int32_t value) { setField<&KPTask_AddGlanceObject::m_maxCount>(value); }
    int64_t backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(int64_t code) { setField<&KPTask_AddGlanceObject::m_backgroundColor>(code); }
    bool backgroundSemiTransparent() const { return m_backgroundSemiTransparent; }
    void setBackgroundSemiTransparent(bool value) { setField<&KPTask_AddGlanceObject::m_backgroundSemiTransparent>(value); }
    bool backgroundRoundCorners() const { return m_backgroundRoundCorners; }
    void setBackgroundRoundCorners(bool value) { setField<&KPTask_AddGlanceObject::m_backgroundRoundCorners>(value); }

    // "$glance", made (and linked to no action) when the run has none.
    Orvex::RefPtr<KPGlance> getGlance();
    // The current container: "$glanceGroup" when it belongs to the root, else the root.
    Orvex::RefPtr<KPGlanceGroup> glanceGroup(KPGlance& root);

protected:
    // The word the descriptions start with: "Insert on top" or "Add".
    Orvex::String firstWord() const;
    // At the front with Insert on Top, else at the end; with the task's background options.
    void place(KPGlanceObject&, KPGlanceGroup& container) const;
    // Max Count: the container keeps its first (Insert on Top) or last objects; those cut off are
    // released in the run's context, their images with them.
    void trim(KPGlanceGroup& container, KPGlance& root);

private:
    bool m_insertOnTop { false };
    int32_t m_maxCount { 0 };
    int64_t m_backgroundColor { 0 };
    bool m_backgroundSemiTransparent { false };
    bool m_backgroundRoundCorners { false };
};
