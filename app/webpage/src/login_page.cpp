/*
 * Turns the login page's requests into actions on the main window and looks up the notice page,
 * all without a browser object. Addresses are recognised by their ending. A posted form is parsed
 * into a user name and password kept in the object, and the login then runs from these. Each
 * failure shows one message and stops; success reaches the status pane, the card list, the saved
 * account and any waiting backup or restore. The notice check shares no state with the login and
 * makes its two fetches under one cancel flag.
 */
#include "webpage/login_page.h"

#include "account/saved_account.h"
#include "common/xml_document.h"
#include "plat/reporter.h"
#include "plat/strtable.h"
#include "plat/textconv.h"
#include "shell/web_address.h"
#include "ui/library_bindings.h"
#include "web/html_code.h"
#include "web/web_util.h"

namespace {

constexpr int kCmdNetBackup = 32795;
constexpr int kCmdNetRestore = 32796;

// The fallback stands in when the string table yields nothing, so a message still has its text.
std::wstring Str(unsigned id, const wchar_t* fallback) {
  std::wstring text = plat::LoadStr(id);
  return text.empty() ? std::wstring(fallback) : text;
}

bool EndsWith(const std::wstring& text, const std::wstring& tail) {
  // The length is compared first; for a shorter text the unsigned subtraction would wrap round and
  // compare would throw.
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// One GET on a connection of its own, ended early by `cancel`.
std::wstring Fetch(const std::wstring& url, const std::atomic<bool>& cancel, bool& ok) {
  // Set at the start so that the early return counts as a failure.
  ok = false;
  HttpOptions options;
  options.connectTimeout = std::chrono::milliseconds(5'000);
  options.totalTimeout = std::chrono::milliseconds(15'000);
  std::unique_ptr<CHttpConnection> connection = CHttpConnection::Open(url, options);
  if (!connection || cancel) return {};
  // The connection keeps a pointer to the flag, so the flag must outlive it; the connection ends
  // with this function.
  connection->SetCancelFlag(&cancel);
  connection->SetIdleTimeout(std::chrono::milliseconds(10'000));
  std::wstring text = CWebUtil::HttpGetOnConnection(url, *connection, ok);
  // A cancelled fetch counts as failed even if some text has arrived, so callers must look at ok
  // before the text.
  if (cancel) ok = false;
  return text;
}

}  // namespace

CLoginPageCore::Navigation CLoginPageCore::BeforeNavigate(const std::wstring& url) {
  if (EndsWith(url, L"EVENT_SHOWLIST")) {
    host_.ShowCardList();
    return Navigation::kCancel;
  }
  // The form is handed over by the page itself; a plain navigation there leads nowhere.
  if (EndsWith(url, L"EVENT_LOGIN")) return Navigation::kCancel;
  return Navigation::kProceed;
}

void CLoginPageCore::SetFormField(const std::wstring& name, const std::wstring& value) {
  if (name == L"username")
    user_ = value;
  else if (name == L"password")
    password_ = value;
}

bool CLoginPageCore::FormPosted(const std::wstring& action, const std::string& body,
                                bool fromLocalPage) {
  if (!fromLocalPage || !EndsWith(action, L"EVENT_LOGIN") || body.empty()) return false;
  CHtmlCode form;
  form.ParseBody(plat::Utf8ToWide(body));
  // Stops at the shorter of the two lists. When a name is repeated, its last value wins.
  for (size_t i = 0; i < form.names.size() && i < form.values.size(); ++i)
    SetFormField(form.names[i], form.values[i]);
  LogIn();
  return true;
}

// The order matters: connection check, then initialising with the status callback, then the login
// itself. The account is filled and saved only after all three succeed.
void CLoginPageCore::LogIn() {
  CSavedAccount* account = host_.Account();
  CVaultLinkBinding* link = host_.BackupLink();
  const std::wstring caption = Str(54043, L"错误");
  const std::wstring refused = Str(14543, L"用户名或密码不正确,登陆不成功!");
  if (!link || !link->CheckConnect()) {
    plat::ShowMessage(Str(61484, L"无法连接网络"), caption, plat::kOk | plat::kIconError);
    return;
  }
  if (!link->Initialize(host_.StatusCallback())) {
    plat::ShowMessage(refused, caption, plat::kOk | plat::kIconError);
    return;
  }
  if (!link->Login(user_, password_)) {
    // A refused login never enters the saved account, and the next save forgets it.
    if (account) account->remember = 0;
    plat::ShowMessage(refused, caption, plat::kOk | plat::kIconError);
    return;
  }
  host_.SetUserStatus(Str(14519, L"用户:") + user_);
  host_.ShowCardList();
  // Without a saved account the login still counts, but nothing is stored and no waiting command
  // is sent.
  if (!account) return;
  account->user = user_;
  account->password = password_;
  account->remember = 1;
  account->Save();
  // The waiting job is copied and cleared before its command goes out, so a login triggered by
  // that command can't start it a second time.
  const int pending = account->pending;
  account->pending = CSavedAccount::kNone;
  if (pending == CSavedAccount::kRestore)
    host_.SendCommand(kCmdNetRestore);
  else if (pending == CSavedAccount::kBackup)
    host_.SendCommand(kCmdNetBackup);
}

std::wstring FetchNoticeAddress(const std::wstring& host, const std::wstring& s,
                                const std::atomic<bool>& cancel) {
  if (host.empty() || s.empty()) return {};
  std::wstring base = host;
  if (base.find(L"://") == std::wstring::npos) base = L"http://" + base;
  while (!base.empty() && base.back() == L'/') base.pop_back();
  const std::wstring url = base + L"/ad/adcheck.jsp?s=" + CWebUtil::UrlEncode(s) + L"&softname=pallwick";
  if (!IsWebAddress(url)) return {};
  bool ok = false;
  const std::wstring answer = Fetch(url, cancel, ok);
  if (!ok || answer.empty()) return {};
  CXmlDocument xml;
  if (!xml.SetText(answer) || !xml.IsWellFormed()) return {};
  if (!xml.FindElement(L"ret") || !xml.EnterElement() || !xml.FindElement(L"close")) return {};
  // Only the value "2" goes on to read the address; other answers mean there is no page to show.
  if (xml.GetText() != L"2" || !xml.FindElement(L"addr")) return {};
  const std::wstring address = xml.GetText();
  // Only a web page is shown: never a file, a script or another scheme.
  if (!IsWebAddress(address)) return {};
  // The page's text is dropped; the fetch only proves that the address answers with something.
  const std::wstring page = Fetch(address, cancel, ok);
  if (!ok || page.empty()) return {};
  return address;
}
