#pragma once

#include "runtime/String.h"
#include "support/VirtualDisplay.h"
#include "web/WebView.h"

// Ends a test (or its SetUp) where WebKitGTK cannot show pages on the process's display: a failure where
// a display is required, else a skip with the reason.
#define ORVEX_REQUIRE_WEB_PAGES()                                                                      \
    if (::Orvex::String webPagesReason; !::Orvex::WebView::canShowPages(&webPagesReason)) {             \
        ORVEX_DISPLAY_UNAVAILABLE("WebKitGTK cannot show pages here: " + webPagesReason.utf8());       \
    }
