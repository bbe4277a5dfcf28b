/*
 * Finds a contact among an action's variables and shows its photo. imageForAction uses the contact
 * it has kept; otherwise contactForAction gets the action's context and reads the named variable,
 * or scans them all when no name is set. The name and the contact are each read and written under
 * lock(), which is not held across calls to the context or the photo provider.
 */
#include "model/KPContactActionIcon.h"

#include "engine/KPActionContext.h"
#include "image/Image.h"
#include "model/KPContactPhotoProvider.h"
#include "model/KPCustomActionIcon.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Dictionary.h"
#include "runtime/Exception.h"
#include "runtime/Log.h"
#include "utilities/UIColorExtended.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(
    KPContactActionIcon, b.property<&KPContactActionIcon::variable, &KPContactActionIcon::setVariable>("variable"))

namespace {

RefPtr<KPActionContext> contextOfAction(const Value& action)
{
    if (auto* context = action.as<KPActionContext>())
        return context;
    if (!action.isObject())
        return nullptr;
    // An object without a readable "actionContext" is logged and treated as having no context, so
    // the icon merely finds no contact.
    try {
        return action.valueForKey("actionContext").as<KPActionContext>();
    } catch (const Exception& exception) {
        Log::exception(exception);
    }
    return nullptr;
}

} // namespace

KPContactActionIcon::KPContactActionIcon()
{
    setType(KPActionIconTypeContactPhoto);
}

RefPtr<KPContactActionIcon> KPContactActionIcon::entryWithVariable(const String& variable, float scale, Point offset)
{
    auto icon = make<KPContactActionIcon>();
    icon->setVariable(variable);
    icon->setScale(scale);
    icon->setOffset(offset);
    return icon;
}

String KPContactActionIcon::variable() const
{
    std::lock_guard guard(lock());
    return m_variable;
}

void KPContactActionIcon::setVariable(String variable)
{
    std::lock_guard guard(lock());
    m_variable = std::move(variable);
}

Value KPContactActionIcon::contact() const
{
    std::lock_guard guard(lock());
    return m_contact;
}

void KPContactActionIcon::setContact(Value contact)
{
    std::lock_guard guard(lock());
    m_contact = std::move(contact);
}

String KPContactActionIcon::displayName() const
{
    return "Contact Photo";
}

String KPContactActionIcon::title() const
{
    Value found = contact();
    return found ? found.description() : String();
}

RefPtr<Image> KPContactActionIcon::imageForAction(const Value& action)
{
    Value found = contact();
    // A kept contact is used whatever action is passed in. A search that finds nothing is not
    // remembered, so the next call searches again.
    if (!found) {
        found = contactForAction(action);
        if (found)
            setContact(found);
    }
    if (!found)
        return nullptr;
    return KPContactPhotoProvider::contactPhotos()->imageForContact(found);
}

Value KPContactActionIcon::contactForAction(const Value& action)
{
    RefPtr<KPActionContext> context = contextOfAction(action);
    if (!context)
        return {};
    RefPtr<KPContactPhotoProvider> contacts = KPContactPhotoProvider::contactPhotos();
    String name = variable();
    // A set name is final: if that variable holds no contact, the others are not tried.
    if (!name.isEmpty())
        return contacts->contactForValue(context->valueForVariable(name, {}, nullptr));

    RefPtr<Dictionary> variables = context->variables();
    for (const auto& [key, stored] : variables->entries()) {
        if (!key.isString())
            continue;
        // Only the key comes from the dictionary entry; the value is asked of the context by name,
        // just as for a named variable.
        Value found = contacts->contactForValue(context->valueForVariable(key.string(), {}, nullptr));
        if (found) {
            // Keeping the name lets a later search go straight to this variable instead of
            // scanning.
            setVariable(key.string());
            return found;
        }
    }
    return {};
}

RefPtr<KPCustomActionIcon> KPContactActionIcon::emptyContactActionIcon()
{
    return KPCustomActionIcon::iconWithFileName(
        "769-male.png", UIColorExtended::colorWithHexString("FFFFFF"), UIColorExtended::colorWithHexString("2B6CC4"));
}

RefPtr<KPActionIcon> KPContactActionIcon::emptyActionIcon() const
{
    return emptyContactActionIcon();
}

RefPtr<Object> KPContactActionIcon::clone() const
{
    RefPtr<KPActionIcon> copy = cloneBase();
    // The cast relies on cloneBase() making an object of this same class.
    auto& contactCopy = static_cast<KPContactActionIcon&>(*copy);
    copyPhotoFields(contactCopy);
    // The name is copied but the kept contact is not, so the copy looks its contact up again, in
    // the action it is then shown for.
    contactCopy.setVariable(variable());
    return copy;
}
