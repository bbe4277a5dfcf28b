#include "runtime/ClassBuilder.h"
#include "runtime/Object.h"
#include <gtest/gtest.h>

using namespace Orvex;

namespace {

class DeclaredOnAsk final : public Object {
    ORVEX_OBJECT(DeclaredOnAsk, Object)
public:
    String label() const { return "own"; }
};

class ExtendedBeforeAsk final : public Object {
    ORVEX_OBJECT(ExtendedBeforeAsk, Object)
public:
    String label() const { return "own"; }
};

Value categoryLabel(const Value&)
{
    return Value(String("category"));
}

} // namespace

ORVEX_DEFINE_CLASS(DeclaredOnAsk,
    b.property<&DeclaredOnAsk::label>("label");
    b.conforms("DeclaredOnAskProtocol"))

ORVEX_DEFINE_CLASS(ExtendedBeforeAsk, b.property<&ExtendedBeforeAsk::label>("label"))

// A class is declared when something first asks for its properties or protocols, through whichever path
// reaches it: a lookup by name, or a protocol that only the class names.
TEST(ClassDeclaration, WhateverAsksFirstFindsTheDeclaration)
{
    EXPECT_TRUE(Protocols::isKnown("DeclaredOnAskProtocol"));
    const ClassInfo* info = ClassInfo::named("DeclaredOnAsk");
    ASSERT_TRUE(info);
    const PropertyInfo* label = info->findProperty(String("label"));
    ASSERT_TRUE(label);
    EXPECT_EQ(label->getter(Value(make<DeclaredOnAsk>())), Value("own"));
    EXPECT_TRUE(info->conformsTo("DeclaredOnAskProtocol"));
    EXPECT_EQ(info->declaredProperties().size(), 1u);
    EXPECT_EQ(info->protocols(), std::vector<String> { String("DeclaredOnAskProtocol") });
    EXPECT_FALSE(Protocols::isKnown("NoClassNamesThisProtocol"));
}

// A property added from outside the declaration (a category) replaces the class's own, also when it is
// added before anything asked for the class's declaration.
TEST(ClassDeclaration, ACategoryAddedBeforeTheFirstAskStillWins)
{
    PropertyInfo category;
    category.name = String::constant("label");
    category.typeEncoding = "@";
    category.getter = &categoryLabel;
    ExtendedBeforeAsk::staticClass().addProperty(std::move(category));
    const PropertyInfo* label = ExtendedBeforeAsk::staticClass().findProperty(String("label"));
    ASSERT_TRUE(label);
    EXPECT_EQ(label->getter(Value(make<ExtendedBeforeAsk>())), Value("category"));
    EXPECT_EQ(ExtendedBeforeAsk::staticClass().declaredProperties().size(), 1u);
}
