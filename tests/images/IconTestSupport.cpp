#include "IconTestSupport.h"

#include "runtime/ClassBuilder.h"
#include "utilities/KPValueHolder.h"

using namespace Orvex;
using namespace ImageTest;

namespace ImageTest {

// FakeAction also registers its actionContext member as a property under that name.
ORVEX_DEFINE_CLASS(FakeAppEntry)
ORVEX_DEFINE_CLASS(FakeContact)
ORVEX_DEFINE_CLASS(FakeAction, b.property<&FakeAction::actionContext>("actionContext"))
ORVEX_DEFINE_CLASS(CountingLoader)

Value FakeAppDirectory::entryByUID(const String& uid) const
{
    for (const auto* list : { &builtIn, &userAdded }) {
        for (const auto& entry : *list) {
            if (entry->uid.lowercased() == uid.lowercased())
                return entry;
        }
    }
    return {};
}

std::vector<Value> FakeAppDirectory::mainAppDirectoryEntries() const
{
    return { builtIn.begin(), builtIn.end() };
}

std::vector<Value> FakeAppDirectory::userAppDirectoryEntries() const
{
    return { userAdded.begin(), userAdded.end() };
}

String FakeAppDirectory::uid(const Value& entry) const
{
    auto* app = entry.as<FakeAppEntry>();
    return app ? app->uid : String();
}

String FakeAppDirectory::name(const Value& entry) const
{
    auto* app = entry.as<FakeAppEntry>();
    return app ? app->name : String();
}

// The entry's own flag decides, not the list that holds it.
bool FakeAppDirectory::isBuiltIn(const Value& entry) const
{
    auto* app = entry.as<FakeAppEntry>();
    return app && app->builtIn;
}

// Accepts a contact directly or inside a value holder, and returns the unwrapped contact.
Value FakeContactPhotos::contactForValue(const Value& value) const
{
    Value unwrapped = KPValueHolder::value(value);
    return unwrapped.as<FakeContact>() ? unwrapped : Value();
}

RefPtr<Image> FakeContactPhotos::imageForContact(const Value& contact) const
{
    auto* fake = contact.as<FakeContact>();
    return fake ? fake->photo : nullptr;
}

// The test keeps the same directory object that the provider gets, so entries added later are seen
// by lookups.
void IconTest::SetUp()
{
    DataRootTest::SetUp();
    directory = make<FakeAppDirectory>();
    KPAppDirectoryProvider::setAppDirectory(directory);
    KPContactPhotoProvider::setContactPhotos(make<FakeContactPhotos>());
}

void IconTest::TearDown()
{
    // The providers outlive the fixture, so they are reset to keep the fakes from reaching later
    // tests.
    KPAppDirectoryProvider::setAppDirectory(nullptr);
    KPContactPhotoProvider::setContactPhotos(nullptr);
    DataRootTest::TearDown();
}

} // namespace ImageTest
