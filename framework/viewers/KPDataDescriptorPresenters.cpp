/*
 * Creates the presenter for a data-type number by calling the function stored at that position of
 * a constant table. Each function is an instance of one template, which builds its class through
 * dataDescriptorWithDataType, so the new presenter already carries its number when it is returned.
 * The positions have to agree with the numbers given by
 * KPDataDescriptor::dataDescriptorTypeForData and with the name table there: an entry inserted in
 * the middle would shift the later kinds to the wrong class.
 */
#include "viewers/KPDataDescriptorPresenters.h"

#include "viewers/KPDataDescriptor_Account.h"
#include "viewers/KPDataDescriptor_Action.h"
#include "viewers/KPDataDescriptor_ActionIcon.h"
#include "viewers/KPDataDescriptor_Address.h"
#include "viewers/KPDataDescriptor_Array.h"
#include "viewers/KPDataDescriptor_ChatConversation.h"
#include "viewers/KPDataDescriptor_ChatMessage.h"
#include "viewers/KPDataDescriptor_Choice.h"
#include "viewers/KPDataDescriptor_Contact.h"
#include "viewers/KPDataDescriptor_ContactEmail.h"
#include "viewers/KPDataDescriptor_ContactPhone.h"
#include "viewers/KPDataDescriptor_ContactURL.h"
#include "viewers/KPDataDescriptor_Data.h"
#include "viewers/KPDataDescriptor_Data_QuickLook.h"
#include "viewers/KPDataDescriptor_Date.h"
#include "viewers/KPDataDescriptor_Dictionary.h"
#include "viewers/KPDataDescriptor_Event.h"
#include "viewers/KPDataDescriptor_FeedItem.h"
#include "viewers/KPDataDescriptor_Glance.h"
#include "viewers/KPDataDescriptor_Group.h"
#include "viewers/KPDataDescriptor_HTMLElement.h"
#include "viewers/KPDataDescriptor_Image.h"
#include "viewers/KPDataDescriptor_Location.h"
#include "viewers/KPDataDescriptor_MediaItem.h"
#include "viewers/KPDataDescriptor_MediaItemCollection.h"
#include "viewers/KPDataDescriptor_MediaQuery.h"
#include "viewers/KPDataDescriptor_NamedValue.h"
#include "viewers/KPDataDescriptor_Number.h"
#include "viewers/KPDataDescriptor_PhotoClassificationResult.h"
#include "viewers/KPDataDescriptor_Reminder.h"
#include "viewers/KPDataDescriptor_Shortcut.h"
#include "viewers/KPDataDescriptor_Text.h"
#include "viewers/KPDataDescriptor_URL.h"
#include "viewers/KPDataDescriptor_Unknown.h"

using namespace Orvex;

namespace KPDataDescriptorPresenters {

namespace {

// Gives each presenter class a plain function of the same signature, so that all fit in one
// constexpr array of function pointers. The result is converted to the base class pointer, which
// is how callers handle presenters of different classes.
template<typename Descriptor> RefPtr<KPDataDescriptor> presenterOfType(int64_t dataType)
{
    return KPDataDescriptor::dataDescriptorWithDataType<Descriptor>(dataType);
}

using PresenterFactory = RefPtr<KPDataDescriptor> (*)(int64_t);

// By number, 0 to 35; 0 and 18 take the fallback.
constexpr PresenterFactory presenterFactories[] = {
    presenterOfType<KPDataDescriptor_Unknown>,
    presenterOfType<KPDataDescriptor_Text>,
    presenterOfType<KPDataDescriptor_Contact>,
    presenterOfType<KPDataDescriptor_Location>,
    presenterOfType<KPDataDescriptor_Group>,
    presenterOfType<KPDataDescriptor_Group>,
    presenterOfType<KPDataDescriptor_Action>,
    presenterOfType<KPDataDescriptor_Event>,
    presenterOfType<KPDataDescriptor_Reminder>,
    presenterOfType<KPDataDescriptor_ContactPhone>,
    presenterOfType<KPDataDescriptor_ContactEmail>,
    presenterOfType<KPDataDescriptor_ContactURL>,
    presenterOfType<KPDataDescriptor_Image>,
    presenterOfType<KPDataDescriptor_Address>,
    presenterOfType<KPDataDescriptor_MediaItem>,
    presenterOfType<KPDataDescriptor_FeedItem>,
    presenterOfType<KPDataDescriptor_URL>,
    presenterOfType<KPDataDescriptor_Array>,
    presenterOfType<KPDataDescriptor_Unknown>,
    presenterOfType<KPDataDescriptor_Dictionary>,
    presenterOfType<KPDataDescriptor_Number>,
    presenterOfType<KPDataDescriptor_Date>,
    presenterOfType<KPDataDescriptor_Data>,
    presenterOfType<KPDataDescriptor_Data_QuickLook>,
    presenterOfType<KPDataDescriptor_NamedValue>,
    presenterOfType<KPDataDescriptor_MediaQuery>,
    presenterOfType<KPDataDescriptor_MediaItemCollection>,
    presenterOfType<KPDataDescriptor_ActionIcon>,
    presenterOfType<KPDataDescriptor_HTMLElement>,
    presenterOfType<KPDataDescriptor_Glance>,
    presenterOfType<KPDataDescriptor_PhotoClassificationResult>,
    presenterOfType<KPDataDescriptor_ChatMessage>,
    presenterOfType<KPDataDescriptor_ChatConversation>,
    presenterOfType<KPDataDescriptor_Account>,
    presenterOfType<KPDataDescriptor_Shortcut>,
    presenterOfType<KPDataDescriptor_Choice>,
};

} // namespace

// Each call builds a new presenter, so a delegate or type name set on one doesn't carry over to
// the next.
RefPtr<KPDataDescriptor> make(int64_t dataType)
{
    // The table has 36 entries, so 35 is the last number it serves. Numbers outside it still yield
    // a presenter and keep their value: 40 gives the fallback initialised with 40, not with 0.
    if (dataType < 0 || static_cast<size_t>(dataType) >= std::size(presenterFactories))
        return presenterOfType<KPDataDescriptor_Unknown>(dataType);
    // The number is passed on as well as used as the index, because a class can stand at two
    // positions: 4 and 5 both build KPDataDescriptor_Group, and the number it is given tells them
    // apart.
    return presenterFactories[dataType](dataType);
}

} // namespace KPDataDescriptorPresenters
