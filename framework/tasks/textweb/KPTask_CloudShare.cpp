/*
 * Posts a share through a service while the thread that runs perform waits. perform picks the
 * service, creates the post screen and shows it in a prompt; toForm fills the screen, and fromForm
 * copies the edited title and text back and starts a worker thread for the post. The service
 * reports through shareFinished, which leaves the end in m_end for perform to take over. A second,
 * separate path serves the task editor: a tap on the topic or tags button opens a chooser filled
 * from the service's lists, and the choice goes back through the property editor.
 */
#include "tasks/textweb/KPTask_CloudShare.h"

#include "engine/KPActionContext.h"
#include "engine/KPRuntimeActionContext.h"
#include "core/CurrentProcess.h"
#include "loop/RunLoop.h"
#include "engine/KPTaskPrompt.h"
#include "forms/KPDynamicFormEditor.h"
#include "forms/KPForm.h"
#include "forms/KPPropertyDescriptor.h"
#include "forms/KPPropertyEditor.h"
#include "runtime/Array.h"
#include "runtime/Dictionary.h"
#include "ui/NavigationController.h"
#include "viewers/KPChooserView.h"
#include "image/Image.h"
#include "image/Screen.h"
#include "net/URL.h"
#include "services/KPFileViewController.h"
#include "types/TypeDatabase.h"
#include "types/TypeIdentifiers.h"
#include "utilities/KPDataValueHolder.h"
#include "utilities/UIImageExtended.h"
#include "model/KPFieldTableBuilder.h"
#include "tasks/textweb/KPPostViewController.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/TextField.h"
#include "ui/TextView.h"
#include "model/KPVariableClass.h"
#include "runtime/Format.h"
#include "runtime/Log.h"
#include "runtime/Set.h"
#include "tasks/textweb/KPCloudShareService.h"
#include "tasks/textweb/KPTask_Messaging.h"
#include "tasks/textweb/KPTextTaskSupport.h"
#include "utilities/NSStringExtended.h"
#include <mutex>
#include <thread>

using namespace Orvex;

// The "Share on" and "Return Link" rows take their choices from the same static tables the code
// uses, so the editor offers types 0 to 5. Type 6 is accepted by perform but is not offered here.
ORVEX_DEFINE_CLASS(KPTask_CloudShare,
    KPFieldTableBuilder table(b);
    table.field<&KPTask_CloudShare::m_shareType>("shareType");
    table.field<&KPTask_CloudShare::m_shareTypeVariable>("shareTypeVariable");
    table.field<&KPTask_CloudShare::m_shareTitle>("shareTitle").expanded();
    table.field<&KPTask_CloudShare::m_shareText>("shareText").expanded();
    table.field<&KPTask_CloudShare::m_attachments>("attachments");
    table.field<&KPTask_CloudShare::m_urls>("urls");
    table.field<&KPTask_CloudShare::m_topic>("topic");
    table.field<&KPTask_CloudShare::m_tags>("tags");
    table.field<&KPTask_CloudShare::m_returnLink>("returnLink");
    table.hide(KPTaskRows::input | KPTaskRows::defaultValue | KPTaskRows::prompting);
    table.group();
    table.describe(KPPropertyRecipe("shareTitle", "Share Title", KPEditors::text("text", 2)));
    table.describe(KPPropertyRecipe("shareText", "Text", KPEditors::note("text", 2)));
    table.describe(KPPropertyRecipe("attachments", "Attachment", KPEditors::text("variable", 1)));
    table.describe(KPPropertyRecipe("urls", "URL", KPEditors::text("variable", 1)));
    table.describe(KPPropertyRecipe("topic", "Topic", KPEditors::text("e.g. Album(s) or Notebook(s)", 1).showButton()));
    table.describe(KPPropertyRecipe("tags", "Tags", KPEditors::text("comma-delimited list of tags", 1).showButton()));
    table.group();
    table.describe(KPPropertyRecipe("shareType", "Share on", KPEditors::options<&KPTask_CloudShare::shareTypeTable>(0)).ofClass("NSNumber"));
    table.describe(KPPropertyRecipe("shareTypeVariable", "\u2514 variable", KPEditors::text("variable", 1), KPPropertyRecipe::Advanced));
    table.group(nullptr, "Link to posted document can be returned for sharing on 'Evernote' only. For other services this task produces no result.");
    table.describe(KPPropertyRecipe("returnLink", "Return Link", KPEditors::options<&KPTask_CloudShare::returnLinkTable>(1)).ofClass("NSNumber"));
    b.conforms(KPTaskPromptDelegate::protocolName))

