/*
 * Makes SOAP 1.1 calls over HTTP and reads one text or integer result from the answer. Call builds
 * the envelope, posts it on a kept connection and hands the body to ParseAnswer; CallInt then puts
 * the text through ParseIntText. The mutex guards endpoint, timeout and connection. Call holds it
 * through the whole exchange, so calls on one client run one after another and the setters wait
 * for them.
 */
#include "backup/soap.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cwctype>
#include <mutex>
#include <limits>

#include "common/xml_document.h"
#include "plat/textconv.h"
#include "web/web_util.h"

namespace backup {

namespace {

constexpr char kEnvelopeNs[] = "http://schemas.xmlsoap.org/soap/envelope/";

bool IsWebUrl(const std::wstring& url, std::wstring& server, std::wstring& object) {
  if (!CWebUtil::ParseUrl(url, server, object) || server.empty()) return false;
  const std::wstring lower = [&] {
    std::wstring s = url.substr(0, 8);
    for (auto& c : s) c = static_cast<wchar_t>(std::towlower(c));
    return s;
  }();
  return lower.rfind(L"http://", 0) == 0 || lower.rfind(L"https://", 0) == 0;
}

const char* LocalName(const xmlNode* node) {
  return reinterpret_cast<const char*>(node->name);
}

// Steps over text and comment nodes, such as the white space of an indented answer; null in gives
// null out.
const xmlNode* FirstElement(const xmlNode* node) {
  for (; node; node = node->next)
    if (node->type == XML_ELEMENT_NODE) return node;
  return nullptr;
}

// Compares namespace and local name, so the prefix the server picked does not matter. A null node
// gives false, which lets ParseAnswer pass on a FirstElement result unchecked.
bool IsEnvelopeElement(const xmlNode* node, std::string_view name) {
  return node && node->ns && node->ns->href &&
         std::string_view(reinterpret_cast<const char*>(node->ns->href)) == kEnvelopeNs &&
         name == LocalName(node);
}

struct DocDeleter {
  // Frees the whole tree, so node pointers taken from it are valid only while the owner lives.
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};

}  // namespace

void StartXmlParser() {
  // Repeated or simultaneous calls still run xmlInitParser once; later callers wait until it has
  // finished.
  static std::once_flag once;
  std::call_once(once, [] { xmlInitParser(); });
}

std::string Base64Encode(const uint8_t* data, size_t size) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Each started group of three bytes takes four characters: 4 bytes give (4 + 2) / 3 * 4 = 8.
  out.resize((size + 2) / 3 * 4);
  size_t o = 0, i = 0;
  for (; i + 3 <= size; i += 3) {
    const uint32_t v = uint32_t(data[i]) << 16 | uint32_t(data[i + 1]) << 8 | data[i + 2];
    out[o++] = kAlphabet[v >> 18];
    out[o++] = kAlphabet[(v >> 12) & 63];
    out[o++] = kAlphabet[(v >> 6) & 63];
    out[o++] = kAlphabet[v & 63];
  }
  // With one byte left, 0x4D gives indexes 19 and 16, so TQ==. Two bytes left fill three
  // characters and one =.
  if (size - i == 1) {
    const uint32_t v = uint32_t(data[i]) << 16;
    out[o++] = kAlphabet[v >> 18];
    out[o++] = kAlphabet[(v >> 12) & 63];
    out[o++] = '=';
    out[o++] = '=';
  } else if (size - i == 2) {
    const uint32_t v = uint32_t(data[i]) << 16 | uint32_t(data[i + 1]) << 8;
    out[o++] = kAlphabet[v >> 18];
    out[o++] = kAlphabet[(v >> 12) & 63];
    out[o++] = kAlphabet[(v >> 6) & 63];
    out[o++] = '=';
  }
  return out;
}

