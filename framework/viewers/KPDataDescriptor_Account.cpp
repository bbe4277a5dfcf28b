/*
 * Presents an account as a row: its display name as title, its sign-in state as subtitle and one
 * fixed image whatever the value.
 */
#include "viewers/KPDataDescriptor_Account.h"

#include "services/KPAccount.h"
#include "runtime/ClassBuilder.h"
#include "services/KPBundleImage.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPDataDescriptor_Account)

const ClassInfo& KPDataDescriptor_Account::dataClass() const
{
    return KPAccount::staticClass();
}

String KPDataDescriptor_Account::titleForData(const Value& value)
{
    auto* account = value.as<KPAccount>();
    return account ? account->displayName() : String();
}

String KPDataDescriptor_Account::subTitleForData(const Value& value)
{
    auto* account = value.as<KPAccount>();
    // An account that does not allow authentication gets an empty subtitle, so "Not signed in"
    // appears only where signing in is possible.
    if (!account || !account->allowAuthentication())
        return {};
    if (!account->authenticated())
        return "Not signed in";
    String user = account->signedInUser();
    return user.isEmpty() ? String("Signed in") : user;
}

RefPtr<Image> KPDataDescriptor_Account::thumbnailForData(const Value&)
{
    return KPBundleImage::named("keyhole");
}