namespace {

// Held by both the setter and the getter. The getter returns a copy of the shared pointer, so a
// caller keeps its factory alive even when another one is installed meanwhile.
std::mutex shareFactoryLock;
// Callers must hold shareFactoryLock, since the reference gives direct access to the shared
// pointer. It starts null, and perform and the chooser both read that as no service.
std::shared_ptr<KPCloudShareServiceFactory>& installedShareFactory()
{
    static std::shared_ptr<KPCloudShareServiceFactory> factory;
    return factory;
}

// Types 3 and 4 have no entry and give null, which decorationAppUID passes on as a null string.
// Type 6 has an entry although the option table does not name it.
const char* shareAppUID(int64_t type)
{
    switch (type) {
    case 0:
        return "284882215";
    case 1:
        return "333903271";
    case 2:
        return "281796108";
    case 5:
        return "328407587";
    case 6:
        return "335703880";
    default:
        return nullptr;
    }
}

} // namespace

// The numbers are stored in tasks, so they must keep their meaning. A new entry also needs the 0
// to 5 range in smartShareType widened, and the type checks in perform and
// propertyEditorButtonTapped looked at.
const KPOptionTable& KPTask_CloudShare::shareTypeTable()
{
    static const KPOptionTable options {
        { 0, "Facebook" },
        { 1, "Twitter" },
        { 2, "Evernote" },
        { 3, "Sina Weibo" },
        { 4, "Tencent Weibo" },
        { 5, "Flickr" },
    };
    return options;
}

const KPOptionTable& KPTask_CloudShare::returnLinkTable()
{
    static const KPOptionTable options {
        { 0, "None" },
        { 1, "Private" },
        { 2, "Public" },
        { 3, "App" },
    };
    return options;
}

size_t KPTask_CloudShare::shareTypeCount()
{
    return shareTypeTable().count();
}

String KPTask_CloudShare::shareTypeName(int64_t shareType)
{
    return shareTypeTable().name(shareType);
}

void KPTask_CloudShare::setCloudShareServiceFactory(std::shared_ptr<KPCloudShareServiceFactory> factory)
{
    std::lock_guard lock(shareFactoryLock);
    installedShareFactory() = std::move(factory);
}

std::shared_ptr<KPCloudShareServiceFactory> KPTask_CloudShare::cloudShareServiceFactory()
{
    std::lock_guard lock(shareFactoryLock);
    return installedShareFactory();
}

int64_t KPTask_CloudShare::smartShareType() const
{
    auto context = actionContext();
    // Type 6 lies outside the bounds given here, so it is meant to come from the stored
    // m_shareType and not from the variable.
    return KPTextTaskSupport::optionOverride(context.get(), m_shareTypeVariable, m_shareType, 0, 5);
}

String KPTask_CloudShare::smartAttachments() const
{
    if (!NSStringExtended::isEmptyText(m_attachments))
        return m_attachments;
    // Input that the text already names would otherwise appear twice in the post, once as text and
    // once as an attachment. Attachments named explicitly are returned above and are not affected.
    if (!NSStringExtended::isEmptyText(m_shareText) && KPTask_Messaging::textNamesInput(m_shareText))
        return {};
    return localInVariable().isEmpty() ? String("input") : localInVariable();
}

