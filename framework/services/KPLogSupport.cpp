#include "services/KPLogSupport.h"

#include "defaults/UserDefaults.h"
#include "runtime/Value.h"

using namespace Orvex;

RefPtr<UserDefaults> KPLogSupport::userDefaults()
{
    // The platform keeps one object per suite and data root.
    return UserDefaults::suite(suiteName);
}

void KPLogSupport::startActionLog(const String& key)
{
    clearActionLog(key);
}

void KPLogSupport::clearActionLog(const String& key)
{
    if (!key.isEmpty())
        userDefaults()->removeObjectForKey(key);
}

void KPLogSupport::actionLog(const String& key, const String& message)
{
    if (key.isEmpty())
        return;
    auto defaults = userDefaults();
    String old = defaults->stringForKey(key);
    String text = old.isEmpty() ? message : old + "\n" + message;
    if (text.length() > maximumLogLength) {
        // Drop whole lines from the front, so the log still starts with a full line.
        size_t cut = text.length() - maximumLogLength;
        int32_t lineEnd = text.find(u'\n', cut);
        text = lineEnd < 0 ? text.substring(cut) : text.substring(size_t(lineEnd) + 1);
    }
    defaults->setObject(Value(text), key);
}

String KPLogSupport::actionLogContents(const String& key)
{
    return userDefaults()->stringForKey(key);
}
