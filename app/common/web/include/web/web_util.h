#pragma once
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace plat {
class DynamicLibrary;
}

// How an HTTP exchange is bounded and whom it trusts. The defaults are what the program uses.
struct HttpOptions {
  std::chrono::milliseconds connectTimeout{10'000};
  // For the whole call, the second try included.
  std::chrono::milliseconds totalTimeout{30'000};
  // Larger answers are refused, not cut.
  std::size_t maxBody = 1u << 20;
  // A PEM file of trusted certificates in place of the system's store (empty: the system's).
  std::filesystem::path caFile;
};

// An open HTTP(S) connection to one server (scheme, host and port). Requests made through it
// reuse the connection while the server keeps it open.
class CHttpConnection {
 public:
  // Opens a connection for the server of `url` (http or https only); null when the URL does
  // not parse or names another scheme.
  static std::unique_ptr<CHttpConnection> Open(const std::wstring& url,
                                               const HttpOptions& options = {});
  ~CHttpConnection();
  CHttpConnection(const CHttpConnection&) = delete;
  CHttpConnection& operator=(const CHttpConnection&) = delete;

  // "http://host:port", without a trailing slash.
  const std::string& Origin() const { return origin_; }
  const HttpOptions& Options() const { return options_; }
  void SetConnectTimeout(std::chrono::milliseconds t) { options_.connectTimeout = t; }
  // Longest pause while sending or receiving before the exchange is given up.
  void SetIdleTimeout(std::chrono::milliseconds t) { idleTimeout_ = t; }
  std::chrono::milliseconds IdleTimeout() const { return idleTimeout_; }
  void* Handle() const { return curl_; }
  // A flag that, once true, ends the exchange in flight and every later one on this connection
  // (null: none). The flag must outlive the connection's use.
  void SetCancelFlag(const std::atomic<bool>* flag) { cancel_ = flag; }
  const std::atomic<bool>* CancelFlag() const { return cancel_; }

  // Starts the HTTP layer of the process once; false when it could not be started.
  static bool StartNetwork();

 private:
  CHttpConnection(void* curl, std::string origin, const HttpOptions& options);
  void* curl_;
  std::string origin_;
  HttpOptions options_;
  std::chrono::milliseconds idleTimeout_;
  const std::atomic<bool>* cancel_ = nullptr;
};

// One exchange as bytes, for callers that read the answer themselves.
struct HttpExchange {
  bool answered = false;  // an answer came back (of any status)
  bool cancelled = false;  // the connection's cancel flag ended it
  long status = 0;
  std::string body;       // empty unless answered
  std::wstring error;     // set when not answered
};

// Stateless operations on HTTP, text and files. Network failures never throw: they come back
// as a false success flag and a text.
class CWebUtil {
 public:
  CWebUtil() = default;
  virtual ~CWebUtil() = default;

  // The program folder, without a trailing separator.
  static std::wstring GetModuleDir();
  // The folder of a bound library; null gives an empty string.
  static std::wstring GetModuleDirOf(const plat::DynamicLibrary* module);

  // GET of an http or https URL. On status 200 with a non-empty body: the body as text (UTF-8)
  // and ok = true. Otherwise ok = false and the text is empty, an error text, or the status
  // formatted "<other error>:<code>"; a failed GET is tried once more with POST.
  static std::wstring HttpGet(const std::wstring& url, bool& ok, const HttpOptions& options = {});
  // Connect, send and receive time-outs of `seconds`; returns 1.
  static int SetTimeouts(CHttpConnection& connection, int seconds);

  // Percent-escaped text back to plain text, and plain text (as UTF-8 bytes) to escaped text.
  static std::wstring UrlDecode(const std::wstring& text);
  static std::wstring UrlEncode(const std::wstring& text);

  // Splits a URL into its server and its object path (with the query); 1 when it parses.
  static int ParseUrl(const std::wstring& url, std::wstring& server, std::wstring& object);
  // GET of the URL's object path on an open connection.
  static std::wstring HttpGetOnConnection(const std::wstring& url, CHttpConnection& connection,
                                          bool& ok);
  // POST of `body` (sent as UTF-8) to `object` on an open connection. `headers` holds header
  // lines separated by CR LF; empty means a urlencoded form.
  static std::wstring HttpPost(CHttpConnection& connection, const std::wstring& object,
                               const std::wstring& headers, const std::wstring& body, bool& ok);
  // POST of `body` as it stands to `object` (path and query) on an open connection, with
  // `headers` (lines separated by CR LF). The answer's bytes and status come back untouched;
  // the connection's time-outs, answer size cap and cancel flag apply.
  static HttpExchange PostBytes(CHttpConnection& connection, const std::string& object,
                                const std::string& headers, const std::string& body);

  // First position at or after `start` where `pattern` occurs; 0xFFFF when it does not occur,
  // the pattern is longer than the data, or the position does not fit.
  static std::uint16_t FindBytes(const unsigned char* data, std::size_t dataLength,
                                 const unsigned char* pattern, std::size_t patternLength,
                                 std::size_t start);
  // Index of the first element equal to `text` ignoring case, else -1.
  static int FindString(const std::vector<std::wstring>& strings, const std::wstring& text);
  static int FindValue(const std::vector<int>& values, int value);

  // Writes the text at the start of an existing file as UTF-16LE without a byte-order mark,
  // leaving any longer old contents after it; a missing file is not created. 1 written, else 0.
  static int SaveTextFile(const std::filesystem::path& path, const std::wstring& text);

  // BIG5 <-> GB2312 through mapping tables the program does not carry: 0, text unchanged.
  static int BigToGb(std::wstring& text);
  static int GbToBig(std::wstring& text);

  static std::wstring LoadStringOrEmpty(unsigned id);
  // A code for the running Windows version; any other system gives 0.
  static int GetOsVersionCode();
  // The system's default locale name, such as "zh_CN.UTF-8" ("C" when none is set).
  static std::wstring GetSystemLocale();
  // Appends a dated line to FileLog.ini in the program folder, only when that file exists;
  // a file over 1 MiB is emptied first. 1 written, 0 when the file cannot be opened.
  static int WriteLog(const std::wstring& text);
  static std::wstring MakeUniqueId();
};
