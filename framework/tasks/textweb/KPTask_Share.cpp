/*
 * Shows the system share sheet for the task's input and holds the run until the person is finished
 * with it. perform gathers the attachments, adds a title made from their subjects, and waits in
 * Presenter while the sheet's completion handler sets the run's result. Items handed back by the
 * activity go through processReturnedItems, which loads them in parallel and sets the output once
 * the last has arrived. The wait ends when `done` is called, so each path through the completion
 * handler has to lead to it exactly once.
 */
#include "tasks/textweb/KPTask_Share.h"

#include "engine/KPRuntimeActionContext.h"
#include "loop/RunLoop.h"
#include "model/KPFieldTableBuilder.h"
#include "runtime/Array.h"
#include "runtime/Format.h"
#include "runtime/Log.h"
#include "services/KPOrvexSupport.h"
#include "tasks/interaction/KPInteractionSupport.h"
#include "tasks/textweb/KPShareSheetViewController.h"
#include "tasks/textweb/KPShownProgress.h"
#include "ui/ActivityItemSource.h"
#include "ui/ExtensionItem.h"
#include "ui/ItemProvider.h"
#include "ui/PopoverPresentationController.h"
#include "ui/Presenter.h"
#include "ui/View.h"
#include "utilities/KPDataValueHolder.h"
#include <mutex>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTask_Share,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Share", .taskFunctionName = "share", .isVoidTaskFunction = true });
    table.hide(KPTaskRows::defaultValue | KPTaskRows::alwaysPrompt);
    table.group();
    table.field<&KPTask_Share::m_ignoreReturnedItems>(TASK_PROP_SHARE_IGNORE_RETURNED_ITEMS)
        .form("Ignore Returned Items", KPEditors::boolean(), 0, "NSNumber"))

namespace {

// The loads of one share's returned items, completing on threads of their own.
struct ReturnedItemLoads {
    // Guards the arrival count and the array, which the loading threads change. The expected count
    // is written before the first load starts and just read after that.
    std::mutex lock;
    size_t expected { 0 };
    size_t arrived { 0 };
    RefPtr<Array> items { Array::create() };
};

} // namespace

String KPTask_Share::composeShareTitleForActivityItems(const std::vector<Value>& items)
{
    StringBuilder title;
    for (const Value& item : items) {
        auto* object = item.object();
        // Items that are not activity sources, or whose subject is empty, add neither text nor
        // separator: subjects "Report", "" and "Photo" give "Report, Photo".
        auto* source = object ? dynamic_cast<const ActivityItemSource*>(object) : nullptr;
        if (!source)
            continue;
        String subject = source->activitySubject();
        if (subject.isEmpty())
            continue;
        if (!title.isEmpty())
            title.append(u", ");
        title.append(subject);
    }
    return title.toString();
}

void KPTask_Share::processReturnedItems(const std::vector<RefPtr<ExtensionItem>>& returned, std::function<void()> finished)
{
    String wanted;
    std::vector<RefPtr<ItemProvider>> conforming;
    for (const auto& item : returned) {
        for (const auto& attachment : item->attachments()) {
            // The type is fixed by the first attachment that registers one; attachments before it
            // without types are passed over. If that type is "public.png", later attachments that
            // cannot supply it are left out.
            if (wanted.isNull()) {
                auto types = attachment->registeredTypeIdentifiers();
                if (types.empty())
                    continue;
                wanted = types.front();
            }
            if (attachment->hasItemConformingToTypeIdentifier(wanted))
                conforming.push_back(attachment);
        }
    }
    // With nothing to load no callback would ever come, so `finished` has to be called here or the
    // run would keep waiting.
    if (conforming.empty()) {
        setValueForOutVariable(Value());
        finished();
        return;
    }
    auto loads = std::make_shared<ReturnedItemLoads>();
    // Set to the full number before any load begins. Counting up inside the loop would let a quick
    // first load match the total and finish too early.
    loads->expected = conforming.size();
    // The callbacks hold this reference, so the task outlives the loads.
    RefPtr<KPTask_Share> self(this);
    for (const auto& attachment : conforming) {
        attachment->loadItemForTypeIdentifier(wanted, [self, loads, finished](const Value& item, const String& error) {
            RefPtr<Array> complete;
            {
                std::lock_guard lock(loads->lock);
                // A failed or empty load adds no item but is still counted below, so one bad item
                // cannot hold up the run. If they all fail, the output is an empty array.
                if (!error.isEmpty())
                    Log::write("Share: a returned item could not be loaded: %@", { error });
                else if (item)
                    loads->items->append(item);
                // The count changes under the lock, so exactly one callback sees it reach the
                // total. That one takes the array and goes on after the lock is released; the
                // others return.
                if (++loads->arrived == loads->expected)
                    complete = loads->items;
            }
            if (!complete)
                return;
            // The run waits for this call alone, so writing its variables here is safe.
            self->setValueForOutVariable(Value(complete));
            finished();
        });
    }
}

