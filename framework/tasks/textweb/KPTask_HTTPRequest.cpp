/*
 * Sends one HTTP request described by text settings and stores the response body, with its status
 * and header fields, in the output variable. The run thread expands the settings, builds the
 * request, starts the loader and then sleeps on the run's condition while callbacks fill a shared
 * Exchange. Finish, failure or a cancel from the progress display ends the Exchange, which wakes
 * the run thread to read the outcome. Two locks divide the shared state: m_connectionLock guards
 * the task's pointers to the current exchange and connection, and the lock in the Exchange guards
 * what the callbacks collect.
 */
#include "tasks/textweb/KPTask_HTTPRequest.h"

#include "engine/KPRuntimeActionContext.h"
#include "engine/KPTaskProgress.h"
#include "forms/KPPropertyDescriptor.h"
#include "forms/KPPropertyEditor_Text.h"
#include "model/KPFieldTableBuilder.h"
#include "model/KPSettings.h"
#include "model/KPVariableClass.h"
#include "net/URLAuthenticationChallenge.h"
#include "net/URLCharacterSet.h"
#include "net/URLLoader.h"
#include "fs/Paths.h"
#include "runtime/Array.h"
#include "runtime/Dictionary.h"
#include "runtime/Format.h"
#include "runtime/Log.h"
#include "runtime/NumberText.h"
#include "runtime/Set.h"
#include "tasks/textweb/KPSecretReference.h"
#include "tasks/textweb/KPWebDocuments.h"
#include "utilities/KPDataValueHolder.h"
#include "utilities/KPValueHolder.h"
#include "image/Image.h"
#include "loop/ConditionWait.h"
#include <cmath>
#include "utilities/NSStringExtended.h"
#include "utilities/NSURLExtended.h"

using namespace Orvex;

// clang-format off
ORVEX_DEFINE_CLASS(KPTask_HTTPRequest,
    using Row = KPPropertyRecipe;
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "HTTP Request", .taskFunctionName = "httpRequest", .canCancel = true });
    table.hide(KPTaskRows::input | KPTaskRows::defaultValue | KPTaskRows::prompting);
    table.show(KPTaskRows::showProgress);
    table.inGroup(2);
    table.field<&KPTask_HTTPRequest::m_url>("url").expanded()
        .form("URL", KPEditors::note("url", 2), Row::Mandatory);
    table.field<&KPTask_HTTPRequest::m_method>("method")
        .form("Method", KPEditors::text("POST, GET or DELETE", 2), Row::Mandatory);
    table.group();
    table.field<&KPTask_HTTPRequest::m_header>("header").expanded()
        .form("Header", KPEditors::note("header", 2));
    table.group();
    table.field<&KPTask_HTTPRequest::m_binaryBody>("binaryBody")
        .form("Binary/Multipart Body", KPEditors::boolean());
    table.field<&KPTask_HTTPRequest::m_body>("body").expanded()
        .form("Body", KPEditors::note("body", 2));
    table.group("Authentication");
    table.field<&KPTask_HTTPRequest::m_user>("user")
        .form("User", KPEditors::text("user", 0).disableAutoCorrection());
    table.field<&KPTask_HTTPRequest::m_password>("password").setter<&KPTask_HTTPRequest::setPassword>()
        .form("Password", KPEditors::text("password", 0).secure());
    table.group();
    table.field<&KPTask_HTTPRequest::m_timeout>("timeout").expanded();
    table.describe(Row("timeout", "Timeout", KPEditors::text("60 seconds if left blank", 2), Row::Advanced).withDefault("60"));
    table.field<&KPTask_HTTPRequest::m_skipErrorMessages>("skipErrorMessages");
    table.describe(Row("skipErrorMessages", "Skip Error Messages", KPEditors::boolean(), Row::Advanced).withDefault(false));
    table.inGroup(6);
    // Stored only while on, so that a record that never sets it reads and writes back byte for byte.
    table.field<&KPTask_HTTPRequest::m_allowPasswordOverHTTP>("allowPasswordOverHTTP")
        .storedWhen<&KPTask_HTTPRequest::allowPasswordOverHTTP>()
        .form("Send Password over HTTP", KPEditors::boolean(), Row::Advanced))
