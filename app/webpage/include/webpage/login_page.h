#pragma once
// The login and notice page's logic without the browser: the page's two requests
// ("EVENT_LOGIN" with its posted form, "EVENT_SHOWLIST"), the login through the backup
// library, and the notice check.
#include <atomic>
#include <string>

#include "ui/backup_status.h"

class CSavedAccount;
class CVaultLinkBinding;

// What the page needs of the main window.
class ILoginPageHost {
 public:
  virtual ~ILoginPageHost() = default;
  virtual CSavedAccount* Account() = 0;
  virtual CVaultLinkBinding* BackupLink() = 0;
  virtual BackupStatusCallback StatusCallback() = 0;
  // Status pane 1.
  virtual void SetUserStatus(const std::wstring& text) = 0;
  // The card column with all cards, in place of the page.
  virtual void ShowCardList() = 0;
  // Sends the main window a command (the waiting backup 32795 or restore 32796).
  virtual void SendCommand(int command) = 0;
};

class CLoginPageCore {
 public:
  enum class Navigation { kProceed, kCancel };

  explicit CLoginPageCore(ILoginPageHost& host) : host_(host) {}

  // Before a navigation to `url`: one that ends with "EVENT_SHOWLIST" shows the card list
  // instead (from any page); one that ends with "EVENT_LOGIN" carries no form here and goes
  // nowhere; anything else proceeds.
  Navigation BeforeNavigate(const std::wstring& url);

  // The page's form posted to `action` with its urlencoded `body` (UTF-8). Only the local
  // login page may log in: from any other page, or to an action that doesn't end with
  // "EVENT_LOGIN", nothing happens and false comes back. With an empty body nothing happens
  // either. Otherwise the fields are kept and the login runs; true.
  bool FormPosted(const std::wstring& action, const std::string& body, bool fromLocalPage);

  // Keeps one posted field: "username" and "password"; other names are ignored.
  void SetFormField(const std::wstring& name, const std::wstring& value);
  const std::wstring& UserName() const { return user_; }

 private:
  void LogIn();
  ILoginPageHost& host_;
  std::wstring user_;
  std::wstring password_;
};

// The notice check: GET <host>/ad/adcheck.jsp?s=<s>&softname=pallwick; an answer
// <ret><close>2</close><addr>…</addr></ret> names a page, which is fetched once to see that it
// answers. The page's address when it is to be shown; empty when the settings are empty, a
// fetch fails, the answer says no page, or the address is not http(s). `cancel` ends the
// exchanges in flight.
std::wstring FetchNoticeAddress(const std::wstring& host, const std::wstring& s,
                                const std::atomic<bool>& cancel);
