/*
 * Starts the system music player on whatever the input holds. playQueueForInput() first reduces
 * the many accepted input kinds to a PlayQueue with a query or a collection, and perform() then
 * passes that to the player on the main thread. The queue and the shuffle mode are both worked out
 * on the run thread beforehand, so the main thread has only the player calls to make.
 */
#include "tasks/media/KPTask_PlayMediaItems.h"

#include "engine/KPRuntimeActionContext.h"
#include "loop/RunLoop.h"
#include "media/MusicPlayer.h"
#include "model/KPFieldTableBuilder.h"
#include "runtime/Format.h"
#include "tasks/textweb/KPTextTaskSupport.h"
#include "utilities/KPMediaItemCollectionValueHolder.h"
#include "utilities/KPMediaQuery.h"
#include "viewers/KPDataDescriptor_MediaItem.h"

using namespace Orvex;

// clang-format off
ORVEX_DEFINE_CLASS(KPTask_PlayMediaItems,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Play Media Items", .taskFunctionName = "playMediaItems", .isVoidTaskFunction = true });
    table.group();
    table.field<&KPTask_PlayMediaItems::m_shuffleMode>("shuffleMode")
        .form("Shuffle Mode", KPEditors::options<&KPTask_PlayMediaItems::shuffleModeTable>(0), 0, "NSNumber");
    table.field<&KPTask_PlayMediaItems::m_shuffleModeVariable>("shuffleModeVariable")
        .form("└ variable", KPEditors::text(nullptr, 1), KPPropertyRecipe::Advanced);
    table.hide(KPTaskRows::output | KPTaskRows::alwaysPrompt | KPTaskRows::defaultValue))
// clang-format on

namespace {

// What the player is given for an input: a query, a collection, or nothing to play.
struct PlayQueue {
    // At most one of the two is set by playQueueForInput(); perform() looks at the query first.
    RefPtr<MediaQuery> query;
    RefPtr<MediaItemCollection> collection;
    bool isEmpty() const { return !query && !collection; }
};

RefPtr<MediaItemCollection> playCollectionOfItems(std::vector<RefPtr<MediaItem>> items)
{
    // Null rather than an empty collection, so that isEmpty() holds and a mandatory task can
    // report that there is nothing to play.
    if (items.empty())
        return nullptr;
    return MediaItemCollection::create(std::move(items), MediaGrouping::Title, 0);
}

PlayQueue playQueueForInput(const Value& input)
{
    PlayQueue queue;
    // The kinds are tried in order and the first match wins. Ready-made queries and collections
    // come first, and the general conversion to a single media item is the last resort.
    if (auto* query = input.as<MediaQuery>()) {
        queue.query = query;
    } else if (auto* collection = input.as<MediaItemCollection>()) {
        queue.collection = collection;
    } else if (auto* holder = input.as<KPMediaItemCollectionValueHolder>()) {
        queue.collection = holder->mediaItemCollection();
    } else if (auto* list = input.asArray()) {
        // Only the first element decides how a list is read. If it is a KPMediaQuery, that query
        // is played and the remaining elements are ignored; otherwise the list is read item by
        // item.
        if (list->count() && (*list)[0].as<KPMediaQuery>()) {
            queue.query = (*list)[0].as<KPMediaQuery>()->mediaQuery();
        } else {
            std::vector<RefPtr<MediaItem>> items;
            for (const Value& element : list->items()) {
                // Elements that give no media item are dropped and the others keep their order. An
                // empty list, or one with no usable element, ends as a null collection.
                if (auto item = KPDataDescriptor_MediaItem::mediaItemForData(element))
                    items.push_back(item);
            }
            queue.collection = playCollectionOfItems(std::move(items));
        }
    } else if (auto* query = input.as<KPMediaQuery>()) {
        queue.query = query->mediaQuery();
    } else if (auto item = KPDataDescriptor_MediaItem::mediaItemForData(input)) {
        queue.collection = playCollectionOfItems({ item });
    }
    return queue;
}

} // namespace

const KPOptionTable& KPTask_PlayMediaItems::shuffleModeTable()
{
    static const KPOptionTable table {
        { 0, "Default" },
        { 1, "Off" },
        { 2, "Shuffle Songs" },
        { 3, "Shuffle Albums" },
    };
    return table;
}

int64_t KPTask_PlayMediaItems::smartShuffleMode() const
{
    // The four table entries allow modes 0 to 3, so the keys must stay consecutive from 0.
    return KPTextTaskSupport::optionOverride(actionContext().get(), m_shuffleModeVariable, m_shuffleMode, 0, static_cast<int64_t>(shuffleModeTable().count()) - 1);
}

KPTaskResult KPTask_PlayMediaItems::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    auto* run = keepRunContext(context);
    if (!run)
        return KPTaskResult::Failed;
    PlayQueue queue = playQueueForInput(valueForInVariable());
    // An optional task goes on with an empty queue: setQueue() is then skipped, and the player
    // gets just the shuffle mode and the play command.
    if (queue.isEmpty() && mandatory()) {
        showMandatoryMessageAndWait();
        return KPTaskResult::Failed;
    }
    int64_t shuffle = smartShuffleMode();
    // The player is the main thread's; the run thread waits for it, and the main thread never does.
    RunLoop::performOnMainAndWait([&] {
        RefPtr<MusicPlayer> player = MusicPlayer::systemMusicPlayer();
        if (queue.query)
            player->setQueue(queue.query);
        else if (queue.collection)
            player->setQueue(queue.collection);
        // Set after the new queue is in place and before playback starts.
        player->setShuffleMode(shuffle);
        player->play();
    });
    return KPTaskResult::Success;
}

String KPTask_PlayMediaItems::descriptionMarkup() const
{
    return format("Play %@ media items. Shuffle mode is %@",
        { taggedVariable(Value(inVariableTitle())), taggedProp(Value(shuffleModeName(Value(m_shuffleMode)))) });
}
