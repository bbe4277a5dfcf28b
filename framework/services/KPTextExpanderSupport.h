#pragma once

#include "core/RefPtr.h"

class KPTextExpander;

// The framework's side of the snippet kit (KPTextExpander): one shared kit controller, the user's
// setting that switches expansion on or off, and fetching the person's snippets when they changed.
class KPTextExpanderSupport final {
public:
    KPTextExpanderSupport() = delete;

    // The shared controller, made by newTextExpander on first use.
    static Orvex::RefPtr<KPTextExpander> textExpander();
    // A new controller, after switching the kit's expansion to the user's setting.
    static Orvex::RefPtr<KPTextExpander> newTextExpander();
    // Takes the person's snippets, the shared controller calling back with "orvex" links.
    static void updateTextExpanderSnippets();
    static bool textExpanderInstalled();
    static bool textExpanderEnabled();
    // Stores the setting and switches the kit's expansion.
    static void setTextExpanderEnabled(bool);
    // While the kit is installed, the setting on and the person's snippets not yet taken, queues the
    // performer's snippet-update link, whose route asks the person first.
    static void maybeUpdateTextExpanderSnippets();
};
