#pragma once

// Included by the .cpp files that declare a class's field table inside ORVEX_DEFINE_CLASS.

#include "engine/KPTaskAnswers.h"
#include "engine/KPTaskRows.h"
#include "forms/KPFormTable.h"
#include "model/KPFieldTable.h"
#include "runtime/ClassBuilder.h"
#include <bit>
#include <memory>

namespace KPFieldTableDetail {

template<typename Member>
struct MemberTraits;
template<typename C, typename M>
struct MemberTraits<M C::*> {
    using Class = C;
    using Type = M;
};

// Where a data member sits in its class, as the generic setter finds its field.
template<auto Member>
std::ptrdiff_t memberOffset()
{
    static_assert(sizeof(Member) == sizeof(std::ptrdiff_t));
    return std::bit_cast<std::ptrdiff_t>(Member);
}

template<typename Function>
struct ArgumentOf;
template<typename C, typename A>
struct ArgumentOf<void (C::*)(A)> {
    using Type = std::remove_cvref_t<A>;
};

// A field value as copied into a clone: see KPFieldTable::copyValue.
template<typename M>
struct ObjectPointer : std::false_type { };
template<typename O>
struct ObjectPointer<Orvex::RefPtr<O>> : std::true_type {
    using Object = O;
};

template<typename M>
M copied(const M& value)
{
    if constexpr (std::is_same_v<M, Orvex::Value>) {
        return KPFieldTable::copyValue(value);
    } else if constexpr (ObjectPointer<M>::value) {
        Orvex::Value copy = KPFieldTable::copyValue(Orvex::Value(value));
        if (auto* typed = copy.template as<typename ObjectPointer<M>::Object>())
            return typed;
        return value;
    } else {
        return value;
    }
}

} // namespace KPFieldTableDetail

// Declares a class's fields, in stored order, inside its ORVEX_DEFINE_CLASS:
//
//     ORVEX_DEFINE_CLASS(KPTask_Wait,
//         KPFieldTableBuilder table(b);
//         table.field<&KPTask_Wait::m_timeInterval>("timeInterval");
//         table.field<&KPTask_Wait::m_message>("message").expanded())
//
// Each field becomes a declared property of that key (read and assigned by key, its type checked on
// loading), is written by the shared store and copied by the shared clone. Options, chained on a field:
// setter<&T::setX>() assigns through the class's own setter (loading and copying both use it), getter<&T::x>()
// reads through the class's own getter (key-value reading and the stored form), storedAs<&T::x>() gives the
// stored form's value alone, storedWhen<&T::hasX>()
// stores and copies only while the predicate holds, copyWith<&copyX>() replaces the copy step,
// expanded() marks macro text and variable references, and form(title, editor, flags) gives the field its
// row in the editor form. The table is attached to the class when the builder goes out of scope.
template<typename T>
class KPFieldTableBuilder {
public:
    explicit KPFieldTableBuilder(Orvex::ClassBuilder<T>& builder)
        : m_builder(builder)
    {
    }
    ~KPFieldTableBuilder()
    {
        m_builder.info().setExtension(
            std::make_unique<KPFieldTable>(m_builder.info(), std::move(m_fields), std::move(m_form), std::move(m_answers)));
    }
    KPFieldTableBuilder(const KPFieldTableBuilder&) = delete;
    KPFieldTableBuilder& operator=(const KPFieldTableBuilder&) = delete;

    template<auto Member>
    class Declaration {
        using Type = typename KPFieldTableDetail::MemberTraits<decltype(Member)>::Type;
        using Traits = Orvex::ValueTraits<Type>;

    public:
        Declaration(KPFieldTableBuilder& table, const char* key)
            : m_table(table)
            , m_key(key)
        {
        }
        Declaration(const Declaration&) = delete;
        Declaration& operator=(const Declaration&) = delete;
        ~Declaration() { commit(); }

        template<auto Setter>
        Declaration& setter()
        {
            m_assign = [](const Orvex::Value& self, const Orvex::Value& value) {
                using Argument = typename KPFieldTableDetail::ArgumentOf<decltype(Setter)>::Type;
                (static_cast<T*>(self.object())->*Setter)(Orvex::ValueTraits<Argument>::fromValue(value));
            };
            m_copyValue = [](const Orvex::Object& from, Orvex::Object& to) {
                (static_cast<T&>(to).*Setter)(KPFieldTableDetail::copied(static_cast<const T&>(from).*Member));
            };
            m_hasCustomSetter = true;
            return *this;
        }

        template<auto Getter>
        Declaration& getter()
        {
            using Result = typename Orvex::GetterTraits<decltype(Getter)>::Type;
            m_read = [](const Orvex::Object& self) -> Orvex::Value {
                return Orvex::ValueTraits<Result>::toValue((static_cast<const T&>(self).*Getter)());
            };
            m_readByKey = [](const Orvex::Value& self) -> Orvex::Value {
                return Orvex::ValueTraits<Result>::toValue((static_cast<const T*>(self.object())->*Getter)());
            };
            return *this;
        }

        // The stored form's value only (a colour as its text); key reading keeps the member.
        template<auto Getter>
        Declaration& storedAs()
        {
            using Result = typename Orvex::GetterTraits<decltype(Getter)>::Type;
            m_read = [](const Orvex::Object& self) -> Orvex::Value {
                return Orvex::ValueTraits<Result>::toValue((static_cast<const T&>(self).*Getter)());
            };
            return *this;
        }

        template<auto Predicate>
        Declaration& storedWhen()
        {
            m_when = [](const Orvex::Object& self) -> bool { return (static_cast<const T&>(self).*Predicate)(); };
            return *this;
        }