String KPTask_CloudShare::smartShareText()
{
    auto context = actionContext();
    String text = context ? context->expandMacro(m_shareText.isNull() ? String::empty() : m_shareText, true) : m_shareText;
    // The input becomes the text only when the expanded text is empty, no attachment variables are
    // named and toForm counted no thumbnails. With one image as input m_addedItems is 1 and the
    // body stays empty; with plain text as input no thumbnail is made, the count is 0 and the
    // input's text fills the body.
    if (NSStringExtended::isEmptyText(text) && NSStringExtended::isEmptyText(m_attachments) && m_addedItems == 0) {
        Value input = valueForInVariable();
        return input ? KPTextTaskSupport::textForm(input) : String::empty();
    }
    return text.isNull() ? String::empty() : text;
}

KPTask_CloudShare::KPTask_CloudShare() = default;

KPTask_CloudShare::~KPTask_CloudShare() = default;

RefPtr<KPPostViewController> KPTask_CloudShare::postViewController() const
{
    return m_postViewController;
}

void KPTask_CloudShare::shareFinished(KPTaskResult result, String failMessage, Value link)
{
    // Touches neither the run nor the out variable, because the service may call from its own
    // thread. The link waits in m_end until perform stores it through the callback it gives to
    // closeInto.
    m_end.finish({ result, std::move(failMessage), std::move(link) });
}

bool KPTask_CloudShare::canClose(KPTaskPrompt&)
{
    auto screen = m_postViewController;
    // Only type 2 insists on a title, so for the other types the prompt may close with the field
    // empty. A missing screen does not hold the prompt open either.
    if (!screen || !isShareTitleMandatory() || !NSStringExtended::isEmptyText(screen->edtTitle()->text()))
        return true;
    // The closure holds its own reference to the screen, so the title field still exists when the
    // message is dismissed, even if the task has dropped m_postViewController by then.
    showMessageWithTitle("Error", "Title should be specified", [screen] { screen->edtTitle()->becomeFirstResponder(); });
    return false;
}

void KPTask_CloudShare::toForm(KPTaskPrompt& prompt)
{
    // Recorded before the early return below, so that m_end knows the prompt even when the screen
    // could not be filled.
    m_end.setPrompt(RefPtr<KPTaskPrompt>(&prompt));
    auto screen = m_postViewController;
    auto run = runtimeContext();
    if (!screen || !run)
        return;
    screen->edtTitle()->setText(run->expandMacro(m_shareTitle.isNull() ? String::empty() : m_shareTitle, true));
    std::vector<RefPtr<Image>> thumbnails;
    String names = smartAttachments();
    if (!NSStringExtended::isEmptyText(names)) {
        // Names are separated by commas and trimmed, and a list adds its elements one by one. For
        // "a, b", with two images in a and one in b, three thumbnails result and m_addedItems
        // becomes 3.
        for (const String& name : names.split(",")) {
            Value value = valueForVariable(name.trimmed());
            if (auto* list = value.asArray()) {
                for (const Value& element : *list)
                    addThumbnail(element, thumbnails);
            } else if (value) {
                addThumbnail(value, thumbnails);
            }
        }
    }
    // Counts pictures and not values: links and plain text add none, so an input made up only of
    // those can still become the body text. smartShareText reads this count, so it has to be set
    // before the body is filled.
    m_addedItems = int32_t(thumbnails.size());
    screen->setAttachments(std::move(thumbnails));
    // After the thumbnails, so that attached items keep the input from becoming the text.
    screen->edtBody()->setText(smartShareText());
}

