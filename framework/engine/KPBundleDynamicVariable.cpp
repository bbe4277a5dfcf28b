/*
 * Answers keys from a bundle folder in one of two ways, fixed when the provider is made. In
 * strings mode the key itself is the answer and no file is touched; otherwise the key is looked up
 * in the folder's Info.plist.
 */
#include "engine/KPBundleDynamicVariable.h"

#include "fs/FileSystem.h"
#include "fs/Paths.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Dictionary.h"
#include "serialization/XMLPropertyListReader.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPBundleDynamicVariable)

KPBundleDynamicVariable::KPBundleDynamicVariable(String bundlePath, bool localizableStrings)
    : m_bundlePath(std::move(bundlePath))
    , m_localizableStrings(localizableStrings)
{
}

RefPtr<KPBundleDynamicVariable> KPBundleDynamicVariable::providerWithBundle(
    const String& bundlePath, bool localizableStrings)
{
    return make<KPBundleDynamicVariable>(bundlePath, localizableStrings);
}

String KPBundleDynamicVariable::bundlePath() const
{
    // Only a null path falls back to the resources folder; an empty one that is not null is used
    // as given.
    return m_bundlePath.isNull() ? Paths::resourcesFolder() : m_bundlePath;
}

Value KPBundleDynamicVariable::valueForUndefinedKey(const String& key) const
{
    if (m_localizableStrings) {
        // This build ships its texts in one language: the platform answers a key that no strings table
        // holds with the key itself.
        return key;
    }
    // The file is read and parsed again on each lookup. A missing file, or a root that is not a
    // dictionary, gives a null value.
    auto data = FileSystem::readFile(Paths::join(bundlePath(), "Info.plist"));
    if (!data)
        return {};
    Value information = XMLPropertyListReader::read(*data);
    auto* dictionary = information.asDictionary();
    return dictionary ? dictionary->get(key) : Value();
}
