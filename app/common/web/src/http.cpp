/*
 * Runs HTTP requests through libcurl and turns each outcome into a text with a success flag, or
 * into a plain record for PostBytes. Open splits the URL, starts libcurl and wraps one easy handle
 * in a connection. The request methods all go through Perform, which configures the handle, runs
 * the transfer and detaches the handle from its local variables; they then look at the curl code
 * first and the HTTP status second. Options stay on the handle between requests, so a connection
 * can serve only one request at a time.
 */
#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <string_view>

#include "plat/strtable.h"
#include "plat/textconv.h"
#include "web/web_util.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// String table entries, with the program's own texts when no table carries them.
constexpr unsigned kBadAddress = 61455;
constexpr unsigned kRequestFailed = 61456;
constexpr unsigned kPageNotFound = 61457;
constexpr unsigned kMethodNotSupported = 61458;
constexpr unsigned kServerError = 61459;
constexpr unsigned kOtherError = 61460;

// An empty string from the table counts as a missing entry and gives way to the fallback.
std::wstring Text(unsigned id, const wchar_t* fallback) {
  std::wstring s = plat::LoadStr(id);
  return s.empty() ? std::wstring(fallback) : s;
}

// With no table entry, status 502 gives 其他类型错误:502.
std::wstring OtherErrorText(long status) {
  return plat::FormatW(L"%ls:%d", Text(kOtherError, L"其他类型错误").c_str(),
                       static_cast<int>(status));
}