void KPTask_CloudShare::addThumbnail(const Value& value, std::vector<RefPtr<Image>>& thumbnails) const
{
    // A link is posted as a link: nothing is fetched to show it.
    if (auto* link = value.as<URL>(); link && !link->isFileURL())
        return;
    RefPtr<KPResourceValueHolder> holder = KPDataValueHolder::holderWithValue(value, true);
    auto* data = Value(holder).as<KPDataValueHolder>();
    // Plain text gets no picture, which keeps the count at zero and lets smartShareText put it in
    // the body. A value that yields no data holder is passed over in the same way.
    if (!data || TypeDatabase::shared().conformsTo(data->uti(), kUTTypePlainText))
        return;
    if (RefPtr<Image> image = UIImageExtended::imageWithValue(Value(holder))) {
        thumbnails.push_back(UIImageExtended::resizeImageToFit(image, thumbnailSize(), Screen::mainScale()));
        return;
    }
    // For data that is no image, an icon is looked up by file name. Data named "report" with the
    // extension "pdf" asks for "report.pdf", unnamed data asks for "file.pdf", and without a known
    // extension the name is used alone. If no icon is found, the value adds nothing to the count.
    String extension = TypeDatabase::shared().preferredFilenameExtension(data->uti());
    String name = data->name().isEmpty() ? String("file") : data->name();
    if (RefPtr<Image> icon = KPFileViewController::thumbnail(extension.isEmpty() ? name : name + "." + extension))
        thumbnails.push_back(std::move(icon));
}

void KPTask_CloudShare::fromForm(KPTaskPrompt& prompt)
{
    auto screen = m_postViewController;
    auto service = m_service;
    if (!screen || !service)
        return;
    // Copied before the worker starts, so the service can read postTitle and postText from its
    // thread without touching the text fields.
    m_postTitle = screen->edtTitle()->text();
    m_postText = screen->edtBody()->text();
    // taskPromptWillDisappear reads this flag to tell a cancel during the post from one before it,
    // so it is set before the worker can run.
    prompt.setInProgress(true);
    RefPtr<KPTask_CloudShare> self(this);
    // The detached thread owns references to both the task and the service, so they outlive
    // perform if the person cancels while the post is still going on. Nobody joins the thread; its
    // end arrives through shareFinished.
    std::thread([self, service] { service->share(*self); }).detach();
}

void KPTask_CloudShare::obtainPropertyDescriptors()
{
    // The base has to build the descriptors first, or the lookups by name below would find
    // nothing. Registering as delegate is what brings button taps on these two rows to
    // propertyEditorButtonTapped.
    KPTask::obtainPropertyDescriptors();
    for (const char* name : { "topic", "tags" }) {
        if (auto descriptor = propertyDescriptorByName(name)) {
            if (auto editor = descriptor->propertyEditor())
                editor->addDelegate(this);
        }
    }
}

namespace {

// Only an Evernote notebook is picked with one tap.
bool choosesOneItem(KPChooserView& chooser)
{
    // Uses the type stored when the chooser was opened and not m_shareType, because the form may
    // show a type that has not been saved to the task yet.
    Value data = chooser.customData();
    return data.valueForKey("shareType").longLongValue() == 2 && chooser.tag() == "topic";
}

// Returns the descriptor that propertyEditorButtonTapped put into the custom data. Both selection
// callbacks do nothing when it is null.
RefPtr<KPPropertyDescriptor> chooserProperty(KPChooserView& chooser)
{
    return chooser.customData().valueForKey("propertyDescriptor").asRef<KPPropertyDescriptor>();
}

} // namespace

