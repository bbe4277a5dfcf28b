#pragma once

#include "tasks/media/KPVideoExportTask.h"

// Trim Videos: each video cut to a span of whole seconds (0 to 30 unless set) without re-encoding.
// Start and end are numbers of seconds or names of variables holding them.
class KPTask_TrimVideo final : public KPVideoExportTask {
    ORVEX_OBJECT(KPTask_TrimVideo, KPVideoExportTask)
public:
    const Orvex::String& startTime() const { return m_startTime; }
    void setStartTime(Orvex::String value) { setField<&KPTask_TrimVideo::m_startTime>(std::move(value)); }
    const Orvex::String& endTime() const { return m_endTime; }
    void setEndTime(Orvex::String value) { setField<&KPTask_TrimVideo::m_endTime>(std::move(value)); }

    // YES for an empty text or one of decimal digits only.
    static bool isNumber(const Orvex::String&);
    // Whole seconds from a property text: empty gives the default; digits, or the text of the variable it
    // names, read strictly as a decimal integer (anything else, "05" or "1.5" among them, counts as 0); a
    // negative number gives the default.
    int64_t timeInterval(const Orvex::String& text, int64_t defaultTimeInterval) const;

    Orvex::String descriptionMarkup() const override;

protected:
    const char* progressTitleFormat() const override { return "Trimming Videos: %d/%d"; }
    bool prepareExport(KPRuntimeActionContext&, Orvex::String& error) override;
    Orvex::VideoEditor::Outcome exportVideo(const Orvex::String& input, const Orvex::String& output,
        const Orvex::VideoEditor::Progress&, Orvex::String* error) override;

private:
    Orvex::String m_startTime;
    Orvex::String m_endTime;
    int64_t m_start { 0 };
    int64_t m_end { 30 };
};