// Only kString text is escaped. The namespace, the operation and the parameter names go in
// verbatim, so they must already be valid XML.
std::string BuildEnvelope(std::string_view ns, std::string_view operation,
                          std::initializer_list<SoapParam> params) {
  std::string xml;
  xml.reserve(512);
  xml += "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
         "<soap:Envelope xmlns:soap=\"";
  xml += kEnvelopeNs;
  xml += "\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
         "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\"><soap:Body><";
  xml += operation;
  xml += " xmlns=\"";
  xml += ns;
  xml += "\">";
  for (const SoapParam& p : params) {
    xml += '<';
    xml += p.name;
    xml += '>';
    switch (p.kind) {
      case SoapParam::kInt: xml += std::to_string(p.number); break;
      case SoapParam::kString:
        xml += plat::WideToUtf8(CXmlDocument::EscapeText(p.text, CXmlDocument::XF_ESCAPE_QUOTES));
        break;
      case SoapParam::kBase64: xml += Base64Encode(p.bytes, p.size); break;
    }
    xml += "</";
    xml += p.name;
    xml += '>';
  }
  xml += "</";
  xml += operation;
  xml += "></soap:Body></soap:Envelope>";
  return xml;
}

// Accepts an Envelope with an optional Header and then a Body, whose first element is a Fault or
// the operation name plus Response: Add expects AddResponse. The caller's string stays untouched
// unless the result is kOk. Without an out child it becomes empty and the result is still kOk.
SoapStatus ParseAnswer(std::string_view body, std::string_view operation, std::wstring& out) {
  // xmlReadMemory takes the length as int, so a larger body is refused before the cast.
  if (body.empty() || body.size() > static_cast<size_t>(std::numeric_limits<int>::max()))
    return SoapStatus::kBadAnswer;
  // No network, no DTD loading, no entity substitution; errors stay quiet.
  const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
  std::unique_ptr<xmlDoc, DocDeleter> doc(
      xmlReadMemory(body.data(), static_cast<int>(body.size()), nullptr, nullptr, options));
  if (!doc) return SoapStatus::kBadAnswer;
  if (doc->intSubset || doc->extSubset) return SoapStatus::kBadAnswer;  // no DOCTYPE at all
  const xmlNode* envelope = xmlDocGetRootElement(doc.get());
  if (!IsEnvelopeElement(envelope, "Envelope")) return SoapStatus::kBadAnswer;
  const xmlNode* bodyNode = FirstElement(envelope->children);
  if (IsEnvelopeElement(bodyNode, "Header")) bodyNode = FirstElement(bodyNode->next);
  if (!IsEnvelopeElement(bodyNode, "Body")) return SoapStatus::kBadAnswer;
  const xmlNode* answer = FirstElement(bodyNode->children);
  if (!answer) return SoapStatus::kBadAnswer;
  if (IsEnvelopeElement(answer, "Fault")) return SoapStatus::kFault;
  std::string expected(operation);
  expected += "Response";
  if (expected != LocalName(answer)) return SoapStatus::kBadAnswer;
  out.clear();
  for (const xmlNode* child = FirstElement(answer->children); child;
       child = FirstElement(child->next)) {
    if (std::string_view(LocalName(child)) != "out") continue;
    // The content is a separate allocation, released with xmlFree and not with the document.
    xmlChar* text = xmlNodeGetContent(child);
    if (text) {
      out = plat::Utf8ToWide(reinterpret_cast<const char*>(text));
      xmlFree(text);
    }
    break;
  }
  return SoapStatus::kOk;
}

bool ParseIntText(std::wstring_view text, int& value) {
  size_t b = 0, e = text.size();
  while (b < e && std::iswspace(text[b])) ++b;
  while (e > b && std::iswspace(text[e - 1])) --e;
  if (b == e) return false;
  bool negative = false;
  if (text[b] == L'-' || text[b] == L'+') {
    negative = text[b] == L'-';
    if (++b == e) return false;
  }
  long long v = 0;
  for (size_t i = b; i < e; ++i) {
    if (text[i] < L'0' || text[i] > L'9') return false;
    v = v * 10 + (text[i] - L'0');
    // Stopping above 2^31 keeps v * 10 from overflowing however many digits follow, yet lets
    // -2147483648 through; +2147483648 falls to the range check below.
    if (v > (1LL << 31)) return false;
  }
  if (negative) v = -v;
  if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return false;
  value = static_cast<int>(v);
  return true;
}