void KPTask_CloudShare::propertyEditorButtonTapped(KPPropertyEditor& propertyEditor, Object*, KPPropertyDescriptor& descriptor, Object* editor)
{
    // The open form wins over the stored field. If the task holds 0 but the person has just
    // switched the form to 5, the chooser lists the albums of type 5. The form's value may be a
    // number or a string, and both are converted.
    int64_t type = m_shareType;
    if (auto* form = dynamic_cast<KPDynamicFormEditor*>(editor); form && form->form()) {
        Value chosen = Value(RefPtr<Object>(form->form().get())).valueForKey("shareType");
        if (chosen.isNumber() || chosen.isString())
            type = chosen.longLongValue();
    }
    // Only these two types get a chooser of albums, notebooks or tags. A type without a name shows
    // an empty one in the message.
    if (type != 2 && type != 5) {
        String name = shareTypeName(type);
        showMessageWithTitle(displayTitle(), format("Unsupported for '%@' share type", { name.isNull() ? String::empty() : name }));
        return;
    }
    auto* screen = dynamic_cast<ViewController*>(editor);
    // The chooser is pushed onto the editor's navigation stack, so without one the tap has no
    // effect.
    auto navigation = screen ? screen->navigationController() : nullptr;
    if (!navigation)
        return;
    bool topic = descriptor.name() == "topic";
    auto chooser = KPChooserView::newInstance();
    chooser->setTitle(topic ? String(type == 2 ? "Notebooks" : "Albums") : descriptor.displayName());
    chooser->setTag(descriptor.name());
    // The selection callbacks receive only the chooser, so the type and the descriptor travel with
    // it. The tag set above tells them whether topic or tags is being edited.
    chooser->setCustomData(Value(Dictionary::create({ { Value(String("shareType")), Value(type) },
        { Value(String("propertyDescriptor")), Value(RefPtr<KPPropertyDescriptor>(&descriptor)) } })));
    auto selected = Array::create(true);
    Value current = propertyEditor.propertyValue(descriptor, Value(RefPtr<Object>(this)));
    // Turns the field's text back into a selection, the reverse of the join in itemsChosen. "Sea,
    // , Sun" selects "Sea" and "Sun", as blank pieces are dropped; a value that is not a string
    // selects nothing.
    for (const String& part : (current.isString() ? current.string() : String::empty()).split(",")) {
        String item = part.trimmed();
        if (!item.isEmpty())
            selected->append(Value(item));
    }
    chooser->setSelectedItems(selected);
    // Must agree with choosesOneItem, which uses the same two facts to decide whether itemSelected
    // or itemsChosen writes the value.
    chooser->setSingeSelection(topic && type == 2);
    chooser->setChooserViewDelegate(this);
    navigation->pushViewController(chooser, true);
    // The list is asked for once the push has settled.
    RefPtr<KPTask_CloudShare> self(this);
    RunLoop::main().postAfter(RunLoop::Seconds(0.5), [self, chooser, type, topic] {
        auto factory = cloudShareServiceFactory();
        // A service made just for this list, apart from m_service, which belongs to a run. Without
        // a factory or a service the chooser stays open with no items set.
        auto service = factory ? factory->createService(type, *self) : nullptr;
        if (!service)
            return;
        auto completion = [chooser](RefPtr<Array> items, const String& error) {
            if (!error.isEmpty())
                Log::write("Cloud Share list: %@", { error });
            // The chooser is updated on the main loop, whichever thread the service answers on. An
            // error is only logged, and null items leave the list as it was.
            RunLoop::main().post([chooser, items] {
                if (items)
                    chooser->setItems(items);
            });
        };
        if (topic)
            service->listAlbums(completion);
        else
            service->listTags(completion);
    });
}

String KPTask_CloudShare::itemName(const Value& item, KPChooserView&)
{
    // The same description is shown in the list and written to the field, which lets a stored
    // value be matched with its item when the chooser is opened again.
    return item.description();
}

void KPTask_CloudShare::itemsChosen(Array& selectedItems, KPChooserView& chooser)
{
    auto descriptor = chooserProperty(chooser);
    // In a chooser for one item the value is written by itemSelected, so this callback leaves it
    // alone.
    if (!descriptor || choosesOneItem(chooser))
        return;
    StringBuilder joined;
    for (size_t i = 0; i < selectedItems.count(); ++i) {
        if (i)
            joined.append(String(", "));
        joined.append(selectedItems[i].description());
    }
    // Goes through the property editor, so the open form receives the change and m_topic or m_tags
    // is not set directly here. "Sea" and "Sun" are written as "Sea, Sun".
    if (auto editor = descriptor->propertyEditor())
        editor->changePropertyValue(*descriptor, Value(joined.toString()));
}

void KPTask_CloudShare::itemSelected(const Value& item, KPChooserView& chooser)
{
    auto descriptor = chooserProperty(chooser);
    // With multiple selection a tap only marks an item, and itemsChosen writes the whole list
    // instead.
    if (!descriptor || !choosesOneItem(chooser))
        return;
    if (auto editor = descriptor->propertyEditor())
        editor->changePropertyValue(*descriptor, Value(item.description()));
    // One tap completes the choice, so the chooser closes itself.
    if (auto navigation = chooser.navigationController())
        navigation->popViewController(true);
}

