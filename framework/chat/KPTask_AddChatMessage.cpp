/*
 * Builds one chat message from the task's fields and the workflow's variables and appends it to a
 * conversation held in a variable. perform looks for the conversation first, then the text and the
 * picture, and leaves through fail when there is no conversation or neither text nor picture. It
 * fills in the message and parses the custom data before appending, so a run that fails on these
 * checks leaves the conversation as it was. The new message also goes to the task's output
 * variable.
 */
#include "chat/KPTask_AddChatMessage.h"

#include "chat/KPChatConstants.h"
#include "chat/KPChatConversation.h"
#include "engine/KPRuntimeActionContext.h"
#include "image/Image.h"
#include "model/KPFieldTableBuilder.h"
#include "model/KPJSONSerializer.h"
#include "model/KPVariableClass.h"
#include "runtime/Exception.h"
#include "runtime/Format.h"
#include "utilities/KPImageValueHolder.h"

using namespace Orvex;

// clang-format off
ORVEX_DEFINE_CLASS(KPTask_AddChatMessage,
    KPFieldTableBuilder table(b);
    table.answers({ .taskFunctionName = "addChatMessage" });
    table.field<&KPTask_AddChatMessage::m_conversation>(TASK_PROP_ADD_CHAT_MESSAGE_CONVERSATION);
    table.field<&KPTask_AddChatMessage::m_contact>(TASK_PROP_ADD_CHAT_MESSAGE_CONTACT).expanded();
    table.field<&KPTask_AddChatMessage::m_message>(TASK_PROP_ADD_CHAT_MESSAGE_MESSAGE).expanded();
    table.field<&KPTask_AddChatMessage::m_image>(TASK_PROP_ADD_CHAT_MESSAGE_IMAGE);
    table.field<&KPTask_AddChatMessage::m_date>(TASK_PROP_ADD_CHAT_MESSAGE_DATE);
    table.field<&KPTask_AddChatMessage::m_customData>(TASK_PROP_ADD_CHAT_MESSAGE_CUSTOM_DATA).expanded();
    table.field<&KPTask_AddChatMessage::m_liked>(TASK_PROP_ADD_CHAT_MESSAGE_LIKED);
    table.field<&KPTask_AddChatMessage::m_draft>(TASK_PROP_ADD_CHAT_MESSAGE_DRAFT);
    table.field<&KPTask_AddChatMessage::m_drafts>(TASK_PROP_ADD_CHAT_MESSAGE_DRAFTS);
    table.field<&KPTask_AddChatMessage::m_type>(TASK_PROP_ADD_CHAT_MESSAGE_TYPE);
    table.hide(KPTaskRows::input | KPTaskRows::defaultValue | KPTaskRows::prompting);
    table.group();
    table.describe(KPPropertyRecipe(TASK_PROP_ADD_CHAT_MESSAGE_CONVERSATION, "Conversation", KPEditors::text("variable (mandatory)", 1), KPPropertyRecipe::Mandatory));
    table.group();
    table.describe(KPPropertyRecipe(TASK_PROP_ADD_CHAT_MESSAGE_CONTACT, "Contact", KPEditors::text("text", 2)));
    table.describe(KPPropertyRecipe(TASK_PROP_ADD_CHAT_MESSAGE_DATE, "Date", KPEditors::text("variable", 1), KPPropertyRecipe::Advanced));
    table.describe(KPPropertyRecipe(TASK_PROP_ADD_CHAT_MESSAGE_MESSAGE, "Message", KPEditors::note("text; 'input' by default", 2)));
    table.describe(KPPropertyRecipe(TASK_PROP_ADD_CHAT_MESSAGE_IMAGE, "Image", KPEditors::text("variable; 'input' by default", 1)));
    table.describe(KPPropertyRecipe(TASK_PROP_ADD_CHAT_MESSAGE_CUSTOM_DATA, "Custom Data", KPEditors::note("JSON", 2), KPPropertyRecipe::Advanced));
    table.group();
    table.describe(KPPropertyRecipe(TASK_PROP_ADD_CHAT_MESSAGE_TYPE, "Type", KPEditors::options<&KPTask_AddChatMessage::chatMessageTypeTable>(0)).ofClass("NSNumber"));
    table.describe(KPPropertyRecipe(TASK_PROP_ADD_CHAT_MESSAGE_DRAFT, "Draft", KPEditors::boolean()).ofClass("NSNumber"));
    table.describe(KPPropertyRecipe(TASK_PROP_ADD_CHAT_MESSAGE_DRAFTS, "Add to Drafts", KPEditors::boolean()).ofClass("NSNumber"));
    table.describe(KPPropertyRecipe(TASK_PROP_ADD_CHAT_MESSAGE_LIKED, "Liked", KPEditors::boolean()).ofClass("NSNumber")))
// clang-format on

const KPOptionTable& KPTask_AddChatMessage::chatMessageTypeTable()
{
    // The numbers are what the type field holds, and perform hands that value to the message
    // unchanged, so renumbering a row changes what existing tasks add. The names turn up in the
    // default title and in the description.
    static const KPOptionTable table {
        { int64_t(0), "Chat Message" },
        { int64_t(1), "Chat Function" },
        { int64_t(2), "Chat Function Result" },
    };
    return table;
}