// clang-format on

namespace {

// Storing and resolving the password must use the same prefix, or a stored reference could not be
// found again.
const char* const secretKeyPrefix = "httpRequest.password.";

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The characters a typed link keeps as they are: the unreserved and reserved ones of RFC 3986.
bool keepsInLink(unsigned char c)
{
    // Control characters, the space and bytes of non-ASCII characters are refused first. The
    // percent sign is missing from the list below on purpose of the caller's logic, which keeps it
    // only as part of a complete escape.
    if (c >= 128 || c <= 32)
        return false;
    return std::isalnum(c) || std::string_view("-._~:/?#[]@!$&'()*+,;=").find(static_cast<char>(c)) != std::string_view::npos;
}

String trimBlanks(const String& text)
{
    return NSStringExtended::trimSpacesAndTabs(text);
}

// A name inside a quoted form-data parameter, escaped as browsers do: a quote or a line break would end
// the parameter or the header line.
String quotedPartParameter(const String& text)
{
    return text.replaceAll("\"", "%22").replaceAll("\r", "%0D").replaceAll("\n", "%0A");
}

} // namespace

// What the loader's callbacks collect for the run thread, which waits until `ended`.
struct KPTask_HTTPRequest::Exchange {
    // Guards the response, bytes, error and the two flags. The run and progress pointers are set
    // before the loader starts and are only read after that, so they are used without it.
    std::mutex lock;
    RefPtr<KPRuntimeActionContext> run;
    RefPtr<KPTaskProgress> progress;
    std::optional<URLResponse> response;
    // The body as it comes, room made once from the announced length.
    std::vector<uint8_t> bytes;
    std::optional<URLError> error;
    bool ended { false };
    bool cancelled { false };

    // Several parties may call this: the finish callback, the failure callback and
    // progressCancelled. Only the first call resumes the run; later ones see the flag and return.
    // The lock is released before resuming, so the woken thread does not have to wait for it.
    void end()
    {
        {
            std::lock_guard guard(lock);
            if (ended)
                return;
            ended = true;
        }
        run->resume();
    }
};

KPTask_HTTPRequest::KPTask_HTTPRequest() = default;
KPTask_HTTPRequest::~KPTask_HTTPRequest() = default;

RefPtr<KPTask_HTTPRequest> KPTask_HTTPRequest::requestWithUrl(
    const String& url, const String& method, const String& header, const String& body)
{
    auto task = make<KPTask_HTTPRequest>();
    task->initWithUrl(url, method, header, body);
    return task;
}

void KPTask_HTTPRequest::initWithUrl(const String& url, const String& method, const String& header, const String& body)
{
    setUrl(url);
    setMethod(method);
    setHeader(header);
    setBody(body);
}

void KPTask_HTTPRequest::setPassword(String value)
{
    // The field holds what the secret store returns, not the value passed in; resolvedPassword
    // turns it back into the password when a server asks for it.
    setField<&KPTask_HTTPRequest::m_password>(KPSecretReference::store(value, secretKeyPrefix));
}

String KPTask_HTTPRequest::resolvedPassword() const
{
    return KPSecretReference::resolve(m_password, secretKeyPrefix);
}

void KPTask_HTTPRequest::initializeNewTask(int64_t tasksType)
{
    // The base class goes first, so that the defaults set here are the ones that remain.
    KPTask::initializeNewTask(tasksType);
    setMethod("GET");
    setHeader("Content-Type=text/plain;charset=UTF-8");
    setTimeout("60");
}

bool KPTask_HTTPRequest::isValid() const
{
    // This looks at the text as typed. A URL made of a macro counts as present here even if it
    // later expands to nothing, which perform checks separately.
    return KPTask::isValid() && !m_url.isEmpty() && !m_method.isEmpty();
}

RefPtr<Set> KPTask_HTTPRequest::accessRequired() const
{
    return Set::create({ Value(5) }, false);
}

