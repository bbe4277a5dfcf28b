#pragma once

// Included by the .cpp files that define classes: ORVEX_DEFINE_CLASS and the typed property table.

#include "core/NeverDestroyed.h"
#include "runtime/ClassInfo.h"
#include "runtime/Exception.h"
#include "runtime/Value.h"
#include <concepts>
#include <string>
#include <type_traits>

namespace Orvex {

// How a C++ property type crosses to and from a Value, and its declared type encoding.
template<typename T>
struct ValueTraits;

template<>
struct ValueTraits<Value> {
    static std::string encoding() { return "@"; }
    static Value toValue(const Value& value) { return value; }
    static Value fromValue(const Value& value) { return value; }
};

template<>
struct ValueTraits<String> {
    static std::string encoding() { return "@\"NSString\""; }
    static Value toValue(String value) { return Value(std::move(value)); }
    static String fromValue(const Value& value)
    {
        if (value.isNil() || value.isNull())
            return {};
        if (!value.isString())
            throw Exception(Exception::invalidArgument, "Expected a text, got " + value.className());
        return value.string();
    }
};

template<>
struct ValueTraits<Date> {
    static std::string encoding() { return "@\"NSDate\""; }
    static Value toValue(Date value) { return value; }
    static Date fromValue(const Value& value)
    {
        if (!value.isDate())
            throw Exception(Exception::invalidArgument, "Expected a date, got " + value.className());
        return value.date();
    }
};

// Scalar properties: setting nil raises, as the platform's key-value coding does for scalars.
template<typename T>
    requires std::is_arithmetic_v<T> || std::is_enum_v<T>
struct ValueTraits<T> {
    static std::string encoding()
    {
        if constexpr (std::is_same_v<T, bool>)
            return "B";
        else if constexpr (std::is_floating_point_v<T>)
            return sizeof(T) == 4 ? "f" : "d";
        else if constexpr (std::is_enum_v<T>)
            return sizeof(T) <= 4 ? "i" : "q";
        else if constexpr (std::is_unsigned_v<T>)
            return sizeof(T) <= 4 ? "I" : "Q";
        else
            return sizeof(T) <= 4 ? "i" : "q";
    }
    static Value toValue(T value)
    {
        if constexpr (std::is_same_v<T, bool>)
            return Value(value);
        else if constexpr (std::is_same_v<T, float>)
            return Value(value);
        else if constexpr (std::is_floating_point_v<T>)
            return Value(static_cast<double>(value));
        else if constexpr (std::is_enum_v<T>)
            return Value(static_cast<int32_t>(value));
        else if constexpr (sizeof(T) <= 4 && std::is_signed_v<T>)
            return Value(static_cast<int32_t>(value));
        else
            return Value(static_cast<int64_t>(value));
    }
    static T fromValue(const Value& value)
    {
        if (!value.isNumber())
            throw Exception(Exception::invalidArgument, "Expected a number, got " + (value ? value.className() : String("nil")));
        if constexpr (std::is_same_v<T, bool>)
            return value.boolValue();
        else if constexpr (std::is_floating_point_v<T>)
            return static_cast<T>(value.doubleValue());
        else
            return static_cast<T>(value.longLongValue());
    }
};

template<typename T>
    requires std::derived_from<T, Object>
struct ValueTraits<RefPtr<T>> {
    static std::string encoding() { return "@\"" + T::staticClass().name().utf8() + "\""; }
    static Value toValue(RefPtr<T> value) { return Value(std::move(value)); }
    static RefPtr<T> fromValue(const Value& value)
    {
        if (value.isNil() || value.isNull())
            return nullptr;
        if (T* object = value.as<T>())
            return object;
        throw Exception(Exception::invalidArgument,
            "Expected " + T::staticClass().name() + ", got " + value.className());
    }
};

template<typename Getter>
struct GetterTraits;
template<typename C, typename R>
struct GetterTraits<R (C::*)() const> {
    using Class = C;
    using Type = std::remove_cvref_t<R>;
};

template<typename Setter>
struct SetterTraits;
template<typename C, typename A>
struct SetterTraits<void (C::*)(A)> {
    using Class = C;
    using Type = std::remove_cvref_t<A>;
};

// Fills a ClassInfo with typed, declared properties and protocols.
template<typename T>
class ClassBuilder {
public:
    explicit ClassBuilder(ClassInfo& info)
        : m_info(info)
    {
    }

