/*
 * Runs CWebUtil's HTTP calls against a Python server in a child process on the loopback address.
 * The Http fixture starts one server for the whole suite, and each test builds its addresses with
 * Url and, where the number or method of requests matters, reads the server's own log back through
 * Seen. As that log is shared, paths checked there carry a query of their own, such as "?a" or
 * "?downgrade". The https test starts a second server with a fresh certificate, and the cancel
 * test sets a flag from another thread.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "plat/process.h"
#include "plat/textconv.h"
#include "temp_program_folder.h"
#include "web/web_util.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The test server in a child process on 127.0.0.1, on a port it picks itself.
class LoopbackServer {
 public:
  // Starts the server and waits until it has written its port to a file in `dir`. The file name
  // differs for http and https, so both kinds can run side by side in one folder. A failure leaves
  // port_ empty, which Ready() reports; the constructor itself raises no test failure.
  explicit LoopbackServer(const fs::path& dir, const fs::path& cert = {}, const fs::path& key = {}) {
    fs::path portFile = dir / (cert.empty() ? "http.port" : "https.port");
    std::vector<std::string> args = {WEB_TEST_SERVER, portFile.string()};
    if (!cert.empty()) {
      args.push_back(cert.string());
      args.push_back(key.string());
    }
    if (!child_.Start("/usr/bin/python3", args)) return;
    // At most 200 waits of 50 ms, about 10 seconds, before the server counts as not started.
    for (int i = 0; i < 200 && port_.empty(); ++i) {
      std::ifstream in(portFile);
      // The file may be absent or still empty, so a failed read clears port_ and the loop tries
      // again.
      if (!(in >> port_)) {
        port_.clear();
        std::this_thread::sleep_for(50ms);
      }
    }
  }
  ~LoopbackServer() { child_.Kill(); }
  bool Ready() const { return !port_.empty(); }
  // `path` must begin with '/', as it follows the port directly. The host can be changed to reach
  // the same server under another name, which the certificate check uses.
  std::wstring Url(const std::string& path, const char* scheme = "http",
                   const char* host = "127.0.0.1") const {
    return plat::Utf8ToWide(std::string(scheme) + "://" + host + ":" + port_ + path);
  }

 private:
  plat::ChildProcess child_;
  std::string port_;
};

// Server and folder are static and serve all tests of the suite, so what one test requests remains
// in the log that later tests read.
class Http : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Loopback exchanges never go through a proxy that the environment may name.
    for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy",
                             "ALL_PROXY"})
      unsetenv(name);
    // The folder comes first because the server writes its port file there; the teardown goes in
    // the opposite order, so the server is stopped before its folder goes away.
    folder_ = new TempProgramFolder();
    server_ = new LoopbackServer(folder_->Path());
  }
  static void TearDownTestSuite() {
    delete server_;
    delete folder_;
  }
  // A fatal failure here keeps the test body from running, so a server that did not start is
  // reported at once and not as a series of odd answers.
  void SetUp() override { ASSERT_TRUE(server_->Ready()) << "the loopback server did not start"; }

  // The requests the server saw for `path`, as "METHOD path" lines.
  static std::vector<std::string> Seen(const std::string& path) {
    bool ok = false;
    // The log is fetched with the HttpGet under test, so these checks rely on plain GET working.
    std::string log = plat::WideToUtf8(CWebUtil::HttpGet(server_->Url("/log"), ok));
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < log.size()) {
      size_t end = log.find('\n', pos);
      std::string line = log.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
      // The space before the path makes the match cover the whole path: "GET /x/len?a" does not
      // end with " /len?a".
      if (line.ends_with(" " + path)) lines.push_back(line);
      if (end == std::string::npos) break;
      pos = end + 1;
    }
    return lines;
  }

  static inline TempProgramFolder* folder_ = nullptr;
  static inline LoopbackServer* server_ = nullptr;
};

// Mixes "\r\n", a bare "\n" and an unfinished last line: HttpGet must return it unchanged, while
// HttpGetOnConnection rewrites the line ends.
const std::wstring kText = L"第一行 line one\r\nsecond line\nthird";

TEST_F(Http, GetAnswers) {
  struct Case {
    std::string path;
    bool ok;
    std::wstring text;
    std::vector<std::string> seen;
  } cases[] = {
      {"/len?a", true, kText, {"GET /len?a"}},
      // Without a length the body runs to the end of the connection.
      {"/nolen?a", true, kText, {"GET /nolen?a"}},
      // A 200 with nothing in it is no answer, and is not asked again.
      {"/empty?a", false, L"", {"GET /empty?a"}},
      // Any other status is asked again with POST; the second answer counts.
      {"/missing?a", false, L"其他类型错误:404", {"GET /missing?a", "POST /missing?a"}},
      {"/status/503?a", false, L"其他类型错误:503", {"GET /status/503?a", "POST /status/503?a"}},
      {"/postonly?a", true, L"posted", {"GET /postonly?a", "POST /postonly?a"}},
      {"/redirect?/len%3Fr", true, kText, {"GET /redirect?/len%3Fr"}},
  };
  for (const auto& c : cases) {
    // Starts with the opposite of the expected value, so a call that never sets `ok` fails the
    // check.
    bool ok = !c.ok;
    EXPECT_EQ(CWebUtil::HttpGet(server_->Url(c.path), ok), c.text) << c.path;
    EXPECT_EQ(ok, c.ok) << c.path;
    EXPECT_EQ(Seen(c.path), c.seen) << c.path;
  }
  // Redirects lead to http and https only.
  bool ok = true;
  // The error must name the refused scheme, which shows that the redirect was turned down and not
  // that the file could not be read.
  std::wstring text = CWebUtil::HttpGet(server_->Url("/redirect?file:///etc/hostname"), ok);
  EXPECT_FALSE(ok);
  EXPECT_NE(text.find(L"\"file\" not supported"), std::wstring::npos) << plat::WideToUtf8(text);
}

TEST_F(Http, GetRefusesOversizedAndCutOffBodies) {
  HttpOptions options;
  // 1048576 bytes. The paths cover an oversized body with a length, one without, and one that
  // breaks off early; none may hand over a partial body as a good answer.
  options.maxBody = 1 << 20;
  for (const char* path : {"/big", "/bignolen", "/short"}) {
    bool ok = true;
    std::wstring text = CWebUtil::HttpGet(server_->Url(path), ok, options);
    EXPECT_FALSE(ok) << path;
    EXPECT_FALSE(text.empty()) << path;  // an error text, never part of the body
    EXPECT_EQ(text.find(L"xxxx"), std::wstring::npos) << path;
  }
  // With the limit raised to 4194304 bytes the 2097152-byte body comes through whole, so the
  // refusal above was due to the limit.
  options.maxBody = 4 << 20;
  bool ok = false;
  EXPECT_EQ(CWebUtil::HttpGet(server_->Url("/bignolen?large"), ok, options).size(), 2u << 20);
  EXPECT_TRUE(ok);
}

TEST_F(Http, SlowServerHitsTheTimeOut) {
  HttpOptions options;
  // Far below the 20 seconds the server waits, while the 10-second check leaves room for a slow
  // machine.
  options.totalTimeout = 1500ms;
  auto start = std::chrono::steady_clock::now();
  bool ok = true;
  std::wstring text = CWebUtil::HttpGet(server_->Url("/slow?get"), ok, options);
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_FALSE(ok);
  EXPECT_NE(text.find(L"imed out"), std::wstring::npos) << plat::WideToUtf8(text);
  EXPECT_LT(took, 10s);  // the server holds its answer back for 20 s
  // The time-out covers the whole call, so no second try is left.
  EXPECT_EQ(Seen("/slow?get"), (std::vector<std::string>{"GET /slow?get"}));

  // Idle time-outs on an open connection.
  auto connection = CHttpConnection::Open(server_->Url("/"));
  ASSERT_TRUE(connection);
  EXPECT_EQ(CWebUtil::SetTimeouts(*connection, 1), 1);
  start = std::chrono::steady_clock::now();
  EXPECT_FALSE(CWebUtil::HttpGetOnConnection(server_->Url("/slow?conn"), *connection, ok).empty());
  EXPECT_FALSE(ok);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
}

// Line ends are rewritten on this way: each line of the answer gets "\r\n" and one more follows at
// the end. So the bare "\n" after "second line" becomes "\r\n", "third" gains "\r\n\r\n", and an
// empty body comes back as "\r\n" with `ok` true, unlike HttpGet, where an empty 200 is a failure.
TEST_F(Http, GetAndPostOnAConnection) {
  auto connection = CHttpConnection::Open(server_->Url("/anything"));
  ASSERT_TRUE(connection);
  struct Case {
    std::string path;
    bool ok;
    std::wstring text;
  } gets[] = {
      {"/len", true, L"第一行 line one\r\nsecond line\r\nthird\r\n\r\n"},
      {"/empty", true, L"\r\n"},
      {"/status/400", false, L"Unintelligble request"},
      {"/missing", false, L"Requested URL not found"},
      {"/status/405", false, L"Server does not support requested method"},
      {"/status/500", false, L"Unknown server error"},
      {"/status/503", false, L"Server capacity reachedr"},
      {"/status/418", false, L"Other Error418"},
  };
  for (const auto& c : gets) {
    bool ok = !c.ok;
    // Only the object path counts: the request goes to the connection's server.
    EXPECT_EQ(CWebUtil::HttpGetOnConnection(L"http://elsewhere.invalid" + plat::Utf8ToWide(c.path),
                                            *connection, ok),
              c.text)
        << c.path;
    EXPECT_EQ(ok, c.ok) << c.path;
  }
  bool ok = true;
  EXPECT_EQ(CWebUtil::HttpGetOnConnection(L"no url", *connection, ok), L"地址不正确");
  EXPECT_FALSE(ok);

  // The server echoes method, content type and body on separate lines. With no header given, the
  // type is the url-encoded form type; the next call replaces it with its own. The object path
  // works with and without a leading '/'.
  gets[0] = {"/echo", true, L"POST\r\napplication/x-www-form-urlencoded\r\nuser=%E5%BC%A0\r\n\r\n"};
  EXPECT_EQ(CWebUtil::HttpPost(*connection, L"echo", L"", L"user=%E5%BC%A0", ok), gets[0].text);
  EXPECT_TRUE(ok);
  EXPECT_EQ(CWebUtil::HttpPost(*connection, L"/echo", L"Content-Type: text/plain; charset=utf-8\r\n",
                               L"名片", ok),
            L"POST\r\ntext/plain; charset=utf-8\r\n名片\r\n\r\n");
  EXPECT_TRUE(ok);
  // POST has its own error texts: 500 and 503 share one here, while HttpGetOnConnection tells them
  // apart. The 302 is reported as a plain error status.
  struct PostCase {
    std::string path;
    std::wstring text;
  } posts[] = {
      {"/status/400", L"请求失败"},         {"/missing", L"找不到网页"},
      {"/status/405", L"服务器不支持这种方法"}, {"/status/500", L"未知的服务器错误"},
      {"/status/503", L"未知的服务器错误"},  {"/status/302", L"其他类型错误:302"},
  };
  for (const auto& c : posts) {
    EXPECT_EQ(CWebUtil::HttpPost(*connection, plat::Utf8ToWide(c.path), L"", L"", ok), c.text)
        << c.path;
    EXPECT_FALSE(ok);
  }
}

TEST_F(Http, ConnectionRefusedIsAnErrorText) {
  // A port that was just free: nobody listens there.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  // The port stays 0, so bind picks a free one and getsockname reads it back. Closing the socket
  // frees the port again, and the connection attempt should be refused.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), size), 0);
  ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size), 0);
  close(fd);
  bool ok = true;
  std::wstring text = CWebUtil::HttpGet(
      plat::Utf8ToWide("http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/x"), ok);
  EXPECT_FALSE(ok);
  EXPECT_FALSE(text.empty());
  EXPECT_LE(text.size(), 255u);
}

// https with a certificate the test makes for 127.0.0.1 and trusts explicitly.
TEST_F(Http, HttpsIsVerified) {
  fs::path dir = folder_->Path();
  fs::path cert = dir / "cert.pem", key = dir / "key.pem";
  auto made = plat::RunAndWait(
      "/usr/bin/openssl",
      {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
       "-keyout", key.string(), "-out", cert.string(), "-days", "2", "-subj", "/CN=127.0.0.1",
       "-addext", "subjectAltName=IP:127.0.0.1"},
      30s, {}, /*quiet=*/true);
  ASSERT_EQ(made.outcome, plat::RunOutcome::kExited);
  ASSERT_EQ(made.exitCode, 0);
  LoopbackServer tls(dir, cert, key);
  ASSERT_TRUE(tls.Ready());

  // Trust is given per call through caFile, so the same address is refused again as soon as the
  // default options are used.
  HttpOptions trusted;
  trusted.caFile = cert;
  bool ok = false;
  EXPECT_EQ(CWebUtil::HttpGet(tls.Url("/len", "https"), ok, trusted), kText);
  EXPECT_TRUE(ok);

  // Not trusted by the system's store, and not the name on the certificate: both refused.
  struct Case {
    std::wstring url;
    HttpOptions options;
  } refused[] = {{tls.Url("/len", "https"), {}}, {tls.Url("/len", "https", "localhost"), trusted}};
  for (const auto& c : refused) {
    ok = true;
    EXPECT_FALSE(CWebUtil::HttpGet(c.url, ok, c.options).empty()) << plat::WideToUtf8(c.url);
    EXPECT_FALSE(ok);
  }

  // A redirect from https may lead to https, never down to plain http.
  const std::string plain = plat::WideToUtf8(server_->Url("/len?downgrade"));
  const std::string secure = plat::WideToUtf8(tls.Url("/len?upheld", "https"));
  ok = false;
  EXPECT_EQ(CWebUtil::HttpGet(tls.Url("/redirect?" + secure, "https"), ok, trusted), kText);
  EXPECT_TRUE(ok);
  ok = true;
  std::wstring text = CWebUtil::HttpGet(tls.Url("/redirect?" + plain, "https"), ok, trusted);
  EXPECT_FALSE(ok);
  EXPECT_NE(text.find(L"\"http\" not supported"), std::wstring::npos) << plat::WideToUtf8(text);
  // Asks the plain server itself: an error text alone would not rule out that the request had
  // already gone out unencrypted.
  EXPECT_TRUE(Seen("/len?downgrade").empty());
}

}  // namespace

