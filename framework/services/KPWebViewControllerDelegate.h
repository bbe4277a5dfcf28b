#pragma once

class KPWebViewController;

// What the web view screen reports once it has dismissed itself.
class KPWebViewControllerDelegate {
public:
    virtual ~KPWebViewControllerDelegate() = default;
    // YES after Done, NO after Cancel.
    virtual void webViewControllerFinished(KPWebViewController&, bool finished) = 0;
};
