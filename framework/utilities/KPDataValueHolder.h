#pragma once

#include "utilities/KPResourceValueHolder.h"

namespace Orvex {
class Data;
class Dictionary;
} // namespace Orvex

// A resource whose value is a block of bytes (or, for a holder of the URL type, a link whose contents
// are the bytes). The bytes are kept in memory and in a data file of the action's data-cache folder,
// Documents/"Data Cache"/<action uid>/<valueID>.<extension of the type>, written when the holder is
// stored and read again on first use after loading. A holder whose context names no action has no data
// file: it keeps its bytes in memory only and stays dirty.
class KPDataValueHolder final : public KPResourceValueHolder {
    ORVEX_OBJECT(KPDataValueHolder, KPResourceValueHolder)
public:
    KPDataValueHolder() = default;
    // A dirty holder of the bytes with a fresh UUID, no name; `loadURL` NO.
    KPDataValueHolder(Orvex::Value bytes, Orvex::String uti);
    // A dirty holder of the bytes with a fresh UUID; without a name, a vCard is named after its card
    // ("FN" with ".vcf"); `loadURL` YES.
    KPDataValueHolder(
        Orvex::Value bytes, Orvex::String uti, Orvex::String name, Orvex::RefPtr<Orvex::Dictionary> metadata);

    static Orvex::RefPtr<KPDataValueHolder> holderWithData(Orvex::Value bytes, const Orvex::String& uti);
    static Orvex::RefPtr<KPDataValueHolder> holderWithData(
        Orvex::Value bytes, const Orvex::String& uti, const Orvex::String& name);
    static Orvex::RefPtr<KPDataValueHolder> holderWithData(Orvex::Value bytes, const Orvex::String& uti,
        const Orvex::String& name, Orvex::RefPtr<Orvex::Dictionary> metadata);

    // Any value a workflow may hold as a data, URL or resource holder (or the holder itself); nil for
    // values that have no bytes. Texts naming files are honoured only for files in the system's own
    // folders (documents, containers, temporary folder).
    static Orvex::RefPtr<KPResourceValueHolder> holderWithValue(const Orvex::Value&, bool loadFile = true);

    bool preferRawValue() const override { return true; }
    Orvex::RefPtr<Orvex::Object> clone() const override;
    void setupWithUTI(const Orvex::String& uti, const Orvex::String& name, Orvex::RefPtr<Orvex::Dictionary> metadata);
    // "Data<name>", or "Data<uti>" without a name.
    Orvex::String description() const override;

    // The path of the data file; null when the context names no action or the identity cannot name a file.
    Orvex::String dataFile() const;
    bool usesAsset(const Orvex::String& path) const override;

    // The bytes in memory, else read from the data file (and kept); nil when there are none.
    Orvex::Value value() const override;
    void setValue(Orvex::Value) override;
    // The bytes to hand out: for the URL type, the link's contents (`loadURL`) or its text; nil when
    // there are none.
    Orvex::RefPtr<Orvex::Data> data() const;
    Orvex::String asString() const;
    Orvex::String asPDFString() const;
    Orvex::Value asJSON() const;
    Orvex::String asBase64EncodedString() const;

    // Writes `data` to the data file when dirty (atomically, the folder made when missing); the holder
    // stays dirty when there is nothing to write, no data file, or the write fails.
    Orvex::RefPtr<Orvex::Dictionary> store(const Orvex::Value& context) const override;
    // Data files go with the action's data-cache folder.
    void removeAssets() override { }

    Orvex::Value activityPlaceholderItem() const override;
    Orvex::Value activityItem() const override;

    bool dirty() const;
    void setDirty(bool);
    bool loadURL() const;
    void setLoadURL(bool);
    bool quickLook() const;
    void setQuickLook(bool);
    Orvex::RefPtr<Orvex::Dictionary> metadata() const;
    void setMetadata(Orvex::RefPtr<Orvex::Dictionary>);
    void setName(Orvex::String) override;
    void setUti(Orvex::String) override;

protected:
    bool valueIDNamesFiles() const override { return true; }

private:
    mutable std::mutex m_dataLock;
    mutable bool m_dirty { false };
    bool m_loadURL { false };
    bool m_quickLook { false };
    Orvex::RefPtr<Orvex::Dictionary> m_metadata;
    mutable Orvex::String m_description;
};
