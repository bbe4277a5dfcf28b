#pragma once

// The framework's side of the snippet-expansion kit of an outside snippet application. No such
// application exists for this platform, so the kit is never installed: no snippets are fetched or
// expanded, and only the user's setting is kept.
class KPTextExpanderSupport final {
public:
    KPTextExpanderSupport() = delete;

    static bool textExpanderInstalled() { return false; }
    static bool textExpanderEnabled();
    static void setTextExpanderEnabled(bool);
};