namespace {

// Where there is room for a popover (a tablet) the sheet points down at the middle of the screen it
// comes from; elsewhere it takes the whole screen.
void anchorShareSheet(ViewController& sheet, ViewController& host)
{
    sheet.setModalPresentationStyle(ModalPresentationStyle::Popover);
    PopoverPresentationController* popover = sheet.popoverPresentationController();
    RefPtr<View> source = host.view();
    if (!popover || !source)
        return;
    Rect bounds = source->bounds();
    popover->setSourceView(source.get());
    // A square of one point at the middle of the view: bounds of 1024 by 768 from the origin give
    // (512, 384).
    popover->setSourceRect({ { bounds.origin.x + bounds.size.width / 2, bounds.origin.y + bounds.size.height / 2 }, { 1, 1 } });
    popover->setPermittedArrowDirections(PopoverPresentationController::Down);
}

} // namespace

KPTaskResult KPTask_Share::perform(const RefPtr<KPActionContext>& context, const Value& parent)
{
    auto* run = keepRunContext(context);
    if (!run)
        return KPTaskResult::Failed;
    // Success is set in advance, and the later steps change it only on failure or cancellation.
    // The completion handler therefore has nothing to set when the share goes well.
    run->setTaskResult(KPTaskResult::Success);
    std::vector<Value> activityItems;
    std::vector<KPShareSheetItem> sheetItems;
    {
        KPShownProgress shown(*this, "Preparing Data to Share");
        addAttachments("attachment", false, [&](const RefPtr<KPResourceValueHolder>& holder, const String& fileName) {
            // Done while the attachments are being collected, so the setting is in place before
            // the sheet can ask a holder for its data.
            if (auto* data = Value(holder).as<KPDataValueHolder>(); data && holder->uti() == "public.url")
                data->setLoadURL(false);
            activityItems.push_back(Value(holder));
            sheetItems.push_back({ Value(holder), fileName });
            return true;
        });
    }
    // Built from the attachments alone, then added as one more item, so the title text is not part
    // of its own source.
    String title = composeShareTitleForActivityItems(activityItems);
    if (!title.isEmpty())
        sheetItems.push_back({ Value(title), "title.txt" });
    // An empty share fails only a mandatory task; otherwise the Success set above is returned and
    // no sheet appears.
    if (sheetItems.empty()) {
        if (mandatory()) {
            run->setTaskResult(KPTaskResult::Failed);
            showMessageWithTitleAndWait(displayTitle(), "There are no items to share");
        }
        return run->taskResult();
    }
    // Asked before anything is presented, so a run without a screen fails at once instead of
    // waiting for an answer nobody can give.
    if (!KPInteractionSupport::canAsk(*this)) {
        Log::write("Share: no screen can show the share sheet in this run");
        run->setTaskResult(KPTaskResult::Failed);
        return KPTaskResult::Failed;
    }

    RefPtr<KPTask_Share> self(this);
    RefPtr<ViewController> parentController = parent.asRef<ViewController>();
    auto outcome = Presenter::presentAndWait(run->condition(), [self, run, sheetItems, parentController](Presenter::Done done) -> RefPtr<ViewController> {
        // A view controller passed as the parent takes precedence; the app's root controller is
        // the fallback.
        RefPtr<ViewController> host = parentController ? parentController : KPOrvexSupport::orvexSupport()->rootViewController();
        if (!host)
            return nullptr;
        auto sheet = KPShareSheetViewController::create(sheetItems);
        sheet->setCompletion([self, run, done](const String&, bool completed, const RefPtr<Array>& returned, const String& error) {
            // Checked before the error, so a share that was not completed counts as cancelled even
            // when an error text comes with it.
            if (!completed) {
                run->setTaskResult(KPTaskResult::Cancelled);
                done();
                return;
            }
            if (!error.isEmpty()) {
                // The activity did not do what the person asked: the share failed.
                run->setTaskResult(KPTaskResult::Failed);
                // `done` goes along with the message instead of being called here, so the run does
                // not go on ahead of it.
                self->showMessageWithTitle(self->displayTitle(), error, done);
                return;
            }
            if (self->ignoreReturnedItems()) {
                // Clears the output variable, so a value from before does not pass for something
                // the activity returned.
                self->setValueForOutVariable(Value());
                done();
                return;
            }
            std::vector<RefPtr<ExtensionItem>> items;
            if (returned) {
                // Entries that are not extension items are skipped. If none remain,
                // processReturnedItems sets nil as the output and finishes directly.
                for (const Value& item : *returned) {
                    if (auto* extensionItem = item.as<ExtensionItem>())
                        items.push_back(RefPtr<ExtensionItem>(extensionItem));
                }
            }
            // The last load may finish on a thread of its own, so `done` is posted to the main run
            // loop instead of being called there.
            self->processReturnedItems(items, [done] { RunLoop::main().post(done); });
        });
        sheet->setModalTransitionStyle(ModalTransitionStyle(0));
        anchorShareSheet(*sheet, *host);
        if (!host->presentViewController(sheet, true))
            return nullptr;
        return sheet;
    });
    switch (outcome) {
    // The completion handler has already chosen the result: Success, Failed or Cancelled.
    case Presenter::Outcome::Done:
        break;
    case Presenter::Outcome::CannotPresent:
        Log::write("Share: the share sheet could not be shown");
        run->setTaskResult(KPTaskResult::Failed);
        break;
    // The wait ended in some other way than through `done`, so the Success set at the start must
    // not stand.
    default:
        run->setTaskResult(KPTaskResult::Cancelled);
        break;
    }
    return run->taskResult();
}

String KPTask_Share::descriptionMarkup() const
{
    return format("Share %@ data using Share Sheet", { taggedVariable(Value(inVariableTitle())) });
}