RefPtr<KPVariableClass> KPTask_HTTPRequest::primaryVariableType() const
{
    return KPVariableClass::variableClass(&KPDataValueHolder::staticClass());
}

bool KPTask_HTTPRequest::takesInput() const
{
    if (takesInputInText(m_url))
        return true;
    // The body has two readings: with the binary setting it names a variable and is examined as an
    // expression, otherwise it is text that may contain macros.
    return m_binaryBody ? takesInputInExpression(m_body) : takesInputInText(m_body);
}

String KPTask_HTTPRequest::description() const
{
    if (descriptionSet())
        return KPTask::description();
    return format("%@=%@(%@)", { Value(outVariable()), Value("httpRequest"), Value(m_url.isNull() ? String::empty() : m_url) });
}

String KPTask_HTTPRequest::descriptionMarkup() const
{
    const char* verb = m_method.equalsIgnoringCase("post") ? "Post data to"
        : m_method.equalsIgnoringCase("delete")            ? "Delete data from"
                                                            : "Get data from";
    String url = m_url.isEmpty() ? taggedError("UNSPECIFIED") : taggedText(m_url);
    return format("%@ %@ URL and assign response to %@", { Value(verb), Value(url), Value(taggedVariable(outVariableTitle())) });
}

std::vector<String> KPTask_HTTPRequest::dslStatementArguments() const
{
    auto arguments = KPTask::dslStatementArguments();
    auto add = [&](const char* name, const String& value) {
        // Empty settings are left out of the statement. Line breaks are replaced by the two
        // characters backslash and n before quoting, so a header of several lines stays on one
        // line.
        if (!value.isEmpty())
            arguments.push_back(dslArgumentAsString(name, NSStringExtended::escapeAndQuote(value.replaceAll("\n", "\\n"))));
    };
    add("url", m_url);
    add("header", m_header);
    add("body", m_body);
    return arguments;
}

void KPTask_HTTPRequest::obtainPropertyDescriptors()
{
    KPTask::obtainPropertyDescriptors();
    if (auto descriptor = propertyDescriptorByName("binaryBody")) {
        // The task registers with the switch's editor to hear of changes, because the keyboard
        // offered for the body depends on that switch. The code below sets the state the form
        // opens with.
        if (auto editor = descriptor->propertyEditor())
            editor->addDelegate(this);
    }
    if (auto descriptor = propertyDescriptorByName("body")) {
        if (auto* editor = dynamic_cast<KPPropertyEditor_Text*>(descriptor->propertyEditor().get()))
            editor->setVariableKeyboardType(m_binaryBody ? 1 : 2);
    }
}

void KPTask_HTTPRequest::propertyEditorPropertyValueChanged(
    KPPropertyEditor&, KPPropertyDescriptor& descriptor, const Value& value, Object*)
{
    if (descriptor.name() != "binaryBody")
        return;
    if (auto body = propertyDescriptorByName("body")) {
        // The new state is taken from the value passed in, not from the field, and gives the same
        // mapping as when the form is opened.
        if (auto* editor = dynamic_cast<KPPropertyEditor_Text*>(body->propertyEditor().get()))
            editor->setVariableKeyboardType(value.boolValue() ? 1 : 2);
    }
}

double KPTask_HTTPRequest::timeoutValue()
{
    String text = m_timeout;
    if (auto context = actionContext())
        text = context->expandMacro(m_timeout, true);
    double seconds = NumberText::parseDouble(trimBlanks(text).utf8());
    // Zero, negative, infinite and not-a-number results all become 60, since the comparison is
    // false for NaN. For example, "2.5" gives 2.5 seconds and "-1" gives 60.
    return seconds > 0 && std::isfinite(seconds) ? seconds : 60;
}

