#pragma once

#include "engine/KPAsyncTaskEnd.h"
#include "engine/KPTask.h"
#include "engine/KPTaskPromptDelegate.h"
#include "forms/KPPropertyEditorDelegate.h"
#include "viewers/KPChooserViewDelegate.h"
#include "runtime/Color.h"
#include "tasks/KPOptionTable.h"
#include <memory>
#include <vector>

namespace Orvex {
class Image;
}

class KPCloudShareService;
class KPCloudShareServiceFactory;
class KPPostViewController;

// Share on: posts text, images and links to a social or note service. Facebook, Twitter and the two
// Weibos go through the system's compose sheet, which this platform lacks; Evernote, Flickr and the
// unnamed type 6 go through a share service of the installed factory, after the person has seen and
// edited the post on the post screen in the task's prompt.
class KPTask_CloudShare final : public KPTask
    , public KPTaskPromptDelegate
    , public KPPropertyEditorDelegate
    , public KPChooserViewDelegate {
    ORVEX_OBJECT(KPTask_CloudShare, KPTask)
public:
    KPTask_CloudShare();
    ~KPTask_CloudShare() override;

    static const KPOptionTable& shareTypeTable();
    static size_t shareTypeCount();
    // Null for a number outside the table.
    static Orvex::String shareTypeName(int64_t shareType);
    static const KPOptionTable& returnLinkTable();

    static void setCloudShareServiceFactory(std::shared_ptr<KPCloudShareServiceFactory>);
    static std::shared_ptr<KPCloudShareServiceFactory> cloudShareServiceFactory();

    int64_t shareType() const { return m_shareType; }
    void setShareType(int64_t type) { setField<&KPTask_CloudShare::m_shareType>(type); }
    const Orvex::String& shareTypeVariable() const { return m_shareTypeVariable; }
    void setShareTypeVariable(Orvex::String name) { setField<&KPTask_CloudShare::m_shareTypeVariable>(std::move(name)); }
    const Orvex::String& shareTitle() const { return m_shareTitle; }
    void setShareTitle(Orvex::String text) { setField<&KPTask_CloudShare::m_shareTitle>(std::move(text)); }
    const Orvex::String& shareText() const { return m_shareText; }
    void setShareText(Orvex::String text) { setField<&KPTask_CloudShare::m_shareText>(std::move(text)); }
    const Orvex::String& attachments() const { return m_attachments; }
    void setAttachments(Orvex::String names) { setField<&KPTask_CloudShare::m_attachments>(std::move(names)); }
    const Orvex::String& urls() const { return m_urls; }
    void setUrls(Orvex::String names) { setField<&KPTask_CloudShare::m_urls>(std::move(names)); }
    const Orvex::String& topic() const { return m_topic; }
    void setTopic(Orvex::String text) { setField<&KPTask_CloudShare::m_topic>(std::move(text)); }
    const Orvex::String& tags() const { return m_tags; }
    void setTags(Orvex::String text) { setField<&KPTask_CloudShare::m_tags>(std::move(text)); }
    int64_t returnLink() const { return m_returnLink; }
    void setReturnLink(int64_t link) { setField<&KPTask_CloudShare::m_returnLink>(link); }

    // The share type for this run: the variable's whole number when it is 0 to 5, else the stored one.
    int64_t smartShareType() const;
    // The attachment variables: "attachments", else none when the text names the input, else the input.
    Orvex::String smartAttachments() const;
    // The expanded text; the input's text when that is empty and nothing is attached.
    Orvex::String smartShareText();
    // The post as the service sends it: the title and the text as the person left them on the post screen.
    const Orvex::String& postTitle() const { return m_postTitle; }
    const Orvex::String& postText() const { return m_postText; }
    // The post screen of the run, while its prompt is up; its `attachments` are the thumbnails.
    Orvex::RefPtr<KPPostViewController> postViewController() const;
    // Called once by the service, on any thread, when its post or its no-account prompt is over, with
    // the post's result, the reason of a failure and, for a returned link, the link: closes the prompt
    // (which resumes the run) or resumes the run, which takes them over. An end that comes after the
    // person cancelled, or after the run went on, changes nothing.
    void shareFinished(KPTaskResult, Orvex::String failMessage = {}, Orvex::Value link = {});
    bool isShareTitleMandatory() const { return smartShareType() == 2; }
    // The post screen's thumbnails fit this many points.
    static Orvex::Size thumbnailSize() { return { 50, 50 }; }

    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    void cleanupAfterPerform() override;
    bool isAvailable(int64_t tasksType) const override { return tasksType != 8; }
    bool takesInput() const override;
    Orvex::String defaultTitle() const override;
    Orvex::String taskFunctionName() const override;
    Orvex::String decorationAppUID() const override;
    Orvex::RefPtr<KPVariableClass> primaryVariableType() const override;
    Orvex::String descriptionMarkup() const override;

    // KPTaskPromptDelegate
    bool canClose(KPTaskPrompt&) override;
    void toForm(KPTaskPrompt&) override;
    void fromForm(KPTaskPrompt&) override;
    void taskPromptDidAppear(KPTaskPrompt&) override;
    void taskPromptWillDisappear(KPTaskPrompt&) override;
    void taskPromptCancelled(KPTaskPrompt&) override;

    // The accessory buttons of "topic" and "tags" open a chooser of the service's albums or notebooks,
    // or tags, for Evernote and Flickr (the share type chosen in the editor); `editor` is the form.
    void obtainPropertyDescriptors() override;
    void propertyEditorButtonTapped(KPPropertyEditor&, Orvex::Object* button, KPPropertyDescriptor&, Orvex::Object* editor) override;
    void propertyEditorPropertyValueChanged(KPPropertyEditor&, KPPropertyDescriptor&, const Orvex::Value&, Orvex::Object*) override { }
    Orvex::String itemName(const Orvex::Value& item, KPChooserView&) override;
    Orvex::String itemDescription(const Orvex::Value&, KPChooserView&) override { return {}; }
    void itemsChosen(Orvex::Array& selectedItems, KPChooserView&) override;
    void itemSelected(const Orvex::Value& item, KPChooserView&) override;

private:
    // An attached value's picture on the post screen: an image fitted to the thumbnail size (never
    // enlarged), else the file-type icon of its name; plain text and links show none.
    void addThumbnail(const Orvex::Value&, std::vector<Orvex::RefPtr<Orvex::Image>>&) const;

    int64_t m_shareType { 0 };
    Orvex::String m_shareTypeVariable;
    Orvex::String m_shareTitle;
    Orvex::String m_shareText;
    Orvex::String m_attachments;
    Orvex::String m_urls;
    Orvex::String m_topic;
    Orvex::String m_tags;
    int64_t m_returnLink { 0 };
    Orvex::String m_postTitle;
    Orvex::String m_postText;
    std::shared_ptr<KPCloudShareService> m_service;
    Orvex::RefPtr<KPPostViewController> m_postViewController;
    int32_t m_addedItems { 0 };
    // The service's end, kept until the run thread has woken; it also knows the prompt while it is up.
    KPAsyncTaskEnd m_end;
};