    // A property read through a const getter and written through a setter taking one argument.
    // The type encoding comes from the getter's type unless one is given (protocol-typed properties).
    template<auto Getter, auto Setter = nullptr>
    ClassBuilder& property(const char* name, const char* encoding = nullptr)
    {
        using Type = typename GetterTraits<decltype(Getter)>::Type;
        PropertyInfo info;
        info.name = String::constant(name);
        info.typeEncoding = encoding ? std::string(encoding) : ValueTraits<Type>::encoding();
        info.getter = [](const Value& self) -> Value {
            return ValueTraits<Type>::toValue((static_cast<const T*>(self.object())->*Getter)());
        };
        if constexpr (!std::is_same_v<decltype(Setter), std::nullptr_t>) {
            using SetType = typename SetterTraits<decltype(Setter)>::Type;
            info.setter = [](const Value& self, const Value& value) {
                (static_cast<T*>(self.object())->*Setter)(ValueTraits<SetType>::fromValue(value));
            };
        }
        m_info.addProperty(std::move(info));
        return *this;
    }

    ClassBuilder& conforms(const char* protocol)
    {
        m_info.addProtocol(protocol);
        return *this;
    }

    ClassInfo& info() { return m_info; }

private:
    ClassInfo& m_info;
};

template<typename T>
RefPtr<Object> makeInstance()
{
    return make<T>();
}

template<typename T>
constexpr ClassInfo::Factory factoryFor()
{
    if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>)
        return &makeInstance<T>;
    else
        return nullptr;
}

} // namespace Orvex

// The class records of the file being linked (the executable or the library), which the linker gathers
// from every object into one section; weak, for a file that has none.
extern "C" {
[[gnu::weak, gnu::visibility("hidden")]] extern ::Orvex::ClassRecord __start_orvex_classes[];
[[gnu::weak, gnu::visibility("hidden")]] extern ::Orvex::ClassRecord __stop_orvex_classes[];
}

namespace {

// Every source that defines classes hands the registry its file's records as the file is loaded; the
// registry takes each file's once.
[[maybe_unused]] const bool s_orvexClassRecordsRegistered
    = ::Orvex::ClassInfo::registerRecords(__start_orvex_classes, __stop_orvex_classes);

} // namespace

// Registers a class under its name for lookup: a record in the file's table of classes, data that costs
// nothing at load; the class itself is made when it is first looked up or used. A program linked with
// unused sections dropped keeps the records of the classes it uses only.
#define ORVEX_REGISTER_CLASS(Identifier, RuntimeName, Accessor)                                            \
    [[gnu::used, gnu::section("orvex_classes")]] static ::Orvex::ClassRecord s_orvexClassRecord_##Identifier { \
        RuntimeName, Accessor                                                                              \
    };

// Defines the ClassInfo of a class declared with ORVEX_OBJECT and registers it for lookup by name.
// The optional initialiser receives a ClassBuilder<ClassName>& to declare properties and protocols; it
// runs when the class's declaration is first asked for.
#define ORVEX_DEFINE_CLASS_NAMED(ClassName, RuntimeName, ...)                                            \
    ::Orvex::ClassInfo& ClassName::staticClass()                                                         \
    {                                                                                                    \
        static ::Orvex::NeverDestroyed<::Orvex::ClassInfo> info(RuntimeName, &Base::staticClass(),       \
            ::Orvex::factoryFor<ClassName>(), [](::Orvex::ClassInfo& declared) {                         \
                ::Orvex::ClassBuilder<ClassName> b(declared);                                            \
                (void)b;                                                                                 \
                __VA_ARGS__;                                                                             \
            });                                                                                          \
        return info;                                                                                     \
    }                                                                                                    \
    ORVEX_REGISTER_CLASS(ClassName, RuntimeName, &ClassName::staticClass)

#define ORVEX_DEFINE_CLASS(ClassName, ...) ORVEX_DEFINE_CLASS_NAMED(ClassName, #ClassName, __VA_ARGS__)
