#pragma once

#include "viewers/KPInspectViewController.h"
#include "viewers/KPListEditorDelegate.h"
#include "viewers/KPNamedValueEditorDelegate.h"
#include "ui/PopoverPresentationController.h"
#include "ui/ViewController.h"
#include <map>

class KPInspectListEditor;
class KPRuntimeActionContext;
namespace Orvex {
class BarButtonItem;
class NavigationController;
class Toolbar;
}

// The run inspector's screen ("inspectViewController"): the entries of a waiting run as a list, as
// photos, as text or as JSON, with Cancel, options, Mute and Resume in its toolbar. The delegate (the
// breakpoint) hears how the inspection ends.
class KPInspectScreen final : public Orvex::ViewController
    , public KPListEditorDelegate
    , public KPNamedValueEditorDelegate
    , public Orvex::PopoverPresentationControllerDelegate {
    ORVEX_OBJECT(KPInspectScreen, Orvex::ViewController)
public:
    static constexpr const char* screenIdentifier = "inspectViewController";
    static Orvex::RefPtr<KPInspectScreen> newInstance();
    // Inspect entries as JSON: key -> value, values JSON cannot hold written as their description. Null
    // when the data has no JSON form (a text alone).
    static Orvex::String jsonText(const Orvex::Value& data);

    KPInspectScreen();
    ~KPInspectScreen() override;

    const std::shared_ptr<KPInspectViewControllerDelegate>& delegate() const { return m_delegate; }
    void setDelegate(std::shared_ptr<KPInspectViewControllerDelegate> delegate) { m_delegate = std::move(delegate); }
    int64_t inspectType() const { return m_inspectType; }
    void setInspectType(int64_t type) { m_inspectType = type; }
    const Orvex::Value& data() const { return m_data; }
    void setData(Orvex::Value data) { m_data = std::move(data); }
    bool mute() const { return m_mute; }
    void setMute(bool);
    KPRuntimeActionContext* actionContext() const { return m_actionContext.get(); }
    void setActionContext(KPRuntimeActionContext*);
    void setTitle(const Orvex::String& title, const Orvex::String& variable);
    using Orvex::ViewController::setTitle;

    Orvex::BarButtonItem& btnCancel();
    Orvex::BarButtonItem& btnOptions();
    Orvex::BarButtonItem& btnMute();
    Orvex::BarButtonItem& btnResume();
    Orvex::NavigationController& container();
    // The list shown in the list modes; null in text and JSON modes.
    KPInspectListEditor* listEditor() const { return m_listEditor.get(); }

    void doResume();
    void doCancel();
    void doMute();
    // The toolbar's buttons stay disabled from here until the options screen has gone.
    void doOptions();
    void optionsDidDisappear();
    void updateButtons();
    // `chosen`: the person just picked the type in the options.
    void updateContent(bool chosen);

    void listEditorFinished(KPListEditor&, bool) override { }
    void listEditorEditWillStart(KPListEditor&, const Orvex::Value&, Orvex::ViewController&, KPDataDescriptor&) override;

    void namedValueEditorFinished(KPNamedValueEditor&, bool saved) override;
    std::vector<Orvex::String> namedValueEditorListVariables(KPNamedValueEditor&, Orvex::View&) override;
    std::vector<Orvex::String> namedValueEditorVariableProperties(
        KPNamedValueEditor&, const Orvex::String& variable, Orvex::RefPtr<KPVariableClass>* returnVariableType) override;
    std::optional<int64_t> namedValueEditorKeyboardTypeForName(KPNamedValueEditor&) override;
    std::optional<int64_t> namedValueEditorKeyboardTypeForValue(KPNamedValueEditor&) override;

    // The options stay a popover on every device.
    std::optional<Orvex::ModalPresentationStyle> adaptivePresentationStyleForPresentationController(
        Orvex::PopoverPresentationController&) override
    {
        return Orvex::ModalPresentationStyle::None;
    }

protected:
    void loadView() override;
    void viewWillAppear(bool animated) override;

private:
    void layout();
    void showText(const Orvex::String&);
    void inspectAsList(const Orvex::Array&, int64_t dataType);
    bool answers(int32_t answer) const { return m_delegate && (m_delegate->answers() & answer); }
    bool canMute() const;
    void setButtonsEnabled(bool);

    std::shared_ptr<KPInspectViewControllerDelegate> m_delegate;
    int64_t m_inspectType { 0 };
    Orvex::Value m_data;
    bool m_mute { false };
    Orvex::RefPtr<KPRuntimeActionContext> m_actionContext;
    std::map<Orvex::String, Orvex::String> m_variableTitles;
    Orvex::RefPtr<Orvex::Toolbar> m_toolbar;
    Orvex::RefPtr<Orvex::BarButtonItem> m_btnCancel;
    Orvex::RefPtr<Orvex::BarButtonItem> m_btnOptions;
    Orvex::RefPtr<Orvex::BarButtonItem> m_btnMute;
    Orvex::RefPtr<Orvex::BarButtonItem> m_btnResume;
    Orvex::RefPtr<Orvex::NavigationController> m_container;
    Orvex::RefPtr<KPInspectListEditor> m_listEditor;
    // The named-value editor's own delegate while this screen stands in for it.
    KPNamedValueEditorDelegate* m_editorDelegate { nullptr };
    Orvex::RefPtr<Orvex::Object> m_editorDelegateKeeper;
};
