/*
 * Looks up the storyboard named "Utility" anew on each call and keeps nothing here.
 */
#include "utilities/UIStoryboardOrvexFramework.h"

#include "ui/Storyboard.h"

namespace UIStoryboardOrvexFramework {

Orvex::RefPtr<Orvex::Storyboard> utilityStoryboard()
{
    return Orvex::Storyboard::named("Utility");
}

} // namespace UIStoryboardOrvexFramework
