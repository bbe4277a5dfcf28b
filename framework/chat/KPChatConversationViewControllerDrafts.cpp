// Drafts, pictures and dropped content of KPChatConversationViewController.
#include "chat/KPChatConversationViewController.h"
#include "chat/KPChatMessagesViewController.h"
#include "chat/KPDraftChatMessagesViewController.h"
#include "engine/KPRuntimeActionContext.h"
#include "engine/KPVariableNames.h"
#include "fs/FileSystem.h"
#include "fs/PathText.h"
#include "fs/Paths.h"
#include "loop/RunLoop.h"
#include "model/KPActionDataSource.h"
#include "net/URL.h"
#include "net/URLLoader.h"
#include "runtime/Clock.h"
#include "runtime/Data.h"
#include "runtime/Format.h"
#include "runtime/Log.h"
#include "services/KPUtils.h"
#include "tasks/media/KPTask_ChoosePhoto.h"
#include "tasks/textweb/KPTask_ConvertText.h"
#include "text/FileNameSanitizer.h"
#include "types/TypeDatabase.h"
#include "ui/ItemProvider.h"
#include "ui/TextView.h"
#include "ui/ViewAnimation.h"
#include "utilities/KPImageValueHolder.h"
#include "utilities/NSStringExtended.h"
#include "utilities/UIImageExtended.h"

using namespace Orvex;

namespace {

// Height of the strip above which drafts are shown; toggleDraftsEditor moves m_draftsViewHeight
// between 0 and this value, and its completion compares against it to tell whether the strip ended
// up open.
constexpr double draftsStripHeight = 108;

// Types on the list are accepted by a plain comparison; any other type is looked up in the type
// database and passes when it conforms to public.text.
bool isTextType(const String& type)
{
    static const char* textTypes[] = { "public.text", "public.plain-text", "public.utf8-plain-text", "public.utf16-plain-text",
        "public.rtf", "public.html", "public.xml", "public.source-code", "public.c-source", "public.c-header",
        "public.c-plus-plus-source", "public.c-plus-plus-header", "public.objective-c-source", "public.swift-source" };
    for (const char* known : textTypes) {
        if (type == known)
            return true;
    }
    return TypeDatabase::shared().conformsTo(type, "public.text");
}

// A dropped file's copy goes into a folder of its own under the temporary folder, under a name made
// safe, so that no outside name reaches other files; the screen removes the folders when it goes.
String copyDroppedFile(const String& source, std::vector<String>& folders)
{
    // Read before any folder is made, so an unreadable source leaves nothing behind. Each failure
    // in this function returns an empty string.
    RefPtr<Data> bytes = FileSystem::readFile(source);
    if (!bytes)
        return {};
    String base = KPActionDataSource::temporaryFolder(true);
    if (base.isEmpty())
        return {};
    // The unique part gives each drop its own folder, so two files with the same name can't
    // overwrite each other.
    String folder = Paths::join(base, "Dropped-" + KPUtils::nextUIDAsString());
    if (!FileSystem::createDirectory(folder))
        return {};
    // A safe name that is no hidden file either.
    String name = FileNameSanitizer::sanitize(PathText::lastPathComponent(source), "Dropped.pdf");
    // Leading dots and spaces are skipped after sanitizing. If the name is "..notes.pdf" here,
    // visible ends at 2 and "notes.pdf" remains; a name of nothing but dots and spaces becomes
    // "Dropped.pdf".
    size_t visible = 0;
    while (visible < name.length() && (name.view()[visible] == u'.' || name.view()[visible] == u' '))
        ++visible;
    name = visible < name.length() ? name.substring(visible) : String("Dropped.pdf");
    String target = Paths::join(folder, name);
    if (!FileSystem::writeAtomically(target, bytes->span())) {
        // The folder isn't in `folders` yet, so the later clean-up wouldn't find it; it has to be
        // removed here.
        FileSystem::removeItem(folder);
        return {};
    }
    folders.push_back(folder);
    return URL::fileURLWithPath(target)->absoluteString();
}

} // namespace

// Keeps m_draftConversation non-null: passing null installs a new empty conversation, which the
// other methods rely on when they use it without a check.
void KPChatConversationViewController::setDraftChatConversation(RefPtr<KPChatConversation> conversation)
{
    // The old conversation is released only if it still reports to this screen, so a delegate that
    // someone else has set since then stays in place. This must come before the member is
    // overwritten.
    if (m_draftConversation && m_draftConversation->delegate() == this)
        m_draftConversation->setDelegate(nullptr);
    m_draftConversation = conversation ? conversation : make<KPChatConversation>();
    m_draftConversation->setDelegate(this);
    if (m_draftsController)
        m_draftsController->setChatConversation(m_draftConversation);
}