namespace {

// PostBytes returns the raw exchange: the mixed line ends of "a\r\nb\n" come back unchanged, where
// HttpPost would rewrite them. `answered` means that a response arrived, so a 500 still has it
// set, together with its status and body.
TEST_F(Http, PostBytesKeepsTheAnswerAndStopsOnCancel) {
  auto connection = CHttpConnection::Open(server_->Url("/"));
  ASSERT_TRUE(connection);
  HttpExchange echo =
      CWebUtil::PostBytes(*connection, "/echo", "Content-Type: text/xml\r\n", "a\r\nb\n");
  EXPECT_TRUE(echo.answered);
  EXPECT_EQ(echo.status, 200);
  EXPECT_EQ(echo.body, "POST\ntext/xml\na\r\nb\n");  // the bytes as they came
  HttpExchange status = CWebUtil::PostBytes(*connection, "status/500", "", "");
  EXPECT_TRUE(status.answered);
  EXPECT_EQ(status.status, 500);
  EXPECT_EQ(status.body, "status");

  // A cancel flag ends the exchange in flight and refuses the next one.
  std::atomic<bool> cancel{false};
  // The connection is given the address of the flag, so a change made later by another thread
  // reaches an exchange that is already running.
  connection->SetCancelFlag(&cancel);
  std::thread stopper([&] {
    // The delay gives the request time to be under way, so the flag meets a running exchange and
    // not one that has yet to start.
    std::this_thread::sleep_for(300ms);
    cancel = true;
  });
  const auto start = std::chrono::steady_clock::now();
  HttpExchange slow = CWebUtil::PostBytes(*connection, "/slow?cancel", "", "");
  stopper.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);  // the server holds back for 20 s
  EXPECT_FALSE(slow.answered);
  EXPECT_TRUE(slow.cancelled);
  // The flag is still true, so this call must end as cancelled although "/echo" would answer at
  // once.
  HttpExchange after = CWebUtil::PostBytes(*connection, "/echo", "", "");
  EXPECT_TRUE(after.cancelled);
  EXPECT_FALSE(after.answered);
}

}  // namespace
