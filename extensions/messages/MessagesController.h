#pragma once

#include "engine/KPActionPerformerDelegate.h"
#include "engine/KPInUseRegistry.h"
#include "engine/KPURLHandler.h"
#include "runtime/Object.h"
#include <atomic>
#include <functional>

namespace Orvex {
class Data;
class Dictionary;
class URL;
}
class KPAction;
class KPChatMessage;
class KPTasks;

// The messages extension's controller: the engine runs while it is active in a conversation, a tap runs
// an action for the conversation, and a successful run's last value is inserted into it: text into the
// input field, a file as an attachment, or a message with an image and a caption. The conversation is
// whoever reads the insertions (`Insert`).
//
// Only the runs this controller queued insert anything; background runs and runs of other origins of
// the process (location triggers, the scheduler) never do. Attachments leave through temporary files of
// its own folder, "Temp/iMessage" of the documents folder, which is registered as in use for the life of
// the process; a file of the data root that a run names by its path is not attached unless it is one of
// the run's own files, while an "lfile:" link attaches the person's file of local storage that it names.
class MessagesController final : public Orvex::Object, public KPActionPerformerDelegate, public KPURLHandler {
    ORVEX_OBJECT(MessagesController, Orvex::Object)
public:
    enum PresentationStyle : int64_t { Compact = 0, Expanded = 1 };
    // One insertion: "text" (text), "attachment" (the file's name and bytes) or "message" (caption,
    // image bytes and link).
    using Insert = std::function<void(Orvex::RefPtr<Orvex::Dictionary>)>;
    using StyleRequest = std::function<void(int64_t)>;

    MessagesController() = default;
    MessagesController(Insert, StyleRequest);
    ~MessagesController() override;

    void didBecomeActive();
    void willResignActive();

    int64_t presentationStyle() const { return m_style.load(); }
    void setPresentationStyle(int64_t style) { m_style = style; }
    void requestPresentationStyle(int64_t);

    // A tap on the action's tile: in the compact style the expanded style is asked for and the run
    // starts 0.75 seconds later.
    void performAction(const Orvex::RefPtr<KPAction>&, const Orvex::RefPtr<KPTasks>& workflow, Orvex::RefPtr<Orvex::Dictionary> arguments);
    // Runs of this controller that are queued or under way, and insertions still to come.
    bool busy() const { return m_pending.load() > 0; }

    void performEnded(KPRuntimeActionContext*, int64_t result) override;
    void openURL(const Orvex::String& link, KPTask*, const Orvex::String& errorTitle) override;

    void insertMessageForValue(Orvex::Value, const Orvex::String& runFolder);
    static Orvex::String tempFolder();

private:
    void insertTextMessage(const Orvex::String&);
    void insertAttachmentMessage(const Orvex::String& name, const Orvex::Data&);
    void insertFile(const Orvex::Data&, const Orvex::String& extension);
    void insertMessageForURL(const Orvex::URL&, const Orvex::String& runFolder);
    void insertMessageForLocation(double latitude, double longitude, const Orvex::String& description);
    void insertTemplateMessage(const Orvex::Value& image, const Orvex::String& caption);
    void insertMessageForChatMessage(const KPChatMessage&);

    Insert m_insert;
    StyleRequest m_styleRequest;
    std::atomic<int64_t> m_style { Compact };
    std::atomic<int> m_pending { 0 };
    KPInUseRegistry::Registration m_tempFolderInUse;
};
