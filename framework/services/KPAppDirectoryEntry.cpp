/*
 * Holds the accessors that need more than a plain locked read or write, together with the property
 * table that exposes the entry's fields by name. `testURL` is built from `urlSchemes`, which is
 * parsed from the stored scheme text on each call, and `isAvailable` puts the resulting link to
 * the host support. The short name is the one derived value that is kept: it is worked out on
 * first request and dropped when the name changes. The field lock is not recursive, so methods
 * that hold it touch the fields directly and those that go through getters must not hold it.
 */
#include "services/KPAppDirectoryEntry.h"

#include "model/KPSettings.h"
#include "net/URL.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Dictionary.h"
#include "runtime/Format.h"
#include "runtime/Log.h"
#include "services/KPOrvexSupport.h"

using namespace Orvex;

// clang-format off
ORVEX_DEFINE_CLASS(KPAppDirectoryEntry,
    b.property<&KPAppDirectoryEntry::uid, &KPAppDirectoryEntry::setUid>("uid");
    b.property<&KPAppDirectoryEntry::name, &KPAppDirectoryEntry::setName>("name");
    b.property<&KPAppDirectoryEntry::shortName>("shortName");
    b.property<&KPAppDirectoryEntry::urlScheme, &KPAppDirectoryEntry::setUrlScheme>("urlScheme");
    b.property<&KPAppDirectoryEntry::urlSchemeHome, &KPAppDirectoryEntry::setUrlSchemeHome>("urlSchemeHome");
    b.property<&KPAppDirectoryEntry::appStoreURL, &KPAppDirectoryEntry::setAppStoreURL>("appStoreURL");
    b.property<&KPAppDirectoryEntry::host, &KPAppDirectoryEntry::setHost>("host");
    b.property<&KPAppDirectoryEntry::builtIn, &KPAppDirectoryEntry::setBuiltIn>("builtIn");
    b.property<&KPAppDirectoryEntry::system, &KPAppDirectoryEntry::setSystem>("system");
    b.property<&KPAppDirectoryEntry::testURL>("testURL");
    b.property<&KPAppDirectoryEntry::isAvailable>("isAvailable");
    b.conforms(KPSerializableProtocols::serializable);
    b.conforms(KPSerializableProtocols::cloneable))
// clang-format on

void KPAppDirectoryEntry::setName(String name)
{
    std::lock_guard lock(m_lock);
    m_name = std::move(name);
    // Dropped under the same lock that sets the name, so that no reader can pair the new name with
    // the old short one.
    m_shortName = {};
}

String KPAppDirectoryEntry::shortName() const
{
    std::lock_guard lock(m_lock);
    // Worked out once and then kept in a mutable field, which is why this const method needs the
    // lock for its whole length. Without a name nothing is stored and the result stays null.
    if (m_shortName.isNull() && !m_name.isNull()) {
        m_shortName = m_name;
        // The order of the list decides, not the position in the name: "Maps: City - Offline" is
        // cut at "-" and gives "Maps: City", although the colon comes earlier.
        for (char16_t separator : { u'-', u':', u'(', u'|', u'\u2013' }) {
            int32_t position = m_name.find(separator);
            if (position >= 0) {
                m_shortName = m_name.substring(0, position).trimmed();
                break;
            }
        }
    }
    return m_shortName;
}

std::vector<String> KPAppDirectoryEntry::urlSchemes() const
{
    String schemes = urlScheme();
    if (schemes.isNull())
        return {};
    // Blanks and tabs go before the split, so "abc, def" gives "abc" and "def" and no part needs
    // trimming.
    return schemes.replaceAll(" ", "").replaceAll("\t", "").split(",");
}

String KPAppDirectoryEntry::testURL() const
{
    auto schemes = urlSchemes();
    // The text can be set and still hold no first scheme, as in ",abc", so the first part is
    // checked as well as the list.
    if (schemes.empty() || schemes.front().isEmpty())
        return {};
    return format("%@://", { schemes.front() });
}

bool KPAppDirectoryEntry::isAvailable() const
{
    String link = testURL();
    if (link.isEmpty())
        return false;
    try {
        // By now `testURL` has released the field lock, so the host support is asked without it. A
        // link that gives no URL counts as not available.
        RefPtr<URL> url = URL::create(link);
        return url && KPOrvexSupport::orvexSupport()->canOpenURL(url.get());
    } catch (const Exception& exception) {
        Log::exception(exception);
    } catch (const std::exception& exception) {
        Log::exception(exception);
    }
    return false;
}

RefPtr<URL> KPAppDirectoryEntry::storeURL() const
{
    String identifier = uid();
    // This local `host` is the store's web host from the settings and hides the entry's own
    // `host()`. The stored `appStoreURL` plays no part here either.
    String host = KPSettings::getInstance().appStoreWebHost();
    if (identifier.isEmpty() || host.isEmpty())
        return nullptr;
    return URL::create(format("https://%@/app/id%@", { host, identifier }));
}

RefPtr<Object> KPAppDirectoryEntry::clone() const
{
    auto copy = make<KPAppDirectoryEntry>();
    // Only the source is locked, since no other thread knows the copy yet. The fields are read
    // directly because the getters would take this lock a second time. The short name is left out,
    // as the copy works out its own when asked.
    std::lock_guard lock(m_lock);
    copy->m_uid = m_uid;
    copy->m_name = m_name;
    copy->m_urlScheme = m_urlScheme;
    copy->m_urlSchemeHome = m_urlSchemeHome;
    copy->m_appStoreURL = m_appStoreURL;
    copy->m_host = m_host;
    copy->m_builtIn = m_builtIn;
    copy->m_system = m_system;
    return copy;
}

RefPtr<Dictionary> KPAppDirectoryEntry::store(const Value&) const
{
    std::lock_guard lock(m_lock);
    auto record = Dictionary::create();
    record->set("$class$", className());
    // The members are used instead of the getters because the lock is already held here.
    record->set("uid", ValueTraits<String>::toValue(m_uid));
    record->set("name", ValueTraits<String>::toValue(m_name));
    // Setting nil leaves the key out.
    record->set("urlScheme", ValueTraits<String>::toValue(m_urlScheme));
    record->set("urlSchemeHome", ValueTraits<String>::toValue(m_urlSchemeHome));
    record->set("appStoreURL", ValueTraits<String>::toValue(m_appStoreURL));
    record->set("host", ValueTraits<String>::toValue(m_host));
    return record;
}