        template<auto Copy>
        Declaration& copyWith()
        {
            m_copy = [](const Orvex::Object& from, Orvex::Object& to) {
                Copy(static_cast<const T&>(from), static_cast<T&>(to));
            };
            return *this;
        }

        Declaration& expanded()
        {
            m_flags |= KPField::Expanded;
            return *this;
        }

        // The field's row in the editor form, in the group open at this point of the table; the value
        // class is the member's unless one is named.
        Declaration& form(const char* displayName, KPEditorRecipe editor, uint8_t flags = 0, const char* valueClass = nullptr)
        {
            KPPropertyRecipe recipe(m_key, displayName, editor, flags);
            recipe.valueClass = valueClass;
            m_table.describe(std::move(recipe));
            return *this;
        }

    private:
        static Orvex::Value readMember(const Orvex::Object& self)
        {
            return Traits::toValue(static_cast<const T&>(self).*Member);
        }

        template<uint16_t Flags>
        static void assignMember(const Orvex::Value& self, const Orvex::Value& value)
        {
            T& object = *static_cast<T*>(self.object());
            object.*Member = Traits::fromValue(value);
            if constexpr (requires { object.fieldDidChange(Flags); })
                object.fieldDidChange(Flags);
        }

        static void copyMember(const Orvex::Object& from, Orvex::Object& to)
        {
            static_cast<T&>(to).*Member = KPFieldTableDetail::copied(static_cast<const T&>(from).*Member);
        }

        void commit()
        {
            Orvex::PropertyInfo property;
            property.name = Orvex::String::constant(m_key);
            property.typeEncoding = Traits::encoding();
            property.getter = m_readByKey ? m_readByKey : [](const Orvex::Value& self) { return readMember(*self.object()); };
            if (m_hasCustomSetter)
                property.setter = m_assign;
            else if (m_flags & KPField::Expanded)
                property.setter = &assignMember<KPField::Expanded>;
            else
                property.setter = &assignMember<0>;

            KPField field;
            field.key = property.name;
            field.flags = m_flags;
            using Holder = typename KPFieldTableDetail::MemberTraits<decltype(Member)>::Class;
            if constexpr (std::is_same_v<Holder, T>)
                field.memberClass = &m_table.m_builder.info();
            else
                field.memberClass = &Holder::staticClass();
            field.memberOffset = KPFieldTableDetail::memberOffset<Member>();
            field.storedValue = m_read ? m_read : &readMember;
            field.storedWhen = m_when;
            field.copy = m_copy ? m_copy : (m_copyValue ? m_copyValue : &copyMember);
            m_table.m_builder.info().addProperty(std::move(property));
            field.property = m_table.m_builder.info().findProperty(field.key);
            m_table.m_fields.push_back(std::move(field));
        }

        KPFieldTableBuilder& m_table;
        const char* m_key;
        uint16_t m_flags { 0 };
        bool m_hasCustomSetter { false };
        void (*m_assign)(const Orvex::Value&, const Orvex::Value&) { nullptr };
        void (*m_copyValue)(const Orvex::Object&, Orvex::Object&) { nullptr };
        void (*m_copy)(const Orvex::Object&, Orvex::Object&) { nullptr };
        Orvex::Value (*m_read)(const Orvex::Object&) { nullptr };
        Orvex::Value (*m_readByKey)(const Orvex::Value&) { nullptr };
        bool (*m_when)(const Orvex::Object&) { nullptr };
    };

    template<auto Member>
    Declaration<Member> field(const char* key)
    {
        return Declaration<Member>(*this, key);
    }

    // A field that copies carry but that is neither stored nor reachable by key.
    template<auto Member>
    void transient(const char* key)
    {
        KPField field;
        field.key = Orvex::String::constant(key);
        field.flags = KPField::Transient;
        field.copy = [](const Orvex::Object& from, Orvex::Object& to) {
            static_cast<T&>(to).*Member = KPFieldTableDetail::copied(static_cast<const T&>(from).*Member);
        };
        m_fields.push_back(std::move(field));
    }

    // The editor form, after the ancestors' steps: groups opened (at the end, or inserted at an index) or
    // reopened (at the end, or at a row), rows described where the open group takes them, inherited rows
    // described anew in place, moved, hidden or shown.
    void group(const char* displayName = nullptr, const char* description = nullptr) { form().group(displayName, description); }
    void insertGroup(size_t index, const char* displayName = nullptr, const char* description = nullptr)
    {
        form().insertGroup(index, displayName, description);
    }
    void inGroup(size_t index, size_t row = KPFormTable::Step::atEnd) { form().inGroup(index, row); }
    void retitleGroup(size_t index, const char* displayName) { form().retitleGroup(index, displayName); }
    void move(const char* name, size_t index, size_t row) { form().move(name, index, row); }
    void describe(KPPropertyRecipe recipe) { form().describe(std::move(recipe)); }
    void redescribe(KPPropertyRecipe recipe) { form().redescribe(std::move(recipe)); }
    void hide(std::initializer_list<const char*> names) { form().hide(names); }
    void show(std::initializer_list<const char*> names) { form().show(names); }
    void hide(KPTaskRows rows) { form().hide(rows.names()); }
    void show(KPTaskRows rows) { form().show(rows.names()); }

    // A task class's answers about itself; see KPTaskAnswers.
    void answers(KPTaskAnswers answers) { m_answers = std::make_unique<KPTaskAnswers>(answers); }

private:
    KPFormTable& form()
    {
        if (!m_form)
            m_form = std::make_unique<KPFormTable>();
        return *m_form;
    }

    Orvex::ClassBuilder<T>& m_builder;
    std::vector<KPField> m_fields;
    std::unique_ptr<KPFormTable> m_form;
    std::unique_ptr<KPTaskAnswers> m_answers;
};