// call_once lets several threads arrive together while libcurl is started a single time. A failed
// start is remembered and not tried again.
bool GlobalInit() {
  static std::once_flag once;
  static bool started = false;
  std::call_once(once, [] { started = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
  return started;
}

struct UrlParts {
  std::string scheme;
  std::string host;
  std::string origin;  // scheme://host[:port]
  std::string object;  // path and query
};

// Owns a libcurl URL handle. The allocation can fail, so callers test get() before use.
class CurlUrl {
 public:
  CurlUrl() : h_(curl_url()) {}
  ~CurlUrl() { curl_url_cleanup(h_); }
  CurlUrl(const CurlUrl&) = delete;
  CurlUrl& operator=(const CurlUrl&) = delete;
  CURLU* get() const { return h_; }
  // libcurl hands out an allocated string, which is copied and released here. An absent part gives
  // an empty string.
  std::string Part(CURLUPart part) const {
    char* value = nullptr;
    if (curl_url_get(h_, part, &value, 0) != CURLUE_OK || !value) return {};
    std::string s(value);
    curl_free(value);
    return s;
  }

 private:
  CURLU* h_;
};

// Path /a with query b=1 gives the object /a?b=1; a fragment is dropped. On failure, parts may
// already be partly filled.
bool SplitUrl(const std::wstring& url, UrlParts& parts) {
  CurlUrl u;
  if (!u.get()) return false;
  std::string text = plat::WideToUtf8(url);
  // The flag lets schemes unknown to libcurl parse too. Callers that need the web check
  // IsWebScheme themselves, while ParseUrl does not.
  if (curl_url_set(u.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
    return false;
  parts.scheme = u.Part(CURLUPART_SCHEME);
  parts.host = u.Part(CURLUPART_HOST);
  if (parts.scheme.empty() || parts.host.empty()) return false;
  // Without a default-port flag, the port is reported only when the URL spells it out.
  std::string port = u.Part(CURLUPART_PORT);
  parts.origin = parts.scheme + "://" + parts.host + (port.empty() ? "" : ":" + port);
  parts.object = u.Part(CURLUPART_PATH);
  std::string query = u.Part(CURLUPART_QUERY);
  if (!query.empty()) parts.object += "?" + query;
  return true;
}

bool IsWebScheme(const std::string& scheme) { return scheme == "http" || scheme == "https"; }

// One request on a connection and what came back.
struct Answer {
  CURLcode code = CURLE_OK;
  long status = 0;
  std::string body;
  std::wstring error;  // set when code is not CURLE_OK
};

// The target and size cap that WriteBody works with. overflow tells a refused large answer from
// other write errors.
struct Sink {
  std::string* body;
  std::size_t limit;
  bool overflow = false;
};

size_t WriteBody(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  size_t n = size * count;
  // A chunk that would cross the limit is refused whole: with a limit of 10 and 8 bytes held, 2
  // more are taken but 3 end the transfer.
  if (sink->body->size() + n > sink->limit) {
    sink->overflow = true;
    return 0;  // ends the transfer with a write error
  }
  sink->body->append(data, n);
  return n;
}

class HeaderList {
 public:
  HeaderList() = default;
  ~HeaderList() { curl_slist_free_all(list_); }
  HeaderList(const HeaderList&) = delete;
  HeaderList& operator=(const HeaderList&) = delete;
  // Header lines separated by CR LF (or LF).
  void AddLines(const std::string& text) {
    size_t pos = 0;
    // After a final line end pos equals the size, which yields one empty line that is skipped, and
    // the loop ends.
    while (pos <= text.size()) {
      size_t end = text.find('\n', pos);
      std::string line = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      // libcurl copies the line, so the local string may go.
      if (!line.empty()) list_ = curl_slist_append(list_, line.c_str());
      if (end == std::string::npos) break;
      pos = end + 1;
    }
  }
  curl_slist* get() const { return list_; }

 private:
  curl_slist* list_ = nullptr;
};

enum class Verb { kGet, kPost };

// Ends a transfer once the connection's cancel flag is set.
int CancelCheck(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto* flag = static_cast<const std::atomic<bool>*>(user);
  // Relaxed order is enough because the flag guards no other data. A nonzero result ends the
  // transfer with CURLE_ABORTED_BY_CALLBACK, which PostBytes reports as cancelled.
  return flag->load(std::memory_order_relaxed) ? 1 : 0;
}

// Runs one request. `total` bounds the whole exchange; the connection's connect and idle
// time-outs apply within it.
Answer Perform(CHttpConnection& connection, const std::string& object, Verb verb,
               const std::string& headers, const std::string& body, milliseconds total) {
  CURL* curl = static_cast<CURL*>(connection.Handle());
  const HttpOptions& options = connection.Options();
  Answer answer;
  char errorBuffer[CURL_ERROR_SIZE] = {};
  Sink sink{&answer.body, options.maxBody};
  HeaderList headerList;
  headerList.AddLines(headers);
  std::string url = connection.Origin() + object;

  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  // A redirect never leaves https for plain http: what was asked over a verified channel is
  // not answered over an open one.
  const bool secure = url.rfind("https:", 0) == 0;
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!options.caFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, options.caFile.c_str());
  // Keeps libcurl from using signals for time-outs, which would not suit a process with several
  // threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  if (const std::atomic<bool>* cancel = connection.CancelFlag()) {
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, CancelCheck);
    // The cast only satisfies the void pointer option; CancelCheck reads the flag and never writes
    // it.
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(cancel));
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  }

  // Zero would mean no limit to libcurl, so the value is held at 1 ms or more.
  long totalMs = static_cast<long>(std::max<milliseconds::rep>(total.count(), 1));
  // Connecting may not take longer than the whole exchange. The floor of 1 matters here too, since
  // zero selects libcurl's own default.
  long connectMs = static_cast<long>(
      std::max<milliseconds::rep>(std::min(options.connectTimeout, total).count(), 1));
  // libcurl takes this limit in whole seconds, so it is rounded up: 1500 ms becomes 2 s, and 0
  // becomes 1 s.
  long idleSeconds = static_cast<long>(
      std::max<milliseconds::rep>((connection.IdleTimeout().count() + 999) / 1000, 1));
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, totalMs);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, connectMs);
  // Fewer than one byte per second over the idle time counts as a standstill and ends the
  // transfer.
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, idleSeconds);

  // Refuses an answer whose announced length is too large before its body is read. WriteBody
  // catches those that announce no length.
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.maxBody));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headerList.get());
  if (verb == Verb::kGet) {
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  } else {
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    // libcurl keeps this pointer without copying the data, so body has to live until the transfer
    // is over.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
    // The explicit size lets the body contain zero bytes, where libcurl would otherwise measure it
    // as a C string.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  }

  answer.code = curl_easy_perform(curl);
  // The status can be set even when the transfer failed later, so callers must check code before
  // trusting it.
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
  if (answer.code != CURLE_OK) {
    if (sink.overflow || answer.code == CURLE_FILESIZE_EXCEEDED) {
      answer.error = plat::FormatW(L"The answer is larger than %zu bytes", options.maxBody);
    } else {
      // libcurl may leave the buffer empty, in which case the general text for the code is used.
      std::string message = errorBuffer[0] ? errorBuffer : curl_easy_strerror(answer.code);
      while (!message.empty() && message.back() == '\n') message.pop_back();
      answer.error = plat::Utf8ToWide(message.substr(0, 255));
    }
    // Drops what had arrived, so a failed request does not pass on a partial body.
    answer.body.clear();
  }

  // Nothing set above may point at this call's locals once it returns.
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, nullptr);
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, nullptr);
  // Also stops the calls to CancelCheck, so a flag taken off the connection is not read by the
  // next request.
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 1L);
  return answer;
}

