#pragma once

#include "ui/NavigationController.h"
#include <vector>

namespace Orvex {
class Image;
class Set;
} // namespace Orvex

class KPFileTableViewController;
class KPFileViewControllerDelegate;
class KPFileViewDataSource;

// The file browser as its caller sees it: a stack of folder levels (`KPFileTableViewController`) over
// one file source, whose root level holds the settings. It dismisses itself and then tells its delegate
// once. It also keeps the table of file-type icons that tasks and previews show files by. Main thread only.
class KPFileViewController final : public Orvex::NavigationController {
    ORVEX_OBJECT(KPFileViewController, Orvex::NavigationController)
public:
    // Each level fills the stack's navigation bar and toolbar.
    KPFileViewController() { setToolbarHidden(false); }
    // The browser of the "Utility" storyboard, its root level included.
    static Orvex::RefPtr<KPFileViewController> newInstance();

    // Done with nothing chosen asks whether to return all files.
    bool promptToReturnAll() const { return m_promptToReturnAll; }
    void setPromptToReturnAll(bool flag) { m_promptToReturnAll = flag; }

    // The root level, which the settings below are forwarded to.
    Orvex::RefPtr<KPFileTableViewController> rootLevel() const;
    void setBrowserTitle(const Orvex::String&);
    void setPrompt(const Orvex::String&);
    void setDataSource(Orvex::RefPtr<KPFileViewDataSource>);
    // Not owned: the delegate outlives the browser or clears itself first.
    void setFileViewControllerDelegate(KPFileViewControllerDelegate*);
    void setSingleSelection(bool);
    void setFolder(const Orvex::String&);
    Orvex::RefPtr<Orvex::Set> selectedFiles() const;
    void setDoneButtonTitle(const Orvex::String&);
    void setCancelButtonTitle(const Orvex::String&);

    // File-type icons by lower-cased extension.
    static void addThumbnail(const std::vector<Orvex::String>& extensions, const Orvex::String& imageName);
    // The icon's image name for the text's extension, "document" when none is listed.
    static Orvex::String thumbnailFileName(const Orvex::String& file);
    // Null when the bundle has no image of that name.
    static Orvex::RefPtr<Orvex::Image> thumbnail(const Orvex::String& file);

private:
    bool m_promptToReturnAll { false };
};
