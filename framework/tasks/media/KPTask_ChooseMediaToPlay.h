#pragma once

#include "engine/KPTask.h"
#include "engine/KPTaskPromptDelegate.h"
#include <vector>

namespace Orvex {
class MediaItem;
class TextField;
} // namespace Orvex

// Choose Media: lets the person pick songs of the music library in the task prompt (the songs listed by
// number, the numbers typed, several allowed) and hands the picked songs on as a collection holder.
class KPTask_ChooseMediaToPlay final : public KPTask, public KPTaskPromptDelegate {
    ORVEX_OBJECT(KPTask_ChooseMediaToPlay, KPTask)
public:
    KPTask_ChooseMediaToPlay();
    ~KPTask_ChooseMediaToPlay() override;

    // The songs a text of numbers names ("2, 5 1"), counted from 1, each once, in the order named;
    // numbers outside the list are passed over.
    static std::vector<Orvex::RefPtr<Orvex::MediaItem>> pickedSongs(
        const Orvex::String& numbers, const std::vector<Orvex::RefPtr<Orvex::MediaItem>>& songs);

    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    bool isAvailable(int64_t tasksType) const override { return tasksType != 8; }
    Orvex::RefPtr<KPVariableClass> primaryVariableType() const override;
    Orvex::String mandatoryMessage() const override { return "No media items are chosen"; }
    Orvex::String descriptionMarkup() const override;

    // KPTaskPromptDelegate
    bool canClose(KPTaskPrompt&) override { return true; }
    void toForm(KPTaskPrompt&) override { }
    void fromForm(KPTaskPrompt&) override;

private:
    std::vector<Orvex::RefPtr<Orvex::MediaItem>> m_songs;
    std::vector<Orvex::RefPtr<Orvex::MediaItem>> m_picked;
    Orvex::RefPtr<Orvex::TextField> m_numbersField;
};