void KPTask_CloudShare::taskPromptDidAppear(KPTaskPrompt&)
{
    if (m_postViewController)
        m_postViewController->edtTitle()->becomeFirstResponder();
}

void KPTask_CloudShare::taskPromptCancelled(KPTaskPrompt&)
{
    m_end.cancelledByPrompt();
}

void KPTask_CloudShare::taskPromptWillDisappear(KPTaskPrompt& prompt)
{
    auto run = runtimeContext();
    // The service is told to stop only if the prompt goes away during a post and the run was
    // cancelled. A prompt cancelled before fromForm has no post to stop, and one closing after a
    // successful post has a different result.
    if (prompt.inProgress() && run && run->taskResult() == KPTaskResult::Cancelled && m_service)
        m_service->cancel();
}

KPTaskResult KPTask_CloudShare::perform(const RefPtr<KPActionContext>& context, const Value& parent)
{
    auto* run = keepRunContext(context);
    if (!run)
        return KPTaskResult::Failed;
    run->setTaskResult(KPTaskResult::Success);
    int64_t type = smartShareType();
    String name = shareTypeName(type);
    // Types 0, 1, 3 and 4 stop here, and so does any number unknown to the table, such as 9, whose
    // name is shown as empty. Type 6 has no name either but goes on to the factory.
    if (type != 2 && type != 5 && type != 6) {
        // No compose sheet of the system exists here for any service.
        run->setTaskResult(KPTaskResult::Failed);
        showMessageWithTitleAndWait("Error", format("'%@' service unavailable.", { name.isNull() ? String::empty() : name }));
        return KPTaskResult::Failed;
    }
    auto factory = cloudShareServiceFactory();
    // Kept in the member because fromForm starts the post on this same service and
    // taskPromptWillDisappear cancels it.
    m_service = factory ? factory->createService(type, *this) : nullptr;
    if (!m_service) {
        Log::write("No Cloud Share service: %@", { name.isNull() ? String::number(type) : name });
        return KPTaskResult::Failed;
    }
    auto service = m_service;
    bool authenticated = false;
    // The service is asked for its account on the main thread. From another thread the call waits
    // for the answer, which is why the closure may capture the local variable by reference.
    if (CurrentProcess::isMainThread())
        authenticated = service->isAuthenticated();
    else
        RunLoop::performOnMainAndWait([&] { authenticated = service->isAuthenticated(); });
    RefPtr<KPRuntimeActionContext> kept(run);
    RefPtr<KPTask_CloudShare> self(this);
    if (!authenticated) {
        // Opened before the account prompt is posted, as the service may report its end at once
        // and m_end must be ready to take it. That report is what wakes the wait below.
        m_end.open(kept, false);
        RunLoop::main().post([self, service] { service->noAccountPrompt(*self); });
        run->wait();
        m_end.closeInto(*run, nullptr);
        // Set after closeInto, so the run fails whatever end the account prompt reported. The post
        // is not tried again within this run.
        run->setTaskResult(KPTaskResult::Failed);
        return KPTaskResult::Failed;
    }
    // The post screen in a prompt: the service posts what the person leaves there and closes the prompt.
    RefPtr<KPPostViewController> screen;
    // The screen is a user interface object and is created on the main thread, while perform may
    // be running on another one.
    RunLoop::performOnMainAndWait([&] { screen = KPPostViewController::newInstance(); });
    // Has to be set before the prompt is shown, because toForm, canClose and fromForm all reach
    // the screen through this member.
    m_postViewController = screen;
    m_end.open(kept, true, parent);
    // The task is passed twice, as the task and as the prompt's delegate, which routes the form
    // callbacks back to this object. The call returns only when the prompt is over.
    KPTaskPrompt::showAndWait(self, kept, screen->view(), self, parent.asRef<ViewController>());
    // From here on a late end of the post changes nothing.
    m_end.closeInto(*run, [this](const Value& link) { setValueForOutVariable(link); });
    // The prompt callbacks that use the screen check it for null, so one that comes after this
    // point finds nothing to do.
    m_postViewController = nullptr;
    return run->taskResult();
}