CSoapClient::CSoapClient(std::string ns, std::wstring endpoint, const std::atomic<bool>* cancel)
    : ns_(std::move(ns)), cancel_(cancel) {
  SetEndpoint(endpoint);
}

CSoapClient::~CSoapClient() = default;

// A refused url leaves the current endpoint in place. The constructor ignores the result, and Call
// answers kNoEndpoint while endpoint_ is empty.
bool CSoapClient::SetEndpoint(const std::wstring& url) {
  std::wstring server, object;
  if (!IsWebUrl(url, server, object)) return false;
  std::lock_guard lock(mutex_);
  if (connection_ && url != endpoint_) {
    // The kept-alive connection serves one origin only.
    auto fresh = CHttpConnection::Open(url);
    if (!fresh || fresh->Origin() != connection_->Origin()) connection_.reset();
  }
  endpoint_ = url;
  object_ = plat::WideToUtf8(object.empty() ? L"/" : object);
  return true;
}

std::wstring CSoapClient::Endpoint() const {
  std::lock_guard lock(mutex_);
  return endpoint_;
}

void CSoapClient::SetTimeout(std::chrono::milliseconds timeout) {
  std::lock_guard lock(mutex_);
  // Timeouts are given to a connection when Call opens it, so a changed value needs a new
  // connection.
  if (timeout != timeout_) connection_.reset();
  timeout_ = timeout;
}

SoapStatus CSoapClient::Call(std::string_view operation, std::initializer_list<SoapParam> params,
                             std::wstring& out) {
  // Built before locking, so encoding the parameters does not hold up other threads.
  const std::string request = BuildEnvelope(ns_, operation, params);
  std::lock_guard lock(mutex_);
  if (cancel_ && cancel_->load()) return SoapStatus::kCancelled;
  if (endpoint_.empty()) return SoapStatus::kNoEndpoint;
  if (!connection_) {
    HttpOptions options;
    options.totalTimeout = timeout_;
    // Connecting gets at most 10 s: a 60 s timeout gives 10 s, a 3 s timeout gives 3 s.
    options.connectTimeout = std::min(timeout_, std::chrono::milliseconds(10000));
    options.maxBody = kMaxAnswer;
    connection_ = CHttpConnection::Open(endpoint_, options);
    if (!connection_) return SoapStatus::kNoEndpoint;
    connection_->SetIdleTimeout(timeout_);
    connection_->SetCancelFlag(cancel_);
  }
  static const std::string kHeaders =
      "Content-Type: text/xml; charset=utf-8\r\nSOAPAction: \"\"\r\nAccept: text/xml\r\n"
      "Expect:";
  HttpExchange answer = CWebUtil::PostBytes(*connection_, object_, kHeaders, request);
  // Tested before answered, so a cancelled exchange is not reported as a transport error.
  if (answer.cancelled) return SoapStatus::kCancelled;
  if (!answer.answered) {
    connection_.reset();  // a fresh connection for the next call
    return SoapStatus::kTransport;
  }
  if (answer.status != 200) {
    // A fault may come with status 500; either way the call failed.
    std::wstring ignored;
    return ParseAnswer(answer.body, operation, ignored) == SoapStatus::kFault
               ? SoapStatus::kFault
               : SoapStatus::kHttpStatus;
  }
  std::wstring text;
  const SoapStatus status = ParseAnswer(answer.body, operation, text);
  if (status == SoapStatus::kOk) out = std::move(text);
  return status;
}

SoapStatus CSoapClient::CallInt(std::string_view operation,
                                std::initializer_list<SoapParam> params, int& out) {
  std::wstring text;
  SoapStatus status = Call(operation, params, text);
  if (status != SoapStatus::kOk) return status;
  int value = 0;
  // An answer without an out element arrives here as empty text and turns into kBadAnswer.
  if (!ParseIntText(text, value)) return SoapStatus::kBadAnswer;
  out = value;
  return SoapStatus::kOk;
}

}  // namespace backup
