#pragma once

// The screen above an editor that offers help for what is being edited (the host application's task
// editor), as editors reach it: the nearest parent or sibling view controller conforming to it. No class
// of this framework adopts it. Main thread.
class KPHelpHost {
public:
    static constexpr const char* protocolName = "KPHelpHost";
    virtual ~KPHelpHost() = default;
    virtual void showHelp() = 0;
};
