#pragma once

#include "runtime/String.h"
#include <cstdio>
#include <optional>

// Hands links to the desktop's opener ("xdg-open" on the PATH), and where there is none prints them for
// the person at the terminal. The link is passed as one argument, never through a shell.
class DesktopOpener final {
public:
    // The opener found on the PATH now, else none.
    static std::optional<std::string> openerPath();
    // Whether the desktop knows a handler for the link's scheme ("xdg-mime query default
    // x-scheme-handler/<scheme>"); YES when the opener is there but cannot be asked.
    static bool hasHandler(const Orvex::String& scheme);

    // Runs the opener on the link and answers whether it succeeded; without an opener, writes
    // "Open: <link>" to the output and answers YES. An empty link, or one that begins with "-", is
    // refused (NO).
    static bool open(const Orvex::String& link, FILE* output = stdout);
};
