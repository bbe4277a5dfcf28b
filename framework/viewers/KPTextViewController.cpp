/*
 * Shows one text in a text view and reports the outcome to a delegate. A text set before the view
 * loads waits in m_text until loadView copies it into the text view; from then on the text view
 * holds the current text, while m_startText keeps the value that dirty() compares with. The bar
 * buttons leave through doSave or doCancel and then finish, which reports once the screen has
 * closed; leaving by Back is reported from viewDidDisappear. Both routes share m_finished, so that
 * one closing is not reported twice.
 */
#include "viewers/KPTextViewController.h"

#include "engine/KPControllerRootView.h"
#include "engine/KPUtilityStoryboard.h"
#include "runtime/ClassBuilder.h"
#include "services/KPScreenCalls.h"
#include "loop/RunLoop.h"
#include "ui/AlertController.h"
#include "ui/Appearance.h"
#include "ui/BarButtonItem.h"
#include "ui/NavigationController.h"
#include "ui/NavigationItem.h"
#include "ui/SystemColors.h"
#include "ui/TextView.h"
#include "ui/ViewAnimation.h"
#include "utilities/UIAlertControllerExtended.h"
#include "viewers/KPViewerScreens.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTextViewController)

RefPtr<KPTextViewController> KPTextViewController::newInstance()
{
    return KPUtilityStoryboard::instantiate<KPTextViewController>();
}

void KPTextViewController::loadView()
{
    // The layout callback holds the controller weakly: the controller owns this root view, and a
    // strong reference back would keep both alive.
    auto screen = make<KPControllerRootView>([weak = WeakPtr<KPTextViewController>(RefPtr<KPTextViewController>(this))] {
        if (auto self = weak.strongRef(); self && self->m_textView)
            self->m_textView->setFrame(self->view()->bounds());
    });
    screen->setBackgroundColor(SystemColors::systemBackground(Appearance::currentInterfaceStyle()));
    m_textView = make<TextView>();
    m_textView->setAccessibilityIdentifier("edtText");
    m_textView->setFont(Font::named("System", 17));
    m_textView->setTextColor(SystemColors::label(Appearance::currentInterfaceStyle()));
    m_textView->setTextContainerInset({ 8, 12, 8, 12 });
    m_textView->setText(m_text);
    m_textView->setEditable(!m_readOnly);
    screen->addSubview(m_textView);
    setView(screen);
}

RefPtr<TextView> KPTextViewController::edtText()
{
    // Asking for the view first gives loadView the chance to create the text view, so callers may
    // use this before the screen is shown.
    view();
    return m_textView;
}

String KPTextViewController::text()
{
    return m_textView ? m_textView->text() : m_text;
}

void KPTextViewController::setText(const String& text)
{
    m_text = text;
    m_startText = text;
    if (m_textView)
        m_textView->setText(text);
}

void KPTextViewController::setReadOnly(bool flag)
{
    m_readOnly = flag;
    if (m_textView)
        m_textView->setEditable(!flag);
}

bool KPTextViewController::dirty()
{
    String current = text();
    // An empty text becomes null and so counts as changed whatever it started as: clearing "abc"
    // is a change, and Cancel on an untouched empty screen still asks its question.
    if (current.isEmpty())
        current = String();
    // No text and an empty starting text differ, as the platform's comparison of nil has it.
    if (current.isNull())
        return true;
    return current != m_startText;
}

void KPTextViewController::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    edtText()->setEditable(!m_readOnly);
    if (auto navigation = navigationController())
        navigation->setToolbarHidden(true);
    // Decided again at each appearance from the text at that moment; the other branch removes
    // buttons that an earlier appearance may have set.
    if (!m_readOnly && (m_isNew || text().isEmpty())) {
        auto cancel = BarButtonItem::withSystemItem(BarButtonItem::SystemItem::Cancel, KPScreenCalls::senderAction(*this, &KPTextViewController::doCancel));
        cancel->setAccessibilityIdentifier("cancel");
        auto done = BarButtonItem::withTitle(m_doneButtonTitle.isEmpty() ? String("Add") : m_doneButtonTitle,
            BarButtonItem::Style::Done, KPScreenCalls::senderAction(*this, &KPTextViewController::doSave));
        done->setAccessibilityIdentifier("done");
        navigationItem().setLeftBarButtonItem(cancel);
        navigationItem().setRightBarButtonItem(done);
    } else {
        navigationItem().setLeftBarButtonItems({});
        navigationItem().setRightBarButtonItems({});
    }
}

void KPTextViewController::viewDidAppear(bool animated)
{
    ViewController::viewDidAppear(animated);
    if (!m_readOnly)
        edtText()->becomeFirstResponder();
}

// Reports an existing text left by Back. A parent that is still set means the screen is only
// covered by another one, so nothing is reported yet; a new text is reported through finish alone.
void KPTextViewController::viewDidDisappear(bool animated)
{
    ViewController::viewDidDisappear(animated);
    // A screen that closed through its buttons has reported already; it reports once.
    if (m_isNew || m_finished || parentViewController())
        return;
    m_finished = true;
    // The read-only test comes first because an empty text would otherwise read as dirty and be
    // reported as changed.
    bool changed = !m_readOnly && dirty();
    if (auto* delegate = m_delegate.get())
        delegate->textViewControllerFinished(*this, changed);
}

// The flag is set before closing, so the disappearance that follows does not report as well and
// further button taps are ignored. The completion holds the controller strongly until the delegate
// has been told.
void KPTextViewController::finish(bool saved)
{
    m_finished = true;
    KPViewerScreens::close(*this, [self = RefPtr(this), saved] {
        if (auto* delegate = self->m_delegate.get())
            delegate->textViewControllerFinished(*self, saved);
    });
}

void KPTextViewController::doSave()
{
    if (m_finished)
        return;
    if (auto* delegate = m_delegate.get()) {
        // Any message that is not null, even an empty one, stops the save; m_finished is still
        // false then, so the person can edit on and try again.
        String message = delegate->textViewControllerCheckText(*this, text());
        if (!message.isNull()) {
            if (auto alert = UIAlertControllerExtended::alertWithTitle(title(), message))
                presentViewController(alert, true);
            return;
        }
    }
    finish(true);
}

void KPTextViewController::doCancel()
{
    if (m_finished)
        return;
    if (!dirty()) {
        finish(false);
        return;
    }
    // Yes goes through doSave, so the delegate's check can still refuse the text; No skips that
    // check and reports false.
    KPViewerScreens::askToSaveChanges(*this, "Text was changed. Would you like to save changes?",
        [self = RefPtr(this)] { self->doSave(); }, [self = RefPtr(this)] { self->finish(false); });
}
