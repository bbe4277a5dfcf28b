#pragma once

#include "viewers/KPDataDescriptor.h"
#include "viewers/KPTextViewControllerDelegate.h"
#include <functional>

class KPNamedValue;

// Named values (type 24): "name = " over the value, made and edited in the named-value editor. Clients
// may style the lines with blocks of their own.
class KPDataDescriptor_NamedValue final : public KPDataDescriptor, public KPTextViewControllerDelegate {
    ORVEX_OBJECT(KPDataDescriptor_NamedValue, KPDataDescriptor)
public:
    KPDataDescriptor_NamedValue() = default;

    using FormatBlock = std::function<Orvex::RefPtr<Orvex::AttributedString>(const KPNamedValue&)>;

    // The styled title of the variable-setting tasks: "variable::type =" with the parts tagged, or
    // "variable =" without a type; an empty name takes the default name, a name without a type the
    // default type.
    static FormatBlock createFormatAttributedTitleForVariable(const Orvex::String& defaultName, const Orvex::String& defaultType);
    // The markup that block turns into styled text.
    static Orvex::String formatTitleMarkup(const KPNamedValue&, const Orvex::String& defaultName, const Orvex::String& defaultType);

    // Reads "%@ = " while empty.
    Orvex::String titleFormat() const;
    void setTitleFormat(const Orvex::String& format) { m_titleFormat = format; }
    const Orvex::String& defaultName() const { return m_defaultName; }
    void setDefaultName(const Orvex::String& name) { m_defaultName = name; }
    bool hasFormatAttributedTitle() const { return bool(m_formatAttributedTitle); }
    void setFormatAttributedTitle(FormatBlock block) { m_formatAttributedTitle = std::move(block); }
    void setFormatAttributedSubTitle(FormatBlock block) { m_formatAttributedSubTitle = std::move(block); }

    // The named-value editor's report.
    void namedValueEditorFinished(KPNamedValue*, bool isNew, bool success);

    const Orvex::ClassInfo& dataClass() const override;
    Orvex::String titleForData(const Orvex::Value&) override;
    Orvex::String subTitleForData(const Orvex::Value&) override;
    Orvex::RefPtr<Orvex::AttributedString> attributedTitleForData(const Orvex::Value&) override;
    Orvex::RefPtr<Orvex::AttributedString> attributedSubTitleForData(const Orvex::Value&) override;
    bool canCreateData(const Orvex::Array*) override { return true; }
    void createData(Orvex::ViewController* parent) override;
    bool canPreviewData(const Orvex::Value&, const Orvex::Array*) override { return true; }
    void previewData(const Orvex::Value&, const Orvex::String& dataName, Orvex::ViewController* parent) override;
    bool canEditData(const Orvex::Value&, const Orvex::Array*) override { return true; }
    void editData(const Orvex::Value&, uint64_t index, Orvex::ViewController* parent) override;

    void textViewControllerFinished(KPTextViewController&, bool) override { }

private:
    void editNamedValue(KPNamedValue*, Orvex::ViewController* parent);

    uint64_t m_dataIndex { 0 };
    Orvex::String m_titleFormat;
    Orvex::String m_defaultName;
    FormatBlock m_formatAttributedTitle;
    FormatBlock m_formatAttributedSubTitle;
};
