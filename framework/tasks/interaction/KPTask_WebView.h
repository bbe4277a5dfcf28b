#pragma once

#include "engine/KPTask.h"
#include "engine/KPTaskPromptDelegate.h"
#include "services/KPWebViewControllerDelegate.h"
#include "web/WebView.h"

namespace Orvex {
class URL;
}
class KPTaskPrompt;

// Web View: shows a page or a piece of HTML in the task prompt's card or full screen while the run waits,
// optionally runs a script after it loads, and gives the address the person ended on. "Safari View"
// hands a link to the desktop's browser and gives nothing back.
class KPTask_WebView final : public KPTask,
                             public KPTaskPromptDelegate,
                             public KPWebViewControllerDelegate,
                             public Orvex::WebViewNavigationDelegate {
    ORVEX_OBJECT(KPTask_WebView, KPTask)
public:
    KPTask_WebView();
    ~KPTask_WebView() override;

    bool fullScreen() const { return m_fullScreen; }
    void setFullScreen(bool value) { setField<&KPTask_WebView::m_fullScreen>(value); }
    bool safariView() const { return m_safariView; }
    void setSafariView(bool value) { setField<&KPTask_WebView::m_safariView>(value); }
    const Orvex::String& evaluateJavaScriptString() const { return m_evaluateJavaScriptString; }
    void setEvaluateJavaScriptString(Orvex::String value) { setField<&KPTask_WebView::m_evaluateJavaScriptString>(std::move(value)); }
    bool evaluateJavaScriptOnce() const { return m_evaluateJavaScriptOnce; }
    void setEvaluateJavaScriptOnce(bool value) { setField<&KPTask_WebView::m_evaluateJavaScriptOnce>(value); }

    // What to show: a link with a scheme, else HTML. The task's own text (its default) is expanded once;
    // a value from a variable is outside text and is read as it stands. Every mode shows the same page.
    struct Page {
        Orvex::RefPtr<Orvex::URL> link;
        Orvex::String html;
    };
    Page pageForRun(KPActionContext&);
    // The card's page while the card is shown; null otherwise (main thread).
    Orvex::RefPtr<Orvex::WebView> webView() const { return m_webView; }

    void initializeNewTask(int64_t tasksType) override;
    bool isAvailable(int64_t tasksType) const override { return tasksType != 8; }
    bool isVoidTaskFunction() const override { return m_safariView; }
    Orvex::RefPtr<KPVariableClass> primaryVariableType() const override;
    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    void cleanupAfterPerform() override;
    Orvex::String descriptionMarkup() const override;

    bool canClose(KPTaskPrompt&) override { return true; }
    void toForm(KPTaskPrompt&) override;
    void fromForm(KPTaskPrompt&) override;
    void taskPromptWillAppear(KPTaskPrompt&) override;
    bool buttonTapped(Orvex::Button&, KPTaskPrompt&) override;
    void webViewControllerFinished(KPWebViewController&, bool finished) override;
    void didStartNavigation(Orvex::WebView&) override;
    void didFinishNavigation(Orvex::WebView&) override;
    void didChangeTitle(Orvex::WebView&) override;

private:
    // An untitled task's card takes the page's title.
    void showPageTitle(Orvex::WebView&);
    KPTaskResult showInCard(KPRuntimeActionContext&, const Page&, const Orvex::Value& parent);
    KPTaskResult showFullScreen(KPRuntimeActionContext&, const Page&, const Orvex::Value& parent);
    KPTaskResult openInBrowser(KPRuntimeActionContext&, const Page&);
    void updateBackButton();

    bool m_fullScreen { false };
    bool m_safariView { false };
    Orvex::String m_evaluateJavaScriptString;
    bool m_evaluateJavaScriptOnce { false };

    // Run time.
    Orvex::RefPtr<Orvex::WebView> m_webView;
    Orvex::RefPtr<KPTaskPrompt> m_taskPrompt;
    std::function<void()> m_screenDone;
    bool m_evaluatedJavaScript { false };
};