// The origin has no trailing slash, so the path must begin with one: list becomes /list, and an
// empty object becomes /.
std::string ObjectPath(const std::wstring& object) {
  std::string path = plat::WideToUtf8(object);
  if (path.empty() || path[0] != '/') path.insert(path.begin(), '/');
  return path;
}

// The body as lines, each followed by CR LF, and one CR LF more for the closing empty read.
std::wstring BodyAsLines(const std::string& body) {
  std::wstring text = plat::Utf8ToWide(body);
  std::wstring out;
  size_t pos = 0;
  // The text a LF b gives a CR LF b CR LF CR LF, and an empty body gives a single CR LF. A final
  // line end adds no extra line, because pos has then reached the size.
  while (pos < text.size()) {
    size_t nl = text.find(L'\n', pos);
    size_t end = nl == std::wstring::npos ? text.size() : nl;
    std::wstring_view line(text.data() + pos, end - pos);
    if (!line.empty() && line.back() == L'\r') line.remove_suffix(1);
    out.append(line);
    out += L"\r\n";
    if (nl == std::wstring::npos) break;
    pos = nl + 1;
  }
  out += L"\r\n";
  return out;
}

}  // namespace

// Takes over the curl handle, which the destructor releases. The idle limit starts equal to the
// total one, until SetIdleTimeout changes it.
CHttpConnection::CHttpConnection(void* curl, std::string origin, const HttpOptions& options)
    : curl_(curl), origin_(std::move(origin)), options_(options),
      idleTimeout_(options.totalTimeout) {}

CHttpConnection::~CHttpConnection() { curl_easy_cleanup(static_cast<CURL*>(curl_)); }

bool CHttpConnection::StartNetwork() { return GlobalInit(); }

std::unique_ptr<CHttpConnection> CHttpConnection::Open(const std::wstring& url,
                                                       const HttpOptions& options) {
  UrlParts parts;
  if (!SplitUrl(url, parts) || !IsWebScheme(parts.scheme)) return nullptr;
  if (!GlobalInit()) return nullptr;
  CURL* curl = curl_easy_init();
  if (!curl) return nullptr;
  // The constructor is private, so make_unique cannot reach it.
  return std::unique_ptr<CHttpConnection>(new CHttpConnection(curl, parts.origin, options));
}

// Leaves the total time-out alone: 60 seconds set here on a connection with a total of 30 still
// ends at 30.
int CWebUtil::SetTimeouts(CHttpConnection& connection, int seconds) {
  milliseconds t(static_cast<milliseconds::rep>(seconds) * 1000);
  connection.SetConnectTimeout(t);
  connection.SetIdleTimeout(t);
  return 1;
}

// Gives the host without its port and accepts any scheme that parses. On failure both outputs stay
// unchanged.
int CWebUtil::ParseUrl(const std::wstring& url, std::wstring& server, std::wstring& object) {
  UrlParts parts;
  if (!SplitUrl(url, parts)) return 0;
  server = plat::Utf8ToWide(parts.host);
  object = plat::Utf8ToWide(parts.object);
  return 1;
}

