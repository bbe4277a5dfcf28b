#pragma once

#include "model/KPSerializable.h"
#include "runtime/Array.h"
#include "runtime/Object.h"

namespace Orvex {
class URL;
}

class KPAction;

// A named way of starting an action with preset arguments: an "orvex" link (plain or x-callback) or a
// voice shortcut, optionally run in the background or after a confirmation. Actions keep their list
// under "shortcutList". Stored as "$class$", "arguments" (named value records), "name", "siriShortcut",
// "promptToLaunch", "launchInBackground", "xCallbackURL".
class KPShortcut final : public Orvex::Object, public KPSerializable {
    ORVEX_OBJECT(KPShortcut, Orvex::Object)
public:
    KPShortcut() = default;

    const Orvex::String& name() const { return m_name; }
    void setName(Orvex::String name) { m_name = std::move(name); }
    // Of `KPNamedValue`; values may hold macros. Made empty when read before one was set.
    Orvex::RefPtr<Orvex::Array> arguments() const;
    void setArguments(Orvex::RefPtr<Orvex::Array> arguments) { m_arguments = std::move(arguments); }
    bool siriShortcut() const { return m_siriShortcut; }
    void setSiriShortcut(bool flag) { m_siriShortcut = flag; }
    bool promptToLaunch() const { return m_promptToLaunch; }
    void setPromptToLaunch(bool flag) { m_promptToLaunch = flag; }
    bool xCallbackURL() const { return m_xCallbackURL; }
    void setXCallbackURL(bool flag) { m_xCallbackURL = flag; }
    bool launchInBackground() const { return m_launchInBackground; }
    void setLaunchInBackground(bool flag) { m_launchInBackground = flag; }

    // The link that starts the action as the shortcut says: the action's x-callback link or its plain
    // link (asking first when `promptToLaunch`), with each argument whose name and expanded value are
    // not empty (a later one of the same name wins), and "orvex-background" = 1 for a background run.
    Orvex::RefPtr<Orvex::URL> shortcutURLForAction(KPAction&) const;

    Orvex::RefPtr<Orvex::Object> clone() const override;
    Orvex::RefPtr<Orvex::Dictionary> store(const Orvex::Value& context) const override;

private:
    Orvex::String m_name;
    mutable Orvex::RefPtr<Orvex::Array> m_arguments;
    bool m_siriShortcut { false };
    bool m_promptToLaunch { false };
    bool m_xCallbackURL { false };
    bool m_launchInBackground { false };
};
