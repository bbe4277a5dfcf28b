#pragma once

#include "runtime/Array.h"
#include "runtime/Date.h"
#include "runtime/Object.h"

// An item of an RSS or Atom feed as the feed parser gives it to Load RSS Feed. The summary and content
// are HTML; `plainTextSummary` is the summary as plain text.
class KPFeedItem final : public Orvex::Object {
    ORVEX_OBJECT(KPFeedItem, Orvex::Object)
public:
    KPFeedItem() = default;

    const Orvex::String& identifier() const { return m_identifier; }
    void setIdentifier(Orvex::String value) { m_identifier = std::move(value); }
    const Orvex::String& title() const { return m_title; }
    void setTitle(Orvex::String value) { m_title = std::move(value); }
    const Orvex::String& link() const { return m_link; }
    void setLink(Orvex::String value) { m_link = std::move(value); }
    // Nil without a date.
    const Orvex::Value& date() const { return m_date; }
    void setDate(Orvex::Value value) { m_date = std::move(value); }
    const Orvex::Value& updated() const { return m_updated; }
    void setUpdated(Orvex::Value value) { m_updated = std::move(value); }
    const Orvex::String& summary() const { return m_summary; }
    void setSummary(Orvex::String value) { m_summary = std::move(value); }
    const Orvex::String& content() const { return m_content; }
    void setContent(Orvex::String value) { m_content = std::move(value); }
    const Orvex::String& author() const { return m_author; }
    void setAuthor(Orvex::String value) { m_author = std::move(value); }
    // Dictionaries of "url", "type" and "length".
    Orvex::RefPtr<Orvex::Array> enclosures() const { return m_enclosures; }
    void setEnclosures(Orvex::RefPtr<Orvex::Array> value) { m_enclosures = std::move(value); }

    Orvex::String plainTextSummary() const;
    Orvex::String plainTextContent() const;

    Orvex::String description() const override;

    // HTML as plain text: tags dropped, the common entities decoded, runs of white space made one space.
    static Orvex::String plainText(const Orvex::String& html);

private:
    Orvex::String m_identifier;
    Orvex::String m_title;
    Orvex::String m_link;
    Orvex::Value m_date;
    Orvex::Value m_updated;
    Orvex::String m_summary;
    Orvex::String m_content;
    Orvex::String m_author;
    Orvex::RefPtr<Orvex::Array> m_enclosures;
};