// Escapes what a link may not contain and keeps escapes that are already there: "a b%20c%" becomes
// "a%20b%20c%25". Encoding a result a second time changes nothing, so links that were typed
// encoded and links that were not can both be passed in.
String KPTask_HTTPRequest::encodeURLText(const String& text)
{
    std::string utf8 = text.utf8();
    std::string encoded;
    encoded.reserve(utf8.size());
    static const char hex[] = "0123456789ABCDEF";
    for (size_t i = 0; i < utf8.size(); ++i) {
        auto c = static_cast<unsigned char>(utf8[i]);
        // The length test makes sure that two more characters exist before they are read. All
        // three are copied at once, and the index moves by 2 here and by 1 in the loop.
        if (c == '%' && i + 2 < utf8.size() && isHexDigit(utf8[i + 1]) && isHexDigit(utf8[i + 2])) {
            encoded += utf8.substr(i, 3);
            i += 2;
        } else if (keepsInLink(c)) {
            encoded += static_cast<char>(c);
        } else {
            encoded += '%';
            // The high and low four bits each pick a digit: byte 0xC3 is written as "%C3". A
            // character of several UTF-8 bytes gets one escape for each byte.
            encoded += hex[c >> 4];
            encoded += hex[c & 15];
        }
    }
    return String(encoded);
}

// Adds the stored weather service credentials to links that go to that service over https and
// carry no app_id yet. Each other case returns the link unchanged, and text that is no link gives
// null.
RefPtr<URL> KPTask_HTTPRequest::URLWithPrivateData(const String& text)
{
    RefPtr<URL> url = URL::create(text);
    if (!url)
        return nullptr;
    auto& settings = KPSettings::getInstance();
    String apiHost = trimBlanks(settings.weatherServiceHost()).lowercased();
    if (apiHost.isEmpty() || !url->scheme().equalsIgnoringCase("https"))
        return url;
    String host = url->host().lowercased();
    // The added dot restricts the suffix match to real subdomains: with "host" configured,
    // "a.host" matches and "ahost" does not.
    if (host != apiHost && !host.endsWith(String(".") + apiHost))
        return url;
    auto query = NSURLExtended::queryDictionary(*url);
    if (query && query->get("app_id"))
        return url;
    String appID = settings.secretForKey("weatherService.appID");
    String appKey = settings.secretForKey("weatherService.appKey");
    if (appID.isEmpty() || appKey.isEmpty())
        return url;
    String query_ = url->query();
    // A link without a query starts one and a link with a query extends it: "/now" goes on with
    // "?app_id=" and "/now?q=1" with "&app_id=".
    String separator = query_.isNull() ? String("?") : String("&");
    String fragment;
    String base = text;
    // The fragment is cut off and put back at the end, because anything after "#" would belong to
    // the fragment and not to the query.
    if (int32_t hash = text.find(u'#'); hash >= 0) {
        fragment = text.substring(hash);
        base = text.substring(0, hash);
    }
    String completed = base + separator + "app_id=" + KPWebDocuments::encodeQueryComponent(appID) + "&app_key="
        + KPWebDocuments::encodeQueryComponent(appKey) + fragment;
    RefPtr<URL> withCredentials = URL::create(completed);
    // If the extended text does not form a link, the request goes ahead with the original one.
    return withCredentials ? withCredentials : url;
}

// Splits one typed header line into name and value, accepting both "Name: value" and "Name=value".
// Lines without a separator, name or value give nothing, and the caller skips them.
std::optional<std::pair<String, String>> KPTask_HTTPRequest::parseHeaderLine(const String& line)
{
    int32_t colon = line.find(u':');
    int32_t equals = line.find(u'=');
    // The earlier of the two separators counts, so the other may appear in the value:
    // "Content-Type=text/plain;charset=UTF-8" splits at the first "=" and keeps "charset=UTF-8" in
    // the value. If neither occurs the result is -1.
    int32_t separator = colon < 0 ? equals : equals < 0 ? colon : std::min(colon, equals);
    if (separator < 0)
        return std::nullopt;
    String name = trimBlanks(line.substring(0, separator));
    String value = trimBlanks(line.substring(separator + 1));
    // Line ends of a typed header arrive as "\r\n"; the carriage return belongs to no value.
    value = trimBlanks(NSStringExtended::trimNewlineCharacters(value));
    // One closing semicolon is dropped. This has to follow the removal of the carriage return,
    // which would otherwise be the last character and hide the semicolon.
    if (value.endsWith(";"))
        value = trimBlanks(value.substring(0, value.length() - 1));
    if (name.isEmpty() || value.isEmpty())
        return std::nullopt;
    return std::make_pair(name, value);
}

