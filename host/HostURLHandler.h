#pragma once

#include "engine/KPURLHandler.h"
#include <mutex>
#include <string>

// The tasks' link handler of `orvex`: a link a task opened goes, once its run has ended, to the router
// when it is one of ours ("orvex:"), else to the desktop's opener. Without an opener, or when the opener
// fails, the link is not opened and the reason is kept for the command's exit status.
class HostURLHandler final : public KPURLHandler {
public:
    void openURL(const Orvex::String& link, KPTask*, const Orvex::String& errorTitle) override;

    // Why the last link could not be opened; empty when every link was opened.
    std::string failure() const;

private:
    mutable std::mutex m_lock;
    std::string m_failure;
};
