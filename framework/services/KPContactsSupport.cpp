#include "services/KPContactsSupport.h"

#include "contacts/AddressBook.h"
#include "runtime/ClassBuilder.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPContactsSupport)

RefPtr<AddressBook> KPContactsSupport::addressBook()
{
    return AddressBook::shared();
}
