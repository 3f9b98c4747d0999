#pragma once
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

class CHttpConnection;

namespace backup {

// The deployment hosts of the two services: the namespace host names both services'
// namespaces, the service host their built-in endpoints.
inline constexpr std::string_view kNamespaceHost = "localhost";
inline constexpr std::string_view kServiceHost = "localhost";

// Outcome of one SOAP call. Every value but kOk is a failed call.
enum class SoapStatus {
  kOk,
  kNoEndpoint,   // no usable endpoint
  kTransport,    // no answer: refused, time-out, answer over the size cap
  kHttpStatus,   // an answer with a status other than 200
  kFault,        // a SOAP fault
  kBadAnswer,    // an answer that does not parse or lacks the operation's answer element
  kCancelled,    // the client's cancel flag ended the call
};

// One parameter of a request, in the order it goes on the wire.
struct SoapParam {
  enum Kind { kInt, kString, kBase64 };
  const char* name;
  Kind kind;
  int number = 0;
  std::wstring_view text = {};
  const uint8_t* bytes = nullptr;
  size_t size = 0;

  static SoapParam Int(const char* name, int value) { return {name, kInt, value}; }
  static SoapParam Str(const char* name, std::wstring_view value) {
    return {name, kString, 0, value};
  }
  static SoapParam Bytes(const char* name, const uint8_t* data, size_t size) {
    return {name, kBase64, 0, {}, data, size};
  }
};

// Prepares the XML parser of the answers once for the process, before threads use it.
void StartXmlParser();

// base64 of xsd:base64Binary (no line breaks).
std::string Base64Encode(const uint8_t* data, size_t size);

// The request envelope of `operation` in namespace `ns`, UTF-8: the operation element in the
// body with the namespace as its default, one child per parameter.
std::string BuildEnvelope(std::string_view ns, std::string_view operation,
                          std::initializer_list<SoapParam> params);

// Reads an answer envelope: the body must hold `operation` + "Response" (any prefix, any
// namespace); `out` is its child of that local name, qualified or not. No network access, no
// DTD, no entity expansion. kOk with `out` set to the child's text (empty when the child is
// missing or empty); kFault for a fault; kBadAnswer for anything else.
SoapStatus ParseAnswer(std::string_view body, std::string_view operation, std::wstring& out);

// A decimal xsd:int answer text, surrounding blanks allowed.
bool ParseIntText(std::wstring_view text, int& value);

// A SOAP 1.1 client for one service: POST with "text/xml; charset=utf-8", SOAPAction "" and
// "Accept: text/xml" on one kept-alive connection. Calls are serialised by a lock, so one object
// may be shared between threads.
class CSoapClient {
 public:
  // `cancel`, when given, ends the call in flight and refuses later ones once it is true.
  CSoapClient(std::string ns, std::wstring endpoint, const std::atomic<bool>* cancel = nullptr);
  ~CSoapClient();
  CSoapClient(const CSoapClient&) = delete;
  CSoapClient& operator=(const CSoapClient&) = delete;

  // Takes an http or https URL with a host as the endpoint; any other text is refused (false)
  // and the old endpoint stays.
  bool SetEndpoint(const std::wstring& url);
  std::wstring Endpoint() const;
  // Bounds every later call (connecting at most 10 s of it).
  void SetTimeout(std::chrono::milliseconds timeout);
  // Answers larger than this fail the call.
  static constexpr size_t kMaxAnswer = 4u << 20;

  SoapStatus Call(std::string_view operation, std::initializer_list<SoapParam> params,
                  std::wstring& out);
  // As Call, with the answer read as an xsd:int (kBadAnswer when it is not one).
  SoapStatus CallInt(std::string_view operation, std::initializer_list<SoapParam> params,
                     int& out);

 private:
  mutable std::mutex mutex_;
  std::string ns_;
  std::wstring endpoint_;
  std::string object_;  // path and query of the endpoint
  std::chrono::milliseconds timeout_{60000};
  const std::atomic<bool>* cancel_;
  std::unique_ptr<CHttpConnection> connection_;
};

}  // namespace backup