String KPTask_AddChatMessage::defaultTitle() const
{
    // Type 1 gives "Add Chat Function"; a type without a name falls back to "Add Chat Message".
    String name = chatMessageTypeName(Value(m_type));
    return format("Add %@", { name.isNull() ? String("Chat Message") : name });
}

RefPtr<KPVariableClass> KPTask_AddChatMessage::primaryVariableType() const
{
    // Matches what perform puts in the output variable: the new message, not the conversation it
    // was added to.
    return KPVariableClass::variableClass(&KPChatMessage::staticClass());
}

KPTaskResult KPTask_AddChatMessage::fail(KPRuntimeActionContext& run, const String& message)
{
    // The reason is recorded on the run before the alert, which waits, so the run already has it
    // while the alert is up.
    run.setFailMessage(message);
    showMessageWithTitleAndWait(displayTitle(), message);
    return KPTaskResult::Failed;
}

KPTaskResult KPTask_AddChatMessage::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    auto* run = keepRunContext(context);
    if (!run)
        return KPTaskResult::Failed;
    RefPtr<KPChatConversation> conversation;
    if (!m_conversation.isEmpty()) {
        // The variable may hold the conversation itself or a list. Any other value leaves
        // conversation null and ends in the failure below.
        Value held = valueForVariable(m_conversation);
        if (auto* one = held.as<KPChatConversation>())
            conversation = RefPtr<KPChatConversation>(one);
        else if (auto* list = held.asArray()) {
            // From a list the first conversation wins and the other elements are passed over: "x",
            // A, B gives A.
            for (const auto& element : *list) {
                if (auto* found = element.as<KPChatConversation>()) {
                    conversation = RefPtr<KPChatConversation>(found);
                    break;
                }
            }
        }
    }
    if (!conversation)
        return fail(*run, "No chat conversation");

    String text;
    // The input stands in only when the message field is empty. A field whose macros expand to
    // nothing does not fall back to it, and the task then needs a picture to get past the check
    // below.
    if (!m_message.isEmpty())
        text = run->expandMacro(m_message, true);
    else if (Value input = valueForInVariable(); input.isString())
        text = input.string();

    // The input can serve as text or as picture, told apart by its type: the input "Hello" fills
    // the text and leaves the holder null. A list stands for its first element.
    Value picture = m_image.isEmpty() ? valueForInVariable() : valueForVariable(m_image);
    if (Array* list = picture.asArray())
        picture = list->first();
    RefPtr<KPImageValueHolder> holder(picture.as<KPImageValueHolder>());
    if (!holder) {
        // A bare image is wrapped, since the message takes its picture as a holder.
        if (auto* image = picture.as<Image>())
            holder = KPImageValueHolder::holderWithImage(RefPtr<Image>(image));
    }
    if (text.isEmpty() && !holder)
        return fail(*run, "No message text or image");

    auto message = make<KPChatMessage>();
    if (!text.isEmpty())
        message->setMessage(text);
    message->setImage(holder);
    // The contact has an effect later: showAnswer in KPTask_Chat marks a reply with a non-empty
    // contact as unread.
    message->setContact(m_contact.isNull() ? String() : run->expandMacro(m_contact, true));
    if (!m_date.isEmpty()) {
        // A value that is not a date is ignored without failing, and the message keeps the date it
        // was made with. KPTask_Chat drops replies dated no later than the turn's last message, so
        // an old date set here can keep a reply off the screen.
        if (Value date = valueForVariable(m_date); date.isDate())
            message->setDate(date.date());
    }
    message->setDraft(m_draft);
    message->setDrafts(m_drafts);
    message->setLiked(m_liked);
    message->setType(m_type);

    // Parsing comes before addMessage, so a syntax error fails the task without leaving a
    // half-filled message in the conversation.
    if (!m_customData.isNull()) {
        String json = run->expandMacro(m_customData, true);
        Value parsed;
        try {
            // Read as plain data: a "$class$" in it chooses no class.
            std::string utf8 = json.utf8();
            parsed = KPJSONSerializer().deSerializeFromUTF8(utf8, true);
        } catch (const Exception& exception) {
            return fail(*run, format("Unable to parse Custom Data: %@", { exception.userInfo().description() }));
        }
        // Valid JSON that is not an object, such as [1, 2], raises no error and leaves the custom
        // data unset.
        if (auto* object = parsed.asDictionary())
            message->setCustomData(object->mutableCopy());
    }
    conversation->addMessage(message);
    setValueForOutVariable(Value(message));
    return KPTaskResult::Success;
}

String KPTask_AddChatMessage::descriptionMarkup() const
{
    // Follows the choice perform makes: an empty message or image field is shown as the input
    // variable, which is what perform would read.
    String text = m_message.isEmpty() ? taggedVariable(Value(inVariableTitle())) : taggedText(m_message);
    String picture = taggedVariable(Value(m_image.isEmpty() ? inVariableTitle() : m_image));
    String target = m_conversation.isEmpty() ? taggedError(Value(String("NONE"))) : taggedVariable(Value(m_conversation));
    String typeName = chatMessageTypeName(Value(m_type));
    return format("Add %@ %@ with %@ image to %@ conversation and assign result to %@",
        { text, (typeName.isNull() ? String("Chat Message") : typeName).lowercased(), picture, target, taggedVariable(Value(outVariableTitle())) });
}