std::wstring CWebUtil::HttpGet(const std::wstring& url, bool& ok, const HttpOptions& options) {
  ok = false;
  UrlParts parts;
  if (!SplitUrl(url, parts) || !IsWebScheme(parts.scheme)) return {};
  auto connection = CHttpConnection::Open(url, options);
  if (!connection) return {};
  // Fixed before the first request so that both tries share one budget: if the GET fails after 12
  // of 30 seconds, the POST gets 18.
  const auto deadline = Clock::now() + options.totalTimeout;

  // Status 200 with a body is the one success; a 200 without one is a plain failure.
  auto treat = [&ok](const Answer& answer, bool& tryAgain) -> std::wstring {
    // A transfer error or any status but 200 asks for the second try. A 200 without a body does
    // not, although ok stays false.
    tryAgain = true;
    if (answer.code != CURLE_OK) return answer.error;
    if (answer.status != 200) return OtherErrorText(answer.status);
    tryAgain = false;
    if (answer.body.empty()) return {};
    ok = true;
    return plat::Utf8ToWide(answer.body);
  };

  bool tryAgain = false;
  std::wstring result = treat(
      Perform(*connection, parts.object.empty() ? "/" : parts.object, Verb::kGet, {}, {},
              options.totalTimeout),
      tryAgain);
  if (!tryAgain) return result;
  // Some servers answer only a POST; ask once more with that verb, in the time that is left.
  auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
  // With no time left, the outcome of the GET stands.
  if (left.count() <= 0) return result;
  return treat(Perform(*connection, parts.object.empty() ? "/" : parts.object, Verb::kPost, {}, {},
                       left),
               tryAgain);
}

// Only the path and query of the URL are used. The request goes to the connection's own server,
// even if the URL names another host.
std::wstring CWebUtil::HttpGetOnConnection(const std::wstring& url, CHttpConnection& connection,
                                           bool& ok) {
  ok = false;
  std::wstring server, object;
  if (!ParseUrl(url, server, object)) return Text(kBadAddress, L"地址不正确");
  Answer answer = Perform(connection, ObjectPath(object), Verb::kGet, {}, {},
                          connection.Options().totalTimeout);
  if (answer.code != CURLE_OK) return answer.error;
  switch (answer.status) {
    case 200:
      // An empty body counts as success here, unlike in HttpGet, and comes back as one CR LF.
      ok = true;
      return BodyAsLines(answer.body);
    case 400: return L"Unintelligble request";
    case 404: return L"Requested URL not found";
    case 405: return L"Server does not support requested method";
    case 500: return L"Unknown server error";
    case 503: return L"Server capacity reachedr";
    default: return plat::FormatW(L"Other Error%d", static_cast<int>(answer.status));
  }
}

std::wstring CWebUtil::HttpPost(CHttpConnection& connection, const std::wstring& object,
                                const std::wstring& headers, const std::wstring& body, bool& ok) {
  ok = false;
  // The caller's header lines replace this default and are not added to it.
  std::string headerText = headers.empty() ? "Content-Type: application/x-www-form-urlencoded"
                                           : plat::WideToUtf8(headers);
  Answer answer = Perform(connection, ObjectPath(object), Verb::kPost, headerText,
                          plat::WideToUtf8(body), connection.Options().totalTimeout);
  if (answer.code != CURLE_OK) return answer.error;
  switch (answer.status) {
    case 200:
      ok = true;
      return BodyAsLines(answer.body);
    case 400: return Text(kRequestFailed, L"请求失败");
    case 404: return Text(kPageNotFound, L"找不到网页");
    case 405: return Text(kMethodNotSupported, L"服务器不支持这种方法");
    case 500:
    case 503: return Text(kServerError, L"未知的服务器错误");
    default: return OtherErrorText(answer.status);
  }
}

HttpExchange CWebUtil::PostBytes(CHttpConnection& connection, const std::string& object,
                                 const std::string& headers, const std::string& body) {
  HttpExchange exchange;
  const std::atomic<bool>* cancel = connection.CancelFlag();
  // A flag that is already set ends the call before anything is sent.
  if (cancel && cancel->load()) {
    exchange.cancelled = true;
    exchange.error = L"Cancelled";
    return exchange;
  }
  Answer answer = Perform(connection, object.empty() || object[0] != '/' ? "/" + object : object,
                          Verb::kPost, headers, body, connection.Options().totalTimeout);
  if (answer.code != CURLE_OK) {
    // CancelCheck is the one callback here that aborts this way; an oversized answer ends with a
    // different code and is not taken for a cancellation.
    exchange.cancelled = answer.code == CURLE_ABORTED_BY_CALLBACK;
    exchange.error = answer.error;
    return exchange;
  }
  // Any status counts as answered, 404 or 500 included, so the caller has to judge it.
  exchange.answered = true;
  exchange.status = answer.status;
  exchange.body = std::move(answer.body);
  return exchange;
}