// Brings the strip in line with the draft conversation: visible at full height when it holds
// something, hidden at height 0 when it is empty. Calling it again with nothing changed starts no
// animation.
void KPChatConversationViewController::toggleDraftsEditor()
{
    if (!m_draftsViewHost)
        return;
    bool has = !m_draftConversation->isEmpty();
    m_draftsViewHost->setHidden(!has);
    double target = has ? draftsStripHeight : 0;
    if (m_draftsViewHeight == target)
        return;
    // The completion runs later, when the screen may be gone, so it holds only a weak pointer.
    WeakPtr<KPChatConversationViewController> weak(this);
    ViewAnimation::animate(0.5, [&] {
        m_draftsViewHeight = target;
        view()->setNeedsLayout();
    }, [weak](bool) {
        RefPtr<KPChatConversationViewController> screen = weak.strongRef();
        // The height is checked again because another call may have closed the strip while this
        // animation ran; the scroll to the last message happens only if it is open now.
        if (screen && screen->m_draftsViewHeight == draftsStripHeight)
            screen->scrollToLastMessage();
    });
}

// Moves a text draft back into the entry field for editing. Drafts with a picture or custom data
// stay in the strip, because the field can take only their text.
void KPChatConversationViewController::draftChatMessagesViewControllerChatMessageSelected(KPDraftChatMessagesViewController& strip, KPChatMessage& draft)
{
    String text = draft.message();
    if (text.isEmpty() || draft.image() || draft.hasCustomData())
        return;
    String typed = m_edtMessage ? m_edtMessage->text() : String();
    // Text already typed is kept and the draft goes on a new line below it: "Hi" typed and "there"
    // chosen give "Hi\nthere".
    setMessageText(typed.isEmpty() ? text : format("%@\n%@", { typed, text }));
    strip.removeMessage(draft);
}

void KPChatConversationViewController::sendImage(int64_t source)
{
    auto task = make<KPTask_ChoosePhoto>();
    task->initializeNewTask(1);
    task->setChoosePhotoSource(source);
    task->setPhotosLimit(5);
    WeakPtr<KPChatConversationViewController> weak(this);
    // The result value is read from the context inside the callback, and only that value travels
    // to the main loop, where the draft conversation is changed. Any result but Success, or a
    // missing context, adds nothing.
    task->performSingleTask(Value(RefPtr<ViewController>(this)), nullptr, [weak](KPTaskResult result, const RefPtr<KPRuntimeActionContext>& context) {
        if (result != KPTaskResult::Success || !context)
            return;
        Value current = context->valueForVariable(KPVariableNames::shared().current);
        RunLoop::main().post([weak, current] {
            if (RefPtr<KPChatConversationViewController> screen = weak.strongRef())
                screen->sendImageResults(current);
        });
    });
}

// Accepts a list or a single value; an empty value leaves the list empty and adds no drafts. The
// pictures become drafts and are not sent from here.
void KPChatConversationViewController::sendImageResults(const Value& current)
{
    std::vector<Value> values;
    if (Array* list = current.asArray())
        values.assign(list->begin(), list->end());
    else if (current)
        values.push_back(current);
    for (const auto& value : values) {
        RefPtr<KPImageValueHolder> holder(value.as<KPImageValueHolder>());
        // A value that isn't a holder yet gets a second chance as a picture; one that can't be
        // turned into a picture is skipped and the rest go on.
        if (!holder) {
            if (RefPtr<Image> picture = UIImageExtended::imageWithValue(value))
                holder = KPImageValueHolder::holderWithImage(picture);
        }
        if (!holder)
            continue;
        auto draft = KPChatMessage::messageWithImage(holder);
        draft->setDraft(true);
        m_draftConversation->addMessage(draft);
    }
}

// Takes the conversation back to just before the given message and offers a copy of that message
// for another try. A message that isn't in this conversation is ignored.
void KPChatConversationViewController::chatMessagesViewControllerResendMessage(KPChatMessagesViewController&, KPChatMessage& message)
{
    int64_t index = m_conversation->indexOfMessage(message);
    if (index < 0)
        return;
    // A copy is needed because the original is among the messages removed below.
    auto resent = RefPtr<KPChatMessage>(static_cast<KPChatMessage*>(message.clone().get()));
    resent->setDraft(true);
    resent->setDate(Clock::now());
    // With no drafts and an empty entry field, the text goes into the field, and a picture, if
    // there is one, becomes a draft without the text so that the text doesn't appear twice.
    // Otherwise the whole copy joins the drafts and the typed text is left alone.
    if (m_draftConversation->isEmpty() && messageText().isEmpty()) {
        setMessageText(resent->message());
        if (resent->image()) {
            resent->setMessage(String());
            resent->setMessages(nullptr);
            m_draftConversation->addMessage(resent);
        }
    } else {
        m_draftConversation->addMessage(resent);
    }
    // Collected first, last message to first, because removing while walking by index would shift
    // the positions. With 5 messages and index 2, the loop gathers 4, 3 and 2. The list also keeps
    // them alive until each has been removed.
    std::vector<RefPtr<KPChatMessage>> removed;
    for (size_t at = m_conversation->count(); at > size_t(index); --at)
        removed.push_back(m_conversation->messageAtIndex(at - 1));
    for (const auto& gone : removed)
        m_conversation->removeMessage(*gone);
}