String KPTask_HTTPRequest::extractBoundary(const String& contentType)
{
    for (const String& piece : contentType.split(";")) {
        // A piece counts only if it splits into exactly two parts: "multipart/form-data;
        // boundary=abc" gives "abc", while its first piece has no "=" and is passed over.
        auto parts = piece.split("=");
        if (parts.size() == 2 && trimBlanks(parts[0]) == "boundary")
            return trimBlanks(parts[1]);
    }
    return {};
}

// Builds a form-data body with one part for each dictionary entry. The boundary must be the one
// sent in the Content-Type header, since the receiver uses it to find where the parts begin and
// end.
RefPtr<Data> KPTask_HTTPRequest::bodyWithParameters(const Dictionary& parameters, const String& boundary)
{
    auto body = Data::create();
    auto append = [&](const String& text) {
        std::string utf8 = text.utf8();
        body->append(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(utf8.data()), utf8.size()));
    };
    for (const auto& [keyValue, value] : parameters.entries()) {
        String key = keyValue.description();
        // Holders and images become parts with a file name and their raw bytes; other values are
        // sent as their text description.
        bool isFile = value.as<KPValueHolder>() || value.as<Image>();
        if (isFile) {
            auto resource = KPDataValueHolder::holderWithValue(value, true);
            auto* holder = dynamic_cast<KPDataValueHolder*>(resource.get());
            RefPtr<Data> bytes = holder ? holder->data() : nullptr;
            // An entry without bytes is skipped before anything of its part is written, so the
            // body does not end up with a header that has no content.
            if (!bytes)
                continue;
            String uti = holder->uti();
            String name = holder->name();
            // A file part needs a name, so one is made from the key: "photo" with the extension
            // "png" gives "photo.png", and the key alone is used when the type has no known
            // extension.
            if (name.isEmpty()) {
                String extension = NSStringExtended::extensionForUti(uti);
                name = extension.isEmpty() ? key : key + "." + extension;
            }
            String mimeType = NSStringExtended::mimeTypeForUti(uti);
            if (mimeType.isEmpty())
                mimeType = "application/octet-stream";
            append(format("--%@\r\n", { Value(boundary) }));
            append(format("Content-Disposition: form-data; name=\"%@\"; filename=\"%@\"\r\n",
                { Value(quotedPartParameter(key)), Value(quotedPartParameter(name)) }));
            append(format("Content-Type: %@\r\n\r\n", { Value(mimeType) }));
            body->append(bytes->span());
            // This line break belongs to the next boundary line and not to the file, as the
            // multipart format requires; the bytes themselves are unchanged.
            append("\r\n");
            continue;
        }
        append(format("--%@\r\n", { Value(boundary) }));
        append(format("Content-Disposition: form-data; name=\"%@\"\r\n", { Value(quotedPartParameter(key)) }));
        append("Content-Type: text/plain\r\n\r\n");
        append(value.description());
        append("\r\n");
    }
    // The two hyphens after the boundary mark the end of the body. An empty dictionary produces
    // this line alone.
    append(format("--%@--\r\n", { Value(boundary) }));
    return body;
}

bool KPTask_HTTPRequest::shouldAnswerChallenge(const URLAuthenticationChallenge& challenge, const URL& requested) const
{
    // The credential is offered once. A failure count above 0 means that it was already refused,
    // and repeating it would get the same answer.
    if (challenge.previousFailureCount > 0 || m_user.isEmpty())
        return false;
    // The server the request was sent to, not one a redirect led to.
    if (!challenge.protectionSpace.isSameServer(URLProtectionSpace::forURL(requested)))
        return false;
    // Over a connection that would expose the password, it is sent only if the user has switched
    // that on.
    return challenge.protectionSpace.receivesCredentialSecurely() || m_allowPasswordOverHTTP;
}

