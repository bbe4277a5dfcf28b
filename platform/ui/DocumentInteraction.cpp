/*
 * Gives access to the installed "Open In" menu, with a default that reports that no application
 * can take the file.
 */
#include "ui/DocumentInteraction.h"

#include "core/InstalledInstance.h"
#include "loop/RunLoop.h"

namespace Orvex {

namespace {

class NoDocumentInteraction final : public DocumentInteraction {
public:
    void presentOpenInMenu(const URL&, const String&, Completion completion) override
    {
        // Posted rather than called directly, so the completion doesn't run inside the caller's
        // own call.
        RunLoop::main().post([completion = std::move(completion)] { completion(Outcome::NoApplication); });
    }
};

// Initialised at compile time, so it doesn't depend on the order of static initialisers.
constinit InstalledInstance<DocumentInteraction, NoDocumentInteraction> installedDocumentInteraction;

} // namespace

RefPtr<DocumentInteraction> DocumentInteraction::current()
{
    return installedDocumentInteraction.get();
}

void DocumentInteraction::install(RefPtr<DocumentInteraction> interaction)
{
    installedDocumentInteraction.install(std::move(interaction));
}

} // namespace Orvex
