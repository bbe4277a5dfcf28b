/*
 * Holds an alert's text, actions and text fields, and carries one choice through to its handler.
 * Callers add actions and fields first; loadView then builds an AlertView from them, whose buttons
 * call selectAction. That records the choice at once but leaves the handler to a closure that runs
 * after dismissal, or from the main run loop when nothing presents the alert.
 */
#include "ui/AlertController.h"

#include "loop/RunLoop.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Exception.h"
#include "ui/AlertView.h"
#include "ui/TextField.h"
#include <algorithm>

namespace Orvex {

ORVEX_DEFINE_CLASS_NAMED(AlertController, "UIAlertController",
    b.property<&AlertController::message, &AlertController::setMessage>("message"))

namespace {

constexpr const char* inconsistency = "NSInternalInconsistencyException";

} // namespace

AlertController::AlertController(const String& title, const String& message, Style style)
    : m_message(message)
    , m_style(style)
{
    setTitle(title);
}

void AlertController::addAction(RefPtr<AlertAction> action)
{
    if (!action)
        return;
    if (action->style() == AlertAction::Style::Cancel && cancelAction())
        throw Exception(
            inconsistency, "UIAlertController can only have one action with a style of UIAlertActionStyleCancel");
    m_actions.push_back(std::move(action));
}

RefPtr<AlertAction> AlertController::actionWithTitle(const String& title) const
{
    auto found
        = std::find_if(m_actions.begin(), m_actions.end(), [&](auto& action) { return action->title() == title; });
    return found == m_actions.end() ? nullptr : *found;
}

RefPtr<AlertAction> AlertController::cancelAction() const
{
    auto found = std::find_if(
        m_actions.begin(), m_actions.end(), [](auto& action) { return action->style() == AlertAction::Style::Cancel; });
    return found == m_actions.end() ? nullptr : *found;
}

void AlertController::setPreferredAction(RefPtr<AlertAction> action)
{
    // The preferred action must already have been added, otherwise the call leaves the old
    // preference in place; null clears it.
    if (action && std::find(m_actions.begin(), m_actions.end(), action) == m_actions.end())
        return;
    m_preferredAction = std::move(action);
}

void AlertController::addTextFieldWithConfigurationHandler(const TextFieldConfiguration& configuration)
{
    if (m_style != Style::Alert)
        throw Exception(
            inconsistency, "Text fields can only be added to an alert controller of style UIAlertControllerStyleAlert");
    auto field = make<TextField>();
    // The caller configures the field before it joins the list, so if the configuration throws, no
    // half-prepared field is left behind.
    if (configuration)
        configuration(*field);
    m_textFields.push_back(std::move(field));
}

void AlertController::loadView()
{
    // AlertView reads the texts, fields and actions once, in its constructor, so actions added
    // after this get no button in it.
    setView(make<AlertView>(*this));
}

bool AlertController::selectAction(const AlertAction& action)
{
    if (m_selectedAction || !action.isEnabled())
        return false;
    // Matches by identity, not by title, so another alert's action with the same title is refused.
    auto found = std::find(m_actions.begin(), m_actions.end(), &action);
    if (found == m_actions.end())
        return false;
    // Set before the dismissal starts, so a second tap while the alert is still going away returns
    // false.
    m_selectedAction = *found;
    RefPtr<AlertController> protect(this);
    // The closure's own reference keeps the alert alive until the handler has run, even if
    // dismissal drops the others. Releasing the unchosen handlers afterwards frees whatever they
    // captured.
    auto answer = [protect] {
        protect->m_selectedAction->performHandler();
        for (auto& each : protect->m_actions)
            each->releaseHandler();
    };
    if (presentingViewController())
        dismissViewController(true, std::move(answer));
    else
        RunLoop::main().post(std::move(answer));
    return true;
}

} // namespace Orvex