URLChallengeAnswer KPTask_HTTPRequest::answerChallenge(const URLAuthenticationChallenge& challenge, const URL& requested)
{
    try {
        // The password is resolved only after this check, so the secret store is not consulted for
        // a challenge that will be refused.
        if (!shouldAnswerChallenge(challenge, requested))
            return URLChallengeAnswer::cancel();
        return URLChallengeAnswer::useCredential(m_user, resolvedPassword());
    } catch (const Exception& exception) {
        // Resolving the secret may throw, and this runs inside a loader callback. The exception is
        // logged here and a default answer returned, so it does not travel into the loader.
        Log::exception(exception);
        return {};
    }
}

// Fills in header fields and body. It returns false only when a dictionary body has no boundary,
// after telling the user; a missing body or an empty variable still gives a valid request.
bool KPTask_HTTPRequest::prepareRequest(URLRequest& request, KPRuntimeActionContext& run)
{
    String boundary;
    // The header is expanded once and the boundary is read from that same text. A macro such as
    // $(s:uuid) therefore yields one value that both the header and the body use.
    String header = run.expandMacro(m_header, true);
    for (const String& line : header.split("\n")) {
        auto field = parseHeaderLine(line);
        if (!field)
            continue;
        request.addValue(field->second, field->first);
        if (field->first == "Content-Type")
            boundary = extractBoundary(field->second);
    }
    if (m_body.isEmpty())
        return true;
    if (!m_binaryBody) {
        std::string utf8 = run.expandMacro(m_body, true).utf8();
        request.setHTTPBody(Data::create(std::string_view(utf8)));
        return true;
    }
    // With the binary setting the body text is the name of a variable, so it is looked up and not
    // expanded as text.
    Value value = run.valueForVariable(trimBlanks(m_body));
    if (!value)
        return true;
    if (auto* dictionary = value.as<Dictionary>()) {
        if (boundary.isEmpty()) {
            showMessageWithTitleAndWait(displayTitle(),
                "Boundary must be specified for multipart content type. You can put the "
                "\"Content-Type=multipart/form-data; boundary=$(s:uuid)\" to the header.");
            return false;
        }
        request.setHTTPBody(bodyWithParameters(*dictionary, boundary));
        return true;
    }
    // Only the first element of an array is sent; an empty array leaves a nil value for the
    // conversion below.
    if (auto* array = value.as<Array>())
        value = array->count() ? array->items()[0] : Value();
    auto resource = KPDataValueHolder::holderWithValue(value, true);
    if (auto* holder = dynamic_cast<KPDataValueHolder*>(resource.get()))
        request.setHTTPBody(holder->data());
    return true;
}

