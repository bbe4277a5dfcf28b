/*
 * Runs a task that lists the songs of the music library in a prompt and turns the numbers typed
 * there into a media item collection for the output variable. perform loads the songs, builds the
 * numbered rows and a text field on the main thread, then blocks until the prompt closes. In
 * between, fromForm parses the field's text with pickedSongs and leaves the result in m_picked,
 * which perform reads afterwards. The row numbers are positions in m_songs, so that list must stay
 * unchanged while the prompt is up.
 */
#include "tasks/media/KPTask_ChooseMediaToPlay.h"

#include "engine/KPRuntimeActionContext.h"
#include "engine/KPTaskPrompt.h"
#include "loop/RunLoop.h"
#include "media/MediaItemCollection.h"
#include "media/MediaQuery.h"
#include "model/KPFieldTableBuilder.h"
#include "model/KPVariableClass.h"
#include "runtime/Format.h"
#include "runtime/Log.h"
#include "tasks/interaction/KPInteractionSupport.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/TextField.h"
#include "ui/ViewController.h"
#include "utilities/KPMediaItemCollectionValueHolder.h"
#include <algorithm>

using namespace Orvex;

// clang-format off
ORVEX_DEFINE_CLASS(KPTask_ChooseMediaToPlay,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Choose Media", .taskFunctionName = "chooseMedia", .takesInput = false });
    table.hide(KPTaskRows::input | KPTaskRows::alwaysPrompt | KPTaskRows::defaultValue))
// clang-format on

KPTask_ChooseMediaToPlay::KPTask_ChooseMediaToPlay() = default;
KPTask_ChooseMediaToPlay::~KPTask_ChooseMediaToPlay() = default;

std::vector<RefPtr<MediaItem>> KPTask_ChooseMediaToPlay::pickedSongs(const String& numbers, const std::vector<RefPtr<MediaItem>>& songs)
{
    std::vector<RefPtr<MediaItem>> picked;
    std::string text = numbers.utf8();
    size_t position = 0;
    while (position < text.size()) {
        // Anything but a digit only separates numbers, so "2-4" names songs 2 and 4, not a range.
        if (text[position] < '0' || text[position] > '9') {
            ++position;
            continue;
        }
        size_t end = position;
        uint64_t number = 0;
        // Stops adding digits once the number exceeds the list, which keeps a very long run of
        // digits from overflowing.
        while (end < text.size() && text[end] >= '0' && text[end] <= '9' && number <= songs.size())
            number = number * 10 + static_cast<uint64_t>(text[end++] - '0');
        // Skips the rest of an oversized number, or its tail would count as a number of its own:
        // with 3 songs, "121" stops at 12 and the last 1 would pick song 1.
        while (end < text.size() && text[end] >= '0' && text[end] <= '9')
            ++end;
        position = end;
        if (number < 1 || number > songs.size())
            continue;
        const RefPtr<MediaItem>& song = songs[number - 1];
        if (std::find(picked.begin(), picked.end(), song) == picked.end())
            picked.push_back(song);
    }
    return picked;
}

KPTaskResult KPTask_ChooseMediaToPlay::perform(const RefPtr<KPActionContext>& context, const Value& parent)
{
    auto* run = keepRunContext(context);
    if (!run)
        return KPTaskResult::Failed;
    // Ending without a pick is a success that leaves the output variable unset, unless the task is
    // mandatory; then the message is shown and the run fails.
    auto finishUnpicked = [&] {
        if (!mandatory())
            return KPTaskResult::Success;
        showMandatoryMessageAndWait();
        return KPTaskResult::Failed;
    };
    if (!KPInteractionSupport::canAsk(*this)) {
        Log::write("Choose Media '%@': no screen can show the media picker here", { displayTitle() });
        return finishUnpicked();
    }
    // Drops what an earlier run may have left, so a prompt closed without fromForm yields no old
    // picks.
    m_picked.clear();
    m_songs.clear();
    auto songs = MediaQuery::songsQuery()->items();
    for (const Value& song : songs->items()) {
        if (auto* item = song.as<MediaItem>())
            m_songs.push_back(item);
    }
    RefPtr<View> content;
    RunLoop::performOnMainAndWait([&] {
        // One row of 34 for each song plus one for the field: 3 songs give a height of 136, with
        // the field at 102.
        content = make<View>(Rect { { 0, 0 }, { 280, 34 * (double(m_songs.size()) + 1) } });
        double top = 0;
        for (size_t index = 0; index < m_songs.size(); ++index, top += 34) {
            auto line = make<Label>(Rect { { 0, top }, { 280, 34 } });
            const RefPtr<MediaItem>& song = m_songs[index];
            line->setText(song->artist().isEmpty() ? format("%d. %@", { int64_t(index + 1), song->title() })
                                                   : format("%d. %@ (%@)", { int64_t(index + 1), song->title(), song->artist() }));
            content->addSubview(line);
        }
        m_numbersField = make<TextField>(Rect { { 0, top }, { 280, 34 } });
        m_numbersField->setPlaceholder("Songs");
        m_numbersField->setAccessibilityIdentifier("chooseMedia");
        content->addSubview(m_numbersField);
    });
    RefPtr<ViewController> over(parent.as<ViewController>());
    KPTaskPrompt::showAndWait(this, RefPtr<KPRuntimeActionContext>(run), content, this, over);
    KPTaskResult cardResult = run->taskResult();
    // The field is released on the main thread, where it was created.
    RunLoop::performOnMainAndWait([&] { m_numbersField = nullptr; });
    std::vector<RefPtr<MediaItem>> picked = std::exchange(m_picked, {});
    m_songs.clear();
    // Confirming with no usable number, such as "9" for 3 songs, ends like a cancelled prompt.
    if (cardResult != KPTaskPrompt::OK || picked.empty())
        return finishUnpicked();
    auto collection = MediaItemCollection::create(std::move(picked), MediaGrouping::Title, 0);
    setValueForOutVariable(Value(KPMediaItemCollectionValueHolder::holderWithMediaItemCollection(collection)));
    return KPTaskResult::Success;
}

void KPTask_ChooseMediaToPlay::fromForm(KPTaskPrompt&)
{
    m_picked = m_numbersField ? pickedSongs(m_numbersField->text(), m_songs) : std::vector<RefPtr<MediaItem>> {};
}

RefPtr<KPVariableClass> KPTask_ChooseMediaToPlay::primaryVariableType() const
{
    return KPVariableClass::variableClass(&MediaItemCollection::staticClass());
}

String KPTask_ChooseMediaToPlay::descriptionMarkup() const
{
    return format("Choose media and assign it to %@", { taggedVariable(Value(outVariableTitle())) });
}
