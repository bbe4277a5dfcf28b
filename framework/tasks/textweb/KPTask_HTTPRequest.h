#pragma once

#include "engine/KPTask.h"
#include "forms/KPPropertyEditorDelegate.h"
#include <mutex>

namespace Orvex {
class Data;
class URL;
class URLLoaderTask;
class URLRequest;
struct URLAuthenticationChallenge;
struct URLChallengeAnswer;
} // namespace Orvex

inline constexpr const char* TASK_PROP_HTTP_REQUEST_URL = "url";
inline constexpr const char* TASK_PROP_HTTP_REQUEST_METHOD = "method";
inline constexpr const char* TASK_PROP_HTTP_REQUEST_HEADER = "header";
inline constexpr const char* TASK_PROP_HTTP_REQUEST_BINARY_BODY = "binaryBody";
inline constexpr const char* TASK_PROP_HTTP_REQUEST_BODY = "body";
inline constexpr const char* TASK_PROP_HTTP_REQUEST_USER = "user";
inline constexpr const char* TASK_PROP_HTTP_REQUEST_PASSWORD = "password";
inline constexpr const char* TASK_PROP_HTTP_REQUEST_TIMEOUT = "timeout";
inline constexpr const char* TASK_PROP_HTTP_REQUEST_SKIP_ERROR_MESSAGES = "skipErrorMessages";
inline constexpr const char* TASK_PROP_HTTP_REQUEST_ALLOW_PASSWORD_OVER_HTTP = "allowPasswordOverHTTP";

// Sends one HTTP request described by URL, method, header lines, body and optional credentials, and
// gives the answer's bytes as a data value whose metadata holds "httpStatusCode" and the answer's
// headers. Every status counts as success; only a failed connection fails the task.
//
// The password lives in the secret store: the record keeps "keychain:<key>" in its place, and a password
// given as text (typed, or read from an older record) moves there when it is set. It answers only a
// challenge of the server the request was sent to, and a Basic challenge over plain http only when
// "allowPasswordOverHTTP" is on.
class KPTask_HTTPRequest : public KPTask, public KPPropertyEditorDelegate {
    ORVEX_OBJECT(KPTask_HTTPRequest, KPTask)
public:
    KPTask_HTTPRequest();
    ~KPTask_HTTPRequest() override;
    static Orvex::RefPtr<KPTask_HTTPRequest> requestWithUrl(
        const Orvex::String& url, const Orvex::String& method, const Orvex::String& header, const Orvex::String& body);
    void initWithUrl(
        const Orvex::String& url, const Orvex::String& method, const Orvex::String& header, const Orvex::String& body);

    const Orvex::String& url() const { return m_url; }
    void setUrl(Orvex::String value) { setField<&KPTask_HTTPRequest::m_url>(std::move(value)); }
    const Orvex::String& method() const { return m_method; }
    void setMethod(Orvex::String value) { setField<&KPTask_HTTPRequest::m_method>(std::move(value)); }
    const Orvex::String& header() const { return m_header; }
    void setHeader(Orvex::String value) { setField<&KPTask_HTTPRequest::m_header>(std::move(value)); }
    bool binaryBody() const { return m_binaryBody; }
    void setBinaryBody(bool value) { setField<&KPTask_HTTPRequest::m_binaryBody>(value); }
    const Orvex::String& body() const { return m_body; }
    void setBody(Orvex::String value) { setField<&KPTask_HTTPRequest::m_body>(std::move(value)); }
    const Orvex::String& user() const { return m_user; }
    void setUser(Orvex::String value) { setField<&KPTask_HTTPRequest::m_user>(std::move(value)); }
    // The stored reference ("keychain:<key>"), never the password itself.
    const Orvex::String& password() const { return m_password; }
    void setPassword(Orvex::String);
    const Orvex::String& timeout() const { return m_timeout; }
    void setTimeout(Orvex::String value) { setField<&KPTask_HTTPRequest::m_timeout>(std::move(value)); }
    bool skipErrorMessages() const { return m_skipErrorMessages; }
    void setSkipErrorMessages(bool value) { setField<&KPTask_HTTPRequest::m_skipErrorMessages>(value); }
    bool allowPasswordOverHTTP() const { return m_allowPasswordOverHTTP; }
    void setAllowPasswordOverHTTP(bool value) { setField<&KPTask_HTTPRequest::m_allowPasswordOverHTTP>(value); }

    // The password the reference names (null when the store holds none).
    Orvex::String resolvedPassword() const;

    void initializeNewTask(int64_t tasksType) override;
    bool isValid() const override;
    Orvex::RefPtr<Orvex::Set> accessRequired() const override;
    Orvex::RefPtr<KPVariableClass> primaryVariableType() const override;
    bool takesInput() const override;
    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    void cleanupAfterPerform() override;
    void progressCancelled() override;
    Orvex::String description() const override;
    Orvex::String descriptionMarkup() const override;
    std::vector<Orvex::String> dslStatementArguments() const override;
    void obtainPropertyDescriptors() override;

    // The "timeout" text expanded, in seconds; 60 for anything not above 0.
    double timeoutValue();
    // The link of the request, with the weather service's id and key added for that service's host.
    static Orvex::RefPtr<Orvex::URL> URLWithPrivateData(const Orvex::String& text);
    // The typed link with the characters a link may not hold percent-encoded; the query stays as typed.
    static Orvex::String encodeURLText(const Orvex::String& text);
    // One header line: name and value, split at the first ":" or "="; nullopt for a line to skip.
    static std::optional<std::pair<Orvex::String, Orvex::String>> parseHeaderLine(const Orvex::String& line);
    static Orvex::String extractBoundary(const Orvex::String& contentType);
    static Orvex::RefPtr<Orvex::Data> bodyWithParameters(const Orvex::Dictionary&, const Orvex::String& boundary);
    // Whether the task gives its credential to the challenge of a request sent to `requested`.
    bool shouldAnswerChallenge(const Orvex::URLAuthenticationChallenge&, const Orvex::URL& requested) const;

    // Drops what one request received.
    void reset();

    void propertyEditorButtonTapped(KPPropertyEditor&, Orvex::Object*, KPPropertyDescriptor&, Orvex::Object*) override { }
    void propertyEditorPropertyValueChanged(
        KPPropertyEditor&, KPPropertyDescriptor&, const Orvex::Value& value, Orvex::Object* editor) override;

private:
    struct Exchange;
    // Fills the request's headers and body; a message and NO when the body cannot be made.
    bool prepareRequest(Orvex::URLRequest&, KPRuntimeActionContext&);
    Orvex::URLChallengeAnswer answerChallenge(const Orvex::URLAuthenticationChallenge&, const Orvex::URL& requested);

    Orvex::String m_url;
    Orvex::String m_method;
    Orvex::String m_header;
    bool m_binaryBody { false };
    Orvex::String m_body;
    Orvex::String m_user;
    Orvex::String m_password;
    Orvex::String m_timeout;
    bool m_skipErrorMessages { false };
    bool m_allowPasswordOverHTTP { false };

    std::mutex m_connectionLock;
    Orvex::RefPtr<Orvex::URLLoaderTask> m_connection;
    std::shared_ptr<Exchange> m_exchange;
};
