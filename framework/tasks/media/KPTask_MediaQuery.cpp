/*
 * Builds a KPMediaQuery from the task's settings without running it. perform() expands the filter
 * texts, keeps those that are not empty and stores the query object in the output variable. The
 * six filter fields are listed by hand in perform(), takesInput() and descriptionMarkup(), so a
 * new filter has to be added to all three as well as to the field table.
 */
#include "tasks/media/KPTask_MediaQuery.h"

#include "engine/KPRuntimeActionContext.h"
#include "model/KPFieldTableBuilder.h"
#include "model/KPVariableClass.h"
#include "runtime/Dictionary.h"
#include "runtime/Format.h"
#include "tasks/textweb/KPTextTaskSupport.h"
#include "utilities/KPMediaQuery.h"

using namespace Orvex;

// clang-format off
ORVEX_DEFINE_CLASS(KPTask_MediaQuery,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Media Query", .taskFunctionName = "mediaQuery" });
    table.group();
    table.field<&KPTask_MediaQuery::m_mediaQueryType>("mediaQueryType")
        .form("Query", KPEditors::options<&KPTask_MediaQuery::mediaQueryTypeTable>(0), 0, "NSNumber");
    table.field<&KPTask_MediaQuery::m_mediaQueryTypeVariable>("mediaQueryTypeVariable")
        .form("└ variable", KPEditors::text(nullptr, 1), KPPropertyRecipe::Advanced);
    table.group("Filter");
    table.field<&KPTask_MediaQuery::m_mediaTitle>("mediaTitle").expanded().form("Title", KPEditors::text("text", 2));
    table.field<&KPTask_MediaQuery::m_albumTitle>("albumTitle").expanded().form("Album Title", KPEditors::text("text", 2));
    table.field<&KPTask_MediaQuery::m_artist>("artist").expanded().form("Artist", KPEditors::text("text", 2));
    table.field<&KPTask_MediaQuery::m_albumArtist>("albumArtist").expanded().form("Album Artist", KPEditors::text("text", 2));
    table.field<&KPTask_MediaQuery::m_genre>("genre").expanded().form("Genre", KPEditors::text("text", 2));
    table.field<&KPTask_MediaQuery::m_composer>("composer").expanded().form("Composer", KPEditors::text("text", 2));
    table.field<&KPTask_MediaQuery::m_exactMatch>("exactMatch").form("Exact Match", KPEditors::boolean(), 0, "NSNumber");
    table.hide(KPTaskRows::input | KPTaskRows::defaultValue | KPTaskRows::alwaysPrompt | KPTaskRows::mandatory))
// clang-format on

const KPOptionTable& KPTask_MediaQuery::mediaQueryTypeTable()
{
    // The keys must stay consecutive from 0, because smartMediaQueryType() takes the entry count
    // less one as the highest valid type: nine entries allow 0 to 8.
    static const KPOptionTable table {
        { 0, "Albums" },
        { 1, "Artists" },
        { 2, "Songs" },
        { 3, "Playlists" },
        { 4, "Podcasts" },
        { 5, "Audiobooks" },
        { 6, "Compilations" },
        { 7, "Composers" },
        { 8, "Genres" },
    };
    return table;
}

int64_t KPTask_MediaQuery::smartMediaQueryType() const
{
    // The limit is read from the table, so a type added at its end is accepted here without
    // another change.
    return KPTextTaskSupport::optionOverride(actionContext().get(), m_mediaQueryTypeVariable, m_mediaQueryType, 0, static_cast<int64_t>(mediaQueryTypeTable().count()) - 1);
}

KPTaskResult KPTask_MediaQuery::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    auto* run = keepRunContext(context);
    if (!run)
        return KPTaskResult::Failed;
    auto filter = Dictionary::create();
    const std::pair<const char*, const String*> filters[] = { { "mediaTitle", &m_mediaTitle }, { "albumTitle", &m_albumTitle },
        { "artist", &m_artist }, { "albumArtist", &m_albumArtist }, { "genre", &m_genre }, { "composer", &m_composer } };
    for (const auto& [key, text] : filters) {
        // Emptiness is tested twice: a blank field skips the expansion, and a text that expands to
        // nothing, such as a lone variable with no value, is left out too. The query therefore
        // gets no condition for it, instead of a condition on empty text.
        String expanded = text->isEmpty() ? String() : run->expandMacro(*text, true);
        if (!expanded.isEmpty())
            filter->set(key, Value(expanded));
    }
    auto query = make<KPMediaQuery>();
    // The type is resolved at run time, when the override variable can have its value; the
    // description falls back on the stored type.
    query->setMediaQueryType(smartMediaQueryType());
    query->setFilter(filter);
    query->setExactMatch(m_exactMatch);
    setValueForOutVariable(Value(query));
    return KPTaskResult::Success;
}

bool KPTask_MediaQuery::takesInput() const
{
    // The input row is hidden, so input matters only where a setting refers to it. The type
    // override is checked as an expression and the filters as text, hence the two different calls.
    if (takesInputInExpression(m_mediaQueryTypeVariable))
        return true;
    for (const String* text : { &m_mediaTitle, &m_albumTitle, &m_albumArtist, &m_artist, &m_genre, &m_composer }) {
        if (takesInputInText(*text))
            return true;
    }
    return false;
}

RefPtr<KPVariableClass> KPTask_MediaQuery::primaryVariableType() const
{
    return KPVariableClass::variableClass(&KPMediaQuery::staticClass());
}

String KPTask_MediaQuery::descriptionMarkup() const
{
    String markup = format("Create media query for %@",
        { taggedVariable(m_mediaQueryTypeVariable, Value(mediaQueryTypeName(Value(m_mediaQueryType)))) });
    const std::pair<const char*, const String*> filters[] = { { "'Title'", &m_mediaTitle }, { "'Album Title'", &m_albumTitle },
        { "'Artist'", &m_artist }, { "'Album Artist'", &m_albumArtist }, { "'Genre'", &m_genre }, { "'Composer'", &m_composer } };
    String conditions;
    for (const auto& [label, text] : filters) {
        // The description tests the stored text, not its expansion, so a filter appears here even
        // if it later expands to nothing and is dropped from the query.
        if (text->isEmpty())
            continue;
        String condition = format("%@=%@", { String(label), taggedVariable(Value(*text)) });
        // The first condition stands alone and later ones are joined with a comma. Leaving out the
        // tags, a title of Blue and a genre of Jazz give 'Title'=Blue, 'Genre'=Jazz.
        conditions = conditions.isEmpty() ? condition : format("%@, %@", { conditions, condition });
    }
    if (!conditions.isEmpty())
        markup = format("%@ where %@", { markup, conditions });
    return format("%@ and assign it to %@", { markup, taggedVariable(Value(outVariableTitle())) });
}
