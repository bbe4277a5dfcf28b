/*
 * Sends a text message by building a link and handing it to openURL, so the app behind the link
 * does the sending. perform settles the kind through smartSMSType and passes the run to one method
 * per kind. Each of these starts from the task's own recipients and text, may let fillFromInput
 * supply what is missing, and both stores its result in the run and returns it. WhatsApp needs a
 * step more, as its link takes an address-book record number instead of a phone number; those
 * lookups share one cache for the whole process, guarded by a mutex.
 */
#include "tasks/textweb/KPTask_SMS.h"

#include "contacts/AddressBook.h"
#include "engine/KPRuntimeActionContext.h"
#include "model/KPAppDirectoryProvider.h"
#include "model/KPFieldTableBuilder.h"
#include "runtime/Array.h"
#include "runtime/Exception.h"
#include "runtime/Format.h"
#include "runtime/Log.h"
#include "services/KPContactsSupport.h"
#include "tasks/textweb/KPTask_Call.h"
#include "tasks/textweb/KPTextTaskSupport.h"
#include "utilities/NSStringExtended.h"
#include <array>
#include <mutex>
#include <unordered_map>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTask_SMS,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "SMS", .taskFunctionName = "sms" });
    table.field<&KPTask_SMS::m_smsType>("smsType");
    table.field<&KPTask_SMS::m_smsTypeVariable>("smsTypeVariable"))

namespace {

// The index is the stored kind. Kind 0 has no template because performMessageLink puts its link
// together itself. The array's size also sets the highest kind smartSMSType accepts from the
// variable, so a template added here needs a case in perform as well.
constexpr std::array<const char*, 3> smsTemplates
    = { nullptr, "whatsapp://send?abid=%@&text=%@", "gvconnect://sms?number=%@&message=%@" };

// Cleaned phone number to address-book record number, for every run of the process.
struct PhoneRecordCache {
    std::mutex lock;
    std::unordered_map<String, String> records;
};

PhoneRecordCache& phoneRecordCache()
{
    // A function-local static is built on first use, and C++ makes that step thread-safe; the lock
    // inside is needed for what happens to the map afterwards.
    static PhoneRecordCache cache;
    return cache;
}

String smsNameOrEmpty(int64_t type)
{
    // smsTypeName answers null for a kind it cannot name; the titles built from this get empty
    // text instead.
    String name = KPTask_SMS::smsTypeName(type);
    return name.isNull() ? String::empty() : name;
}

// Accepts ";" as well as "," and drops blank pieces, so "555 1; ,555 2" becomes "555 1,555 2".
// Spaces inside a number stay.
String splitNumbersJoined(const String& numbers)
{
    StringBuilder joined;
    for (const String& part : numbers.replaceAll(";", ",").split(",")) {
        String number = part.trimmed();
        if (number.isEmpty())
            continue;
        if (!joined.isEmpty())
            joined.append(u',');
        joined.append(number);
    }
    return joined.toString();
}

} // namespace

size_t KPTask_SMS::smsTypeCount()
{
    return smsTemplates.size();
}

String KPTask_SMS::smsTypeUrl(int64_t smsType)
{
    // The sign is tested before the cast to size_t, and both bounds before the array is read. Kind
    // 0 fails on the last test, its null template.
    bool known = smsType >= 0 && static_cast<size_t>(smsType) < smsTemplates.size() && smsTemplates[smsType];
    return known ? String(smsTemplates[smsType]) : String();
}

String KPTask_SMS::smsTypeName(int64_t smsType)
{
    if (smsType == 0)
        return "iPhone / iMessages";
    String urlTemplate = smsTypeUrl(smsType);
    return urlTemplate.isNull() ? String() : KPAppDirectoryProvider::appDirectory()->nameForURLTemplate(urlTemplate);
}

// Removes separators but keeps a leading "+": "+1 (555) 010-2030" becomes "+15550102030". Both
// sides of the address-book comparison go through here, so a change affects which contacts match,
// and cached keys made under the old rule would no longer be found.
String KPTask_SMS::cleanPhoneNumber(const String& number)
{
    String cleaned = number;
    for (const char16_t* unit : { u" ", u"(", u")", u"-", u",", u"_", u".", u"\u00A0" })
        cleaned = cleaned.replaceAll(unit, String::empty());
    return cleaned;
}

// Looks in the cache first and then walks the address book, taking the first person with a
// matching number. The lock is held for the two map accesses but not during the walk, so two
// threads may search for the same number at once; that costs time but does no harm, as emplace
// keeps the entry already there.
String KPTask_SMS::recordIdentifierForPhoneNumber(const String& cleanedNumber)
{
    if (cleanedNumber.isEmpty())
        return {};
    auto& cache = phoneRecordCache();
    {
        std::lock_guard lock(cache.lock);
        auto found = cache.records.find(cleanedNumber);
        if (found != cache.records.end())
            return found->second;
    }
    String identifier;
    try {
        auto book = KPContactsSupport::addressBook();
        // Without an address book the loop runs over an empty list and the answer is null.
        for (const auto& person : book ? book->people() : std::vector<AddressBook::Person> {}) {
            for (const String& phone : person.phoneNumbers) {
                if (cleanPhoneNumber(phone) == cleanedNumber) {
                    identifier = String::number(int64_t(person.recordID));
                    break;
                }
            }
            // The inner break leaves just this person's numbers; this one ends the walk over
            // people.
            if (!identifier.isNull())
                break;
        }
    } catch (const Exception& exception) {
        // A failed read looks like "nobody has it" to the caller, so performWhatsApp then reports
        // that no contact was found.
        Log::exception(exception);
        return {};
    }
    // Misses are not stored, so a contact added later is found on the next try. A hit stays until
    // clearRecordIdentifierCache, even if the contact changes meanwhile.
    if (!identifier.isNull()) {
        std::lock_guard lock(cache.lock);
        cache.records.emplace(cleanedNumber, identifier);
    }
    return identifier;
}