KPTaskResult KPTask_HTTPRequest::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    auto* run = keepRunContext(context);
    if (!run)
        return KPTaskResult::Failed;
    run->setTaskResult(KPTaskResult::Success);

    String text = run->expandMacro(m_url, true);
    if (text.isEmpty()) {
        // The input variable serves as the link only when the URL setting expands to nothing.
        Value input = valueForInVariable();
        text = input ? input.description() : String();
    }
    // Trimming has to come before encoding: a trailing space would otherwise turn into "%20" and
    // become part of the link.
    text = encodeURLText(trimBlanks(NSStringExtended::trimNewlineCharacters(text)));
    if (text.isEmpty()) {
        run->setTaskResult(KPTaskResult::Failed);
        showMessageWithTitleAndWait(displayTitle(), "URL is not specified");
        return KPTaskResult::Failed;
    }

    // The method goes into the request line as it stands: anything but a token would add to it.
    String method = trimBlanks(m_method);
    if (!URLRequest::isToken(method)) {
        String message = format("\"%@\" is not an HTTP method.", { Value(m_method.isNull() ? String::empty() : m_method) });
        run->setTaskResult(KPTaskResult::Failed);
        run->setFailMessage(message);
        showMessageWithTitleAndWait(displayTitle(), message);
        return KPTaskResult::Failed;
    }

    RefPtr<URL> url = URLWithPrivateData(text);
    // A local link reads only what a link from outside may name.
    if (url && url->isFileURL() && !Paths::isReadableNamedFile(url->path())) {
        String message = format("Reading this file is not allowed: %@", { Value(url->path()) });
        run->setTaskResult(KPTaskResult::Failed);
        run->setFailMessage(message);
        setValueForOutVariable(Value());
        showMessageWithTitleAndWait(displayTitle(), message);
        return KPTaskResult::Failed;
    }
    int64_t maximumSize = KPSettings::getInstance().maximumResponseSize();
    // Shared ownership lets progressCancelled go on using the exchange even if this method
    // finishes in the meantime.
    auto exchange = std::make_shared<Exchange>();
    exchange->run = run;
    if (url) {
        URLRequest request(url, timeoutValue());
        request.setHTTPMethod(method);
        request.setMaximumResponseSize(maximumSize);
        // The user has already seen a message at this point. Neither the progress display nor the
        // loader has been started, so there is nothing to undo.
        if (!prepareRequest(request, *run)) {
            run->setTaskResult(KPTaskResult::Failed);
            return KPTaskResult::Failed;
        }
        exchange->progress = progress();
        if (exchange->progress) {
            exchange->progress->setTitle(displayTitle());
            exchange->progress->show();
        }

        URLLoaderCallbacks callbacks;
        // The callbacks hold the exchange weakly. One that arrives after the run has let go of it
        // finds nothing to lock and does nothing.
        std::weak_ptr<Exchange> weak = exchange;
        if (request.httpBody() && exchange->progress) {
            callbacks.didSendBodyData = [weak](int64_t, int64_t total, int64_t expected) {
                // The progress pointer needs no check here, because the callback is installed only
                // when one exists. The test for a positive total prevents a division by zero; 512
                // of 2048 bytes gives 0.25.
                if (auto shared = weak.lock(); shared && expected > 0)
                    shared->progress->setProgress(static_cast<float>(total) / static_cast<float>(expected));
            };
        }
        // The challenge callback owns the task and the original link for as long as it exists. It
        // compares against this link so that a server reached by redirect is recognised as a
        // different one.
        RefPtr<URL> requested = url;
        RefPtr<KPTask_HTTPRequest> self(this);
        callbacks.didReceiveAuthenticationChallenge = [self, requested](const URLAuthenticationChallenge& challenge) {
            return self->answerChallenge(challenge, *requested);
        };
        callbacks.didReceiveResponse = [weak, maximumSize](const URLResponse& response) {
            if (auto shared = weak.lock()) {
                std::lock_guard guard(shared->lock);
                shared->response = response;
                // The announced length is the server's word: room for no more than the body may hold.
                int64_t expected = std::min(response.expectedContentLength(), maximumSize);
                // A length of zero or below, as for a response that announces none, reserves
                // nothing; the buffer then grows as data arrives.
                if (expected > 0)
                    shared->bytes.reserve(static_cast<size_t>(expected));
            }
        };
        callbacks.didReceiveData = [weak](std::span<const uint8_t> bytes) {
            if (auto shared = weak.lock()) {
                std::lock_guard guard(shared->lock);
                shared->bytes.insert(shared->bytes.end(), bytes.begin(), bytes.end());
            }
        };
        callbacks.didFinishLoading = [weak] {
            if (auto shared = weak.lock())
                shared->end();
        };
        callbacks.didFailWithError = [weak](const URLError& error) {
            if (auto shared = weak.lock()) {
                {
                    // The error is stored before the run is woken, so the run thread is sure to
                    // see it. The guard must be gone before end() is called, because that takes
                    // the same non-recursive mutex.
                    std::lock_guard guard(shared->lock);
                    shared->error = error;
                }
                shared->end();
            }
        };
        {
            // Exchange and connection are published under one lock, so a cancel from the progress
            // display finds either both or neither, even if it comes while the loader is starting.
            std::lock_guard guard(m_connectionLock);
            m_exchange = exchange;
            m_connection = URLLoader::shared().start(request, std::move(callbacks));
        }
        // The thread sleeps here until the exchange ends or the run itself is cancelled. The
        // second case does not pass through progressCancelled, so the flag is set here.
        if (run->condition().wait() == ConditionWait::Result::Cancelled) {
            std::lock_guard guard(exchange->lock);
            exchange->cancelled = true;
        }
    } else {
        // Text that forms no link is recorded as a loader error and handled by the same code as a
        // failed transfer.
        exchange->error = URLError::make(URLError::badURL);
    }

    RefPtr<URLLoaderTask> connection;
    {
        // From here on progressCancelled finds no exchange and returns. The connection is moved
        // out so that it can be cancelled without holding the lock, which matters when the wait
        // ended while the loader was still working.
        std::lock_guard guard(m_connectionLock);
        connection = std::move(m_connection);
        m_exchange = nullptr;
    }
    if (connection)
        connection->cancel();
    if (exchange->progress)
        exchange->progress->hide();

    std::optional<URLResponse> response;
    RefPtr<Data> data;
    std::optional<URLError> error;
    bool cancelled;
    {
        // The lock is still needed, since a callback already under way may be adding data. The
        // bytes are moved out, not copied.
        std::lock_guard guard(exchange->lock);
        response = exchange->response;
        data = Data::create(std::move(exchange->bytes), false);
        error = exchange->error;
        cancelled = exchange->cancelled || (error && error->code == URLError::cancelled);
    }
    // Cancellation is checked before errors, so a transfer stopped by the user shows no message
    // and leaves the output variable alone.
    if (cancelled) {
        run->setTaskResult(KPTaskResult::Cancelled);
        return KPTaskResult::Cancelled;
    }
    if (error) {
        run->setTaskResult(KPTaskResult::Failed);
        run->setFailMessage(error->localizedDescription());
        setValueForOutVariable(Value());
        // The setting silences only the message; the failed result, the fail text and the cleared
        // output variable stay the same.
        if (!m_skipErrorMessages)
            showMessageWithTitleAndWait(displayTitle(), error->localizedDescription());
        return KPTaskResult::Failed;
    }

    auto metadata = Dictionary::create();
    // The status is recorded, not judged: a 404 delivered as a response still counts as success,
    // and the user of the result has to look at this entry.
    metadata->set("httpStatusCode", Value(response ? response->statusCode() : 0));
    if (response) {
        for (const auto& [name, value] : response->allHeaderFields())
            metadata->set(name, Value(value));
    }
    String mimeType = response ? response->mimeType() : String();
    // Without a MIME type the data is labelled with the general type "public.data".
    String uti = mimeType.isEmpty() ? String("public.data") : NSStringExtended::utiForMimeType(mimeType);
    String name = response ? response->suggestedFilename() : String();
    auto holder = KPDataValueHolder::holderWithData(Value(data), uti, name, metadata);
    run->setTaskResult(KPTaskResult::Success);
    setValueForOutVariable(Value(holder));
    return KPTaskResult::Success;
}

// Stops a transfer at the user's request. The pointers are copied under the lock and used after it
// is released, so the two locks are not held together here.
void KPTask_HTTPRequest::progressCancelled()
{
    std::shared_ptr<Exchange> exchange;
    RefPtr<URLLoaderTask> connection;
    {
        std::lock_guard guard(m_connectionLock);
        exchange = m_exchange;
        connection = m_connection;
    }
    if (!exchange)
        return;
    {
        std::lock_guard guard(exchange->lock);
        // The flag must be set before the connection is cancelled and the run woken; otherwise the
        // run thread could read the outcome without seeing that it was cancelled.
        exchange->cancelled = true;
    }
    if (connection)
        connection->cancel();
    // The run is woken directly and does not depend on the loader reporting the cancel. If the
    // loader does report it, the second call to end() has no effect.
    exchange->end();
}

void KPTask_HTTPRequest::reset()
{
    // This only drops the references under the lock; stopping a running transfer is done by
    // perform and progressCancelled.
    std::lock_guard guard(m_connectionLock);
    m_connection = nullptr;
    m_exchange = nullptr;
}

void KPTask_HTTPRequest::cleanupAfterPerform()
{
    reset();
    KPTask::cleanupAfterPerform();
}
