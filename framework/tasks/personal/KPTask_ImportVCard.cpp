/*
 * Turns vCard text into contacts, which are either passed on as values or saved to the contact
 * store. perform() takes the text from sourceText(), checks its form and the access to contacts,
 * and leaves parsing, the question and saving to importContacts(). The outcome travels through the
 * run context: importContacts() records a result there and perform() returns it. The output list
 * has one entry per card, in the order of the cards.
 */
#include "tasks/personal/KPTask_ImportVCard.h"

#include "contacts/ContactStore.h"
#include "contacts/VCard.h"
#include "engine/KPRuntimeActionContext.h"
#include "model/KPFieldTableBuilder.h"
#include "model/KPVariableClass.h"
#include "runtime/Array.h"
#include "runtime/Data.h"
#include "runtime/Format.h"
#include "runtime/Set.h"
#include "tasks/personal/KPPersonalTaskSupport.h"
#include "tasks/personal/KPTask_LoadContacts.h"
#include "text/UTF8.h"
#include "utilities/KPContact.h"

using namespace Orvex;

// The vCard row is the inherited defaultValue under another title, which is why sourceText() reads
// the setting from there.
ORVEX_DEFINE_CLASS(KPTask_ImportVCard,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Import vCard", .taskFunctionName = "importVCard" });
    table.hide(KPTaskRows::input | KPTaskRows::alwaysPrompt);
    table.redescribe(KPPropertyRecipe("mandatory", "Mandatory", KPEditors::boolean(), KPPropertyRecipe::Advanced).withDefault(true));
    table.redescribe(KPPropertyRecipe("defaultValue", "vCard", KPEditors::note("'input' if left blank", 2)).ofClass("NSString"));
    table.group();
    table.field<&KPTask_ImportVCard::m_storeContacts>(TASK_PROP_IMPORT_VCARD_STORE_CONTACTS).form(
        "Store Contacts", KPEditors::boolean()))

namespace {

// The same person as a stored card: the same identifier, or the same names, organisation, phones and
// e-mails.
bool isStoredAlready(const Contact& card, const std::vector<RefPtr<Contact>>& stored, String& identifier)
{
    // Labels are left out, so a number filed under "home" equals the same number under "work".
    // Order still counts: the lists A, B and B, A differ.
    auto values = [](const std::vector<LabeledText>& list) {
        std::vector<String> texts;
        for (const auto& entry : list)
            texts.push_back(entry.value);
        return texts;
    };
    for (const auto& contact : stored) {
        // Two empty identifiers do not count as equal, or cards without one would all match each
        // other.
        bool sameIdentifier = !card.identifier().isEmpty() && card.identifier() == contact->identifier();
        bool sameCard = card.givenName() == contact->givenName() && card.familyName() == contact->familyName()
            && card.organizationName() == contact->organizationName()
            && values(card.phoneNumbers()) == values(contact->phoneNumbers())
            && values(card.emailAddresses()) == values(contact->emailAddresses());
        if (sameIdentifier || sameCard) {
            // The stored contact's identifier is handed back, since a card matched by its fields
            // may carry a different one or none. On a false return the argument is left untouched.
            identifier = contact->identifier();
            return true;
        }
    }
    return false;
}

} // namespace

bool KPTask_ImportVCard::isVCard(const String& text)
{
    // Only the two ends are checked, so a text that passes can still parse to no cards;
    // importContacts() handles that case.
    String trimmed = text.trimmed();
    return trimmed.startsWith("BEGIN:VCARD") && trimmed.endsWith("END:VCARD");
}

void KPTask_ImportVCard::initializeNewTask(int64_t tasksType)
{
    // The base initialisation runs first so that it cannot overwrite the two values set below.
    KPTask::initializeNewTask(tasksType);
    setMandatory(true);
    setStoreContacts(true);
}

String KPTask_ImportVCard::sourceText(KPRuntimeActionContext& run)
{
    // The setting wins over the input variable, and its macros are expanded only here, at run
    // time.
    String setting = defaultValue() ? defaultValue().description() : String();
    Value source = setting.isEmpty() ? valueForInVariable() : Value(run.expandMacro(setting, true));
    // Only the first element of a list is used. An empty list becomes an empty value and falls
    // through to the unset string at the end, which perform() treats as no vCard.
    if (auto* list = source.as<Array>())
        source = list->count() ? list->at(0) : Value();
    if (source.isString())
        return source.string();
    // Raw data counts only when it is valid UTF-8; other bytes also end as the unset string.
    if (auto* data = source.as<Data>()) {
        if (UTF8::isValid(data->asStringView()))
            return String(data->asStringView());
    }
    return {};
}

