#pragma once

#include "model/KPSerializable.h"
#include "runtime/Value.h"
#include "runtime/WeakPtr.h"
#include <mutex>

class KPActionContext;

// Stands in a workflow variable for a value that is too large, costly or volatile to keep in the stored
// action (a contact, an image, data, a calendar item, a media item): it keeps the value's identity,
// `valueID`, and loads the value on first use. Stored as {"$class$", "valueID"} plus the fields of its
// kind; the loaded value and the context are never stored.
//
// The context that stores the holder binds it (weakly); moving it to another context, or taking it out
// of one, resets what it cached. Keys the holder does not have itself are read from and written to its
// value, so property paths in macros reach the value through the holder.
//
// `valueID` and `value` are each read and written indivisibly; lazy loads of the kinds are not guarded.
class KPValueHolder : public Orvex::Object, public KPSerializable {
    ORVEX_OBJECT(KPValueHolder, Orvex::Object)
public:
    KPValueHolder() = default;
    explicit KPValueHolder(Orvex::Value valueID);

    // A new holder of the class with that identity; nothing is loaded.
    template<typename Holder = KPValueHolder> static Orvex::RefPtr<Holder> holderWithId(Orvex::Value valueID)
    {
        auto holder = Orvex::make<Holder>();
        holder->setValueID(std::move(valueID));
        return holder;
    }
    // The loaded value of a holder, or the value itself when it is no holder.
    static Orvex::Value value(const Orvex::Value& object);
    // A new random UUID, upper case.
    static Orvex::String newUUID();
    // Whether an identity may name a file: only UUID-shaped texts may.
    static bool isFileNameSafeID(const Orvex::Value& valueID);

    Orvex::RefPtr<Orvex::Object> clone() const override;

    virtual void setContext(KPActionContext*);
    Orvex::RefPtr<KPActionContext> context() const;
    // Drops what the holder cached, so that the next `value` loads again.
    virtual void reset() { }
    // Deletes what the holder keeps outside the stored action.
    virtual void removeAssets() { }
    // Whether the file at that full path belongs to this holder.
    virtual bool usesAsset(const Orvex::String& path) const { return false; }

    Orvex::RefPtr<Orvex::Dictionary> store(const Orvex::Value& context) const override;
    void loadCompleted() override;

    // Same exact class and equal identities (two holders without identity are equal).
    bool isEqual(const Orvex::Object&) const override;
    virtual bool isEqualToHolder(const KPValueHolder*) const;
    size_t hash() const override;
    virtual bool preferRawValue() const { return false; }

    Orvex::Value valueForUndefinedKey(const Orvex::String& key) const override;
    void setValueForUndefinedKey(const Orvex::Value&, const Orvex::String& key) override;

    Orvex::Value valueID() const;
    void setValueID(Orvex::Value);
    // The identity as text (a number gives its decimal digits); null when there is none.
    Orvex::String valueIDText() const;
    virtual Orvex::Value value() const;
    virtual void setValue(Orvex::Value);

    // How the variable contexts turn a plain value (an image, a media item) into a holder: each holder
    // kind that wraps plain values registers its factory under its class name. Answers the factory it
    // replaced.
    using PlainValueFactory = Orvex::RefPtr<KPValueHolder> (*)(const Orvex::Value& plainValue);
    static PlainValueFactory registerPlainValueFactory(const Orvex::String& holderClassName, PlainValueFactory);
    static PlainValueFactory plainValueFactory(const Orvex::String& holderClassName);

protected:
    // Kinds whose identity names a file of theirs answer YES: a stored identity that is not UUID-shaped
    // is then replaced by a fresh one when the holder is loaded, so that no stored text becomes a path.
    virtual bool valueIDNamesFiles() const { return false; }

private:
    mutable std::mutex m_lock;
    Orvex::Value m_valueID;
    Orvex::Value m_value;
    Orvex::WeakPtr<KPActionContext> m_context;
};