// One acceptable type on one item is enough to allow the whole drop; dropInteractionPerformDrop
// then passes over items it has no branch for.
DropOperation KPChatConversationViewController::dropInteractionSessionDidUpdate(DropInteraction&, DropSession& session)
{
    for (const auto& item : session.items()) {
        for (const auto& type : item->registeredTypeIdentifiers()) {
            if (isTextType(type) || type.equalsIgnoringCase("public.url") || type.equalsIgnoringCase("com.adobe.pdf"))
                return DropOperation::Copy;
        }
    }
    return DropOperation::Forbidden;
}

// Turns a loaded item into text: data is decoded as UTF-8, a file or web link is replaced by the
// contents it points to, and a string is returned as it is. Other link schemes, failed reads and
// other kinds of value give an empty string.
String KPChatConversationViewController::textForDroppedItem(const Value& item)
{
    if (auto* data = item.as<Data>())
        return String::fromUTF8(data->asStringView());
    if (auto* link = item.as<URL>()) {
        RefPtr<Data> contents;
        if (link->isFileURL())
            contents = FileSystem::readFile(link->path());
        else if (link->scheme().equalsIgnoringCase("http") || link->scheme().equalsIgnoringCase("https"))
            contents = URLLoader::sendSynchronousRequest(URLRequest(RefPtr<URL>(link), 30)).data;
        return contents ? String::fromUTF8(contents->asStringView()) : String();
    }
    if (item.isString())
        return item.string();
    return {};
}

void KPChatConversationViewController::addMessageForDroppedText(const String& text)
{
    auto draft = KPChatMessage::messageWithMessage(text);
    draft->setContact(String());
    draft->setDraft(true);
    draft->setDrafts(true);
    WeakPtr<KPChatConversationViewController> weak(this);
    // Posted to the main loop because the item loaders' callbacks call this, and the screen must
    // be changed there.
    RunLoop::main().post([weak, draft] {
        if (RefPtr<KPChatConversationViewController> screen = weak.strongRef())
            screen->addMessage(draft);
    });
}

// Each item takes the first branch that fits, so the order matters: an HTML item also conforms to
// public.text and would keep its markup if the text branch came first. Loading finishes later, so
// the callbacks hold the screen weakly.
void KPChatConversationViewController::dropInteractionPerformDrop(DropInteraction&, DropSession& session)
{
    WeakPtr<KPChatConversationViewController> weak(this);
    for (const auto& item : session.items()) {
        auto deliver = [weak](const String& text) {
            if (RefPtr<KPChatConversationViewController> screen = weak.strongRef())
                screen->addMessageForDroppedText(text);
        };
        if (item->hasItemConformingToTypeIdentifier("com.adobe.pdf")) {
            item->loadItemForTypeIdentifier("com.adobe.pdf", [weak](const Value& loaded, const String&) {
                auto* link = loaded.as<URL>();
                // The loader may hand over a file link or a plain path string; anything else
                // leaves the path empty and nothing is copied.
                String path = link && link->isFileURL() ? link->path() : (loaded.isString() ? loaded.string() : String());
                // The copy is made on the main loop because it adds to m_droppedFolders. The
                // message then carries the file URL of the copy, not of the source.
                RunLoop::main().post([weak, path] {
                    RefPtr<KPChatConversationViewController> screen = weak.strongRef();
                    if (!screen)
                        return;
                    String copied = path.isEmpty() ? String() : copyDroppedFile(path, screen->m_droppedFolders);
                    screen->addMessageForDroppedText(copied);
                });
            });
            continue;
        }
        if (item->hasItemConformingToTypeIdentifier("public.url")) {
            item->loadItemForTypeIdentifier("public.url", [deliver](const Value& loaded, const String&) {
                // The address itself becomes the message text here; the page behind it isn't
                // loaded.
                auto* link = loaded.as<URL>();
                deliver(link ? link->absoluteString() : (loaded.isString() ? loaded.string() : String()));
            });
            continue;
        }
        if (item->hasItemConformingToTypeIdentifier("public.html")) {
            item->loadItemForTypeIdentifier("public.html", [deliver](const Value& loaded, const String&) {
                deliver(KPTask_ConvertText::cleanHTML(textForDroppedItem(loaded), true));
            });
            continue;
        }
        if (item->hasItemConformingToTypeIdentifier("public.text")) {
            item->loadItemForTypeIdentifier("public.text", [deliver](const Value& loaded, const String&) { deliver(textForDroppedItem(loaded)); });
            continue;
        }
    }
}
