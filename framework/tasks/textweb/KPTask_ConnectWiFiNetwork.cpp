/*
 * Joins a Wi-Fi network through a service that answers by callback, and holds the task until the
 * answer is there. The name and password are settled and their macros expanded first, then the
 * request is applied, and the callback passes its code to the waiting task through a shared
 * outcome. A code of zero is not enough for success: the network must also show up among the
 * current ones. Storing and resolving the password use the same prefix and have to keep doing so.
 */
#include "tasks/textweb/KPTask_ConnectWiFiNetwork.h"

#include "engine/KPRuntimeActionContext.h"
#include "loop/ConditionWait.h"
#include "model/KPFieldTableBuilder.h"
#include "net/WiFiConfiguration.h"
#include "runtime/Format.h"
#include "runtime/Log.h"
#include "tasks/textweb/KPSecretReference.h"
#include <atomic>
#include <memory>

using namespace Orvex;

// clang-format off
ORVEX_DEFINE_CLASS(KPTask_ConnectWiFiNetwork,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Connect to WiFi Network", .taskFunctionName = "connectWiFiNetwork", .isVoidTaskFunction = true });
    table.hide(KPTaskRows::value);
    table.group();
    table.field<&KPTask_ConnectWiFiNetwork::m_name>("name").expanded()
        .form("Name", KPEditors::text("input if left blank", 2));
    table.field<&KPTask_ConnectWiFiNetwork::m_password>("password").setter<&KPTask_ConnectWiFiNetwork::setPassword>()
        .form("Password", KPEditors::text("password", 2).secure());
    table.field<&KPTask_ConnectWiFiNetwork::m_isWEP>("isWEP")
        .form("Is WEP", KPEditors::boolean()))
// clang-format on

namespace {
const char* const wifiSecretPrefix = "connectWiFiNetwork.password.";
}

void KPTask_ConnectWiFiNetwork::setPassword(String value)
{
    // The field holds what store returns, not the typed text, so reading m_password directly may
    // give a reference.
    setField<&KPTask_ConnectWiFiNetwork::m_password>(KPSecretReference::store(value, wifiSecretPrefix));
}

String KPTask_ConnectWiFiNetwork::resolvedPassword() const
{
    return KPSecretReference::resolve(m_password, wifiSecretPrefix);
}

bool KPTask_ConnectWiFiNetwork::checkWiFIConnection(const String& name) const
{
    for (const String& current : WiFiConfiguration::current()->currentNetworkNames()) {
        if (current == name)
            return true;
    }
    return false;
}

String KPTask_ConnectWiFiNetwork::descriptionMarkup() const
{
    String network = m_name.isEmpty() ? taggedVariable(inVariableTitle()) : taggedText(m_name);
    return format("Connect to a '%@' WiFi Network", { Value(network) });
}

KPTaskResult KPTask_ConnectWiFiNetwork::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    auto* run = keepRunContext(context);
    if (!run)
        return KPTaskResult::Failed;
    String name = m_name.isEmpty() ? String() : run->expandMacro(m_name, true);
    // An empty field and a macro that expands to nothing both fall back to the input's text.
    if (name.isEmpty()) {
        Value input = valueForInVariable();
        name = input ? input.description() : String();
    }
    if (name.isEmpty()) {
        run->setTaskResult(KPTaskResult::Failed);
        showMessageWithTitleAndWait("Error", "Network name must be specified");
        return KPTaskResult::Failed;
    }
    WiFiConfiguration::Network network;
    network.name = name;
    // A password from an older record still reads as text; a reference reads from the store. Either way
    // its macros are expanded.
    String password = m_password.startsWith(KPSecretReference::prefix) ? resolvedPassword() : m_password;
    network.passphrase = password.isEmpty() ? String() : run->expandMacro(password, true);
    // Without a passphrase the network is requested as an open one, whatever the WEP setting says.
    network.isWEP = m_isWEP && !network.passphrase.isEmpty();

    // Shared between perform and the callback, because an answer may arrive after the wait has run
    // out and perform has returned.
    struct Outcome {
        ConditionWait done;
        std::atomic<int64_t> code { 0 };
    };
    auto outcome = std::make_shared<Outcome>();
    WiFiConfiguration::current()->apply(network, [outcome](int64_t code, const String& message) {
        if (code != 0)
            Log::write("Connect to WiFi Network: %@ (%@)", { Value(message), Value(code) });
        // Stored before resume, so that the woken task reads this answer's code.
        outcome->code = code;
        outcome->done.resume();
    });
    // Without an answer the code would still be 0, which reads as no error, so this case has to
    // leave before the code is looked at.
    if (outcome->done.wait(std::chrono::seconds(120)) != ConditionWait::Result::Resumed) {
        run->setTaskResult(KPTaskResult::Failed);
        return KPTaskResult::Failed;
    }
    int64_t code = outcome->code;
    bool joined = code == WiFiConfiguration::alreadyAssociated || (code == 0 && checkWiFIConnection(name));
    KPTaskResult result = joined ? KPTaskResult::Success : KPTaskResult::Failed;
    run->setTaskResult(result);
    return result;
}
