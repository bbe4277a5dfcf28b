/*
 * Builds the link that starts an action with preset arguments, and copies and stores the settings
 * behind it. The action supplies the base link; arguments and the background mark are gathered in
 * a dictionary and then added as its query. The methods here read the list through `arguments`, so
 * they do not meet a null one.
 */
#include "services/KPShortcut.h"

#include "engine/KPActionPerformer.h"
#include "engine/KPLocalActionContext.h"
#include "model/KPAction.h"
#include "model/KPSerializer.h"
#include "net/URL.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Dictionary.h"
#include "utilities/KPNamedValue.h"
#include "utilities/NSArrayExtended.h"
#include "utilities/NSURLExtended.h"

using namespace Orvex;

// clang-format off
ORVEX_DEFINE_CLASS(KPShortcut,
    b.property<&KPShortcut::name, &KPShortcut::setName>("name");
    b.property<&KPShortcut::arguments, &KPShortcut::setArguments>("arguments");
    b.property<&KPShortcut::siriShortcut, &KPShortcut::setSiriShortcut>("siriShortcut");
    b.property<&KPShortcut::promptToLaunch, &KPShortcut::setPromptToLaunch>("promptToLaunch");
    b.property<&KPShortcut::launchInBackground, &KPShortcut::setLaunchInBackground>("launchInBackground");
    b.property<&KPShortcut::xCallbackURL, &KPShortcut::setXCallbackURL>("xCallbackURL");
    b.conforms(KPSerializableProtocols::serializable);
    b.conforms(KPSerializableProtocols::cloneable))
// clang-format on

RefPtr<Array> KPShortcut::arguments() const
{
    // The new list is kept, so whatever a caller appends to it belongs to the shortcut.
    if (!m_arguments)
        m_arguments = Array::create();
    return m_arguments;
}

RefPtr<URL> KPShortcut::shortcutURLForAction(KPAction& action) const
{
    // The x-callback link takes no prompt flag, so `m_promptToLaunch` has no effect on it.
    String base = m_xCallbackURL ? KPActionPerformer::actionLinkXCallback(action)
                                 : KPActionPerformer::actionLink(action, m_promptToLaunch ? 1 : 0);
    RefPtr<URL> link = URL::create(base);
    if (!link)
        return nullptr;
    auto query = Dictionary::create();
    RefPtr<KPLocalActionContext> context = action.actionContext();
    for (const Value& element : *arguments()) {
        auto* argument = element.as<KPNamedValue>();
        if (!argument)
            continue;
        // Macros are expanded before the test for empty values, so an argument whose macro yields
        // nothing is left out. Without a context the value goes in unexpanded.
        String value = context ? context->expandMacro(argument->value()) : argument->value();
        if (!argument->name().isEmpty() && !value.isEmpty())
            query->set(argument->name(), value);
    }
    // Set after the arguments, so that an argument of the same name cannot replace it.
    if (m_launchInBackground)
        query->set("orvex-background", String("1"));
    return NSURLExtended::urlByAddingQuery(*link, *query);
}

RefPtr<Object> KPShortcut::clone() const
{
    auto copy = make<KPShortcut>();
    copy->m_name = m_name;
    // The elements are cloned along with the list, so editing an argument of the copy leaves this
    // shortcut as it is.
    copy->m_arguments = NSArrayExtended::deepClone(*arguments());
    copy->m_siriShortcut = m_siriShortcut;
    copy->m_promptToLaunch = m_promptToLaunch;
    copy->m_xCallbackURL = m_xCallbackURL;
    copy->m_launchInBackground = m_launchInBackground;
    return copy;
}

RefPtr<Dictionary> KPShortcut::store(const Value& context) const
{
    auto record = Dictionary::create();
    record->set("$class$", className());
    // The arguments are objects and go through the serializer with the caller's context; the name
    // and the flags are stored directly.
    record->set("arguments", KPSerializer().serialize(Value(arguments()), context));
    record->set("name", ValueTraits<String>::toValue(m_name));
    record->set("siriShortcut", m_siriShortcut);
    record->set("promptToLaunch", m_promptToLaunch);
    record->set("launchInBackground", m_launchInBackground);
    record->set("xCallbackURL", m_xCallbackURL);
    return record;
}