void KPTask_SMS::clearRecordIdentifierCache()
{
    auto& cache = phoneRecordCache();
    std::lock_guard lock(cache.lock);
    cache.records.clear();
}

int64_t KPTask_SMS::smartSMSType() const
{
    auto context = actionContext();
    return KPTextTaskSupport::optionOverride(context.get(), m_smsTypeVariable, m_smsType, 0, int64_t(smsTypeCount()) - 1);
}

String KPTask_SMS::displayTitle() const
{
    return format("SMS using %@", { smsNameOrEmpty(m_smsType) });
}

String KPTask_SMS::messagingTypeName() const
{
    return taggedFormatVariableDescription(m_smsTypeVariable, smsNameOrEmpty(m_smsType), true);
}

String KPTask_SMS::decorationAppUID() const
{
    int64_t type = smartSMSType();
    if (type == 0)
        return "apple-messages";
    String urlTemplate = smsTypeUrl(type);
    // The placeholders are filled with sample values so that the base class gets a complete link
    // from which to find the app.
    return urlTemplate.isNull() ? String() : KPTask::decorationAppUID(format(urlTemplate, { String("123"), String("test") }));
}

// The input serves as numbers or as text, not both. When phone numbers are found in it, the
// message is left alone, even if the task has its own recipients and the numbers go unused.
// Otherwise its text form becomes the message, provided the task has no text of its own.
void KPTask_SMS::fillFromInput(String& number, String& message, bool cleaned)
{
    Value input = valueForInVariable();
    String numbers = KPTask_Call::phoneNumberForValue(input, false);
    if (!numbers.isEmpty()) {
        if (to().isEmpty())
            number = cleaned ? cleanPhoneNumber(splitNumbersJoined(numbers)) : splitNumbersJoined(numbers);
    } else if (text().isEmpty()) {
        message = KPTextTaskSupport::textForm(input);
    }
}

KPTaskResult KPTask_SMS::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    auto* run = keepRunContext(context);
    if (!run)
        return KPTaskResult::Failed;
    switch (smartSMSType()) {
    case 0:
        return performMessageLink(*run);
    case 1:
        return performWhatsApp(*run);
    case 2:
        return performGVConnect(*run);
    // Reached when the stored kind lies outside 0 to 2 and no variable overrides it: nothing is
    // opened and the run keeps the result it had.
    default:
        return run->taskResult();
    }
}

KPTaskResult KPTask_SMS::performMessageLink(KPRuntimeActionContext& run)
{
    auto addresses = recipients();
    String number = addresses ? joinGroupRecipients(addresses.get()).replaceAll(", ", ",") : String();
    String message = expanded(text());
    // Here the input is consulted only when no input variable is named, whereas the other two
    // kinds decide by whether the recipients or the text are empty.
    if (localInVariable().isEmpty())
        fillFromInput(number, message, false);
    // RFC 5724: the numbers separated by ",", the text as the "body" field.
    StringBuilder link;
    link.append(u"sms:");
    // Encoding also turns the separating commas into "%2C", so they are put back. With no number
    // the link is just "sms:", followed by the body if there is one.
    link.append(NSStringExtended::urlEncode(number.isNull() ? String::empty() : number).replaceAll("%2C", ","));
    if (!message.isEmpty()) {
        link.append(u"?body=");
        link.append(encodedQueryValue(message));
    }
    KPTaskResult result = openURL(link.toString(), "Unable to SMS");
    run.setTaskResult(result);
    return result;
}

KPTaskResult KPTask_SMS::performGVConnect(KPRuntimeActionContext& run)
{
    String number = recipient();
    String message = expanded(text());
    if (to().isEmpty() || text().isEmpty())
        fillFromInput(number, message, false);
    String link = format(smsTypeUrl(2), { encodedQueryValue(number), encodedQueryValue(message) });
    KPTaskResult result = openURL(link, "Unable to SMS");
    run.setTaskResult(result);
    return result;
}

KPTaskResult KPTask_SMS::performWhatsApp(KPRuntimeActionContext& run)
{
    String number = cleanPhoneNumber(recipient().isNull() ? String::empty() : recipient());
    String message = expanded(text());
    if (to().isEmpty() || text().isEmpty())
        fillFromInput(number, message, true);
    String record = recordIdentifierForPhoneNumber(number);
    // An unknown number stops the task, but an empty one goes on with an empty "abid", so the link
    // carries the text alone.
    if (record.isNull() && !number.isEmpty()) {
        run.setTaskResult(KPTaskResult::Failed);
        showMessageWithTitleAndWait("Unable to SMS", format("No contact found for the phone: %@", { number }));
        return KPTaskResult::Failed;
    }
    String link = format(smsTypeUrl(1), { record.isNull() ? String::empty() : record, encodedQueryValue(message) });
    KPTaskResult result = openURL(link, "Unable to SMS");
    run.setTaskResult(result);
    return result;
}