KPTaskResult KPTask_ImportVCard::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    RefPtr<KPRuntimeActionContext> run(keepRunContext(context));
    if (!run)
        return KPTaskResult::Failed;
    String text = sourceText(*run);
    // When the task is not mandatory, unusable text counts as success and the output variable is
    // not assigned.
    if (text.isNull() || !isVCard(text)) {
        if (!mandatory())
            return KPTaskResult::Success;
        KPPersonalTaskSupport::failWithMessage(*this, *run, mandatoryMessage());
        return KPTaskResult::Failed;
    }
    if (!KPPersonalTaskSupport::accessContacts(*this, *run))
        return run->taskResult();
    importContacts(*run, text);
    return run->taskResult();
}

void KPTask_ImportVCard::importContacts(KPRuntimeActionContext& run, const String& text)
{
    auto cards = VCard::parse(text.utf8());
    if (cards.empty()) {
        if (mandatory())
            KPPersonalTaskSupport::failWithMessage(*this, run, "vCard contains no contacts");
        else
            run.setTaskResult(KPTaskResult::Success);
        return;
    }
    auto output = Array::create();
    // This branch neither asks the person nor touches the store; the cards become contact values
    // directly.
    if (!m_storeContacts) {
        for (const auto& card : cards)
            output->append(Value(KPContact::contactWithContact(*card)));
        setValueForOutVariable(Value(output));
        run.setTaskResult(KPTaskResult::Success);
        return;
    }
    // The text may come from anywhere (a download, a message, the clipboard): the person decides
    // whether its cards join the contacts.
    String question = cards.size() == 1 ? String("Add the contact of this vCard to Contacts?")
                                        : format("Add the %d contacts of this vCard to Contacts?", { int32_t(cards.size()) });
    // A refusal fails the run even when the task is not mandatory, and it comes before anything is
    // saved.
    if (!KPPersonalTaskSupport::askYesNo(*this, question)) {
        run.setFailMessage("The contacts of the vCard were not added");
        run.setTaskResult(KPTaskResult::Failed);
        return;
    }
    auto store = ContactStore::shared();
    // The store is read once, before the loop, and each saved card is added to this list. For
    // cards A, B, A that makes two saves and three output entries, the third with the identifier
    // of the first.
    auto stored = store->contacts(ContactKeys::All);
    for (const auto& card : cards) {
        String identifier;
        if (!isStoredAlready(*card, stored, identifier)) {
            auto copy = card->copy();
            String error;
            // A failed save ends the import at once. If the third card fails, the first two stay
            // in the store and the output variable is not assigned.
            if (!store->save(*copy, &error)) {
                KPPersonalTaskSupport::failWithMessage(*this, run, format("Failed to save imported contacts: %@", { error }));
                return;
            }
            // Read from the copy after the save, because the copy is the object the store has
            // worked on.
            identifier = copy->identifier();
            stored.push_back(copy);
        }
        output->append(KPTask_LoadContacts::createValueHolder(identifier));
    }
    setValueForOutVariable(Value(output));
    run.setTaskResult(KPTaskResult::Success);
}

RefPtr<Set> KPTask_ImportVCard::accessRequired() const
{
    return KPPersonalTaskSupport::contactsAccess();
}

RefPtr<KPVariableClass> KPTask_ImportVCard::primaryVariableType() const
{
    return KPPersonalTaskSupport::contactListType();
}

String KPTask_ImportVCard::descriptionMarkup() const
{
    // Makes the same choice between setting and input as sourceText(), but shows the setting with
    // its macros unexpanded.
    String setting = defaultValue() ? defaultValue().description() : String();
    String source = setting.isEmpty() ? taggedVariable(Value(inVariableTitle())) : taggedText(setting);
    return format("Import %@ vCard%@ and assign result to %@",
        { source, m_storeContacts ? String(", store contacts") : String::empty(), taggedVariable(Value(outVariableTitle())) });
}
