#pragma once

#include "tasks/textweb/KPTask_HTTPRequest.h"

// Turns one link or a list of links into short links through the link shortener's web API: one POST of
// {"longUrl": …} per link through HTTP Request, the "id" of each JSON answer collected. The shortener's
// host is the setting `linkShortenerHost` and its key the secret "linkShortener.apiKey". Ends with 1 when
// links were given and none was shortened.
class KPTask_ShortenURL final : public KPTask_HTTPRequest {
    ORVEX_OBJECT(KPTask_ShortenURL, KPTask_HTTPRequest)
public:
    KPTask_ShortenURL() = default;

    Orvex::RefPtr<KPVariableClass> primaryVariableType() const override;
    bool takesInput() const override { return KPTask::takesInput(); }
    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    // Collects the "id" of every answer of the inherited request handling.
    void setValueForOutVariable(const Orvex::Value&) override;
    Orvex::String description() const override { return KPTask::description(); }
    Orvex::String descriptionMarkup() const override;
    std::vector<Orvex::String> dslStatementArguments() const override { return KPTask::dslStatementArguments(); }

    // "https://<host>/urlshortener/v1/url?key=<key>"; null without a usable host.
    static Orvex::String serviceURL();

private:
    std::vector<Orvex::String> m_shortenedLinks;
};