void KPTask_CloudShare::cleanupAfterPerform()
{
    m_postTitle = {};
    m_postText = {};
    // A count left over from this run would keep the next run's input out of the text in
    // smartShareText.
    m_addedItems = 0;
    KPTask::cleanupAfterPerform();
}

bool KPTask_CloudShare::takesInput() const
{
    // The input is unused only if text and attachments are both filled in and neither names it.
    // Text "Hello" with no attachments still takes input, because smartAttachments falls back to
    // it; text "Hello" with attachments "photo" does not.
    bool textNamesNoInput = !NSStringExtended::isEmptyText(m_shareText) && !KPTask_Messaging::textNamesInput(m_shareText);
    // Attachments are given as variable names, so a bare "input" or "$in" counts as naming the
    // input in addition to what textNamesInput recognises.
    bool attachmentsNameNoInput = !NSStringExtended::isEmptyText(m_attachments) && !KPTask_Messaging::textNamesInput(m_attachments)
        && m_attachments.trimmed() != "input" && m_attachments.trimmed() != "$in";
    return !(textNamesNoInput && attachmentsNameNoInput);
}

String KPTask_CloudShare::defaultTitle() const
{
    String name = shareTypeName(smartShareType());
    return format("Share on %@", { name.isNull() ? String::empty() : name });
}

String KPTask_CloudShare::taskFunctionName() const
{
    String name = shareTypeName(smartShareType());
    return format("shareOn%@", { name.isNull() ? String::empty() : name });
}

String KPTask_CloudShare::decorationAppUID() const
{
    const char* uid = shareAppUID(smartShareType());
    return uid ? String(uid) : String();
}

RefPtr<KPVariableClass> KPTask_CloudShare::primaryVariableType() const
{
    // Only type 2 can hand back a link, stored as text. Null for the other types means that they
    // have no result to describe.
    return smartShareType() == 2 ? KPVariableClass::variableClass(&Classes::NSString()) : nullptr;
}

String KPTask_CloudShare::descriptionMarkup() const
{
    std::vector<String> parts { "Share" };
    if (!NSStringExtended::isEmptyText(m_shareText))
        parts.push_back(taggedText(encodeExpression(m_shareText)));
    parts.push_back("on");
    // Describes the stored type, whereas the default title and the function name follow
    // smartShareType and so the variable.
    String name = shareTypeName(m_shareType);
    parts.push_back(taggedProp(Value(name.isNull() ? String::empty() : name)));
    bool hasAttachments = !NSStringExtended::isEmptyText(m_attachments);
    if (hasAttachments)
        parts.push_back(format("with %@ attachments", { taggedVariable(Value(encodeExpression(m_attachments))) }));
    // The "and" appears only when attachments were mentioned before, giving "with a attachments
    // and with b URLs" or just "with b URLs".
    if (!NSStringExtended::isEmptyText(m_urls))
        parts.push_back(format("%@with %@ URLs", { String(hasAttachments ? "and " : ""), taggedVariable(Value(encodeExpression(m_urls))) }));
    StringBuilder joined;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i)
            joined.append(u' ');
        joined.append(parts[i]);
    }
    bool noText = NSStringExtended::isEmptyText(m_shareText);
    // Reflects the fallbacks in smartShareText and smartAttachments. With both fields empty the
    // note says "either text or attachments"; with only the text filled in it says "attachments".
    if (noText || !hasAttachments) {
        String missing = noText && !hasAttachments ? String("text or attachments") : String(noText ? "text" : "attachments");
        joined.append(taggedNote(Value(format(". Note: %@ may compose %@%@, depending on actual input data",
            { taggedVariable(Value(String("input"))), String(noText && !hasAttachments ? "either " : ""), missing }))));
    }
    return joined.toString();
}
