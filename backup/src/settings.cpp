/*
 * Keeps four text settings in an XML file and manages one database connection. Load and Save share
 * kElements and pair it by index with their member lists. Connect remembers its argument so that
 * Reconnect can open the same database again, and InProgramFolder resolves relative names.
 */
#include "backup/settings.h"

#include "common/xml_document.h"
#include "plat/progdir.h"
#include "plat/textconv.h"

namespace backup {

namespace {
constexpr const wchar_t* kElements[] = {L"database", L"webservice", L"imagefolder", L"md5"};
}

bool CBackupSettings::Load(const std::filesystem::path& file) {
  CXmlDocument doc;
  if (!doc.LoadFile(plat::Utf8ToWide(file.string()))) return false;
  if (!doc.FindElement(L"cbackupconfig") || !doc.EnterElement()) return false;
  // The order must match kElements, here and in Save. A missing element ends the load with false,
  // and members read before it keep their new values.
  std::wstring* members[] = {&database, &webservice, &imagefolder, &md5};
  for (size_t i = 0; i < 4; ++i) {
    if (!doc.FindElement(kElements[i])) return false;
    *members[i] = doc.GetText();
  }
  return true;
}

bool CBackupSettings::Save(const std::filesystem::path& file) const {
  CXmlDocument doc;
  doc.SetText(L"<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<cbackupconfig/>\r\n");
  if (!doc.FindElement(L"cbackupconfig") || !doc.EnterElement()) return false;
  const std::wstring* members[] = {&database, &webservice, &imagefolder, &md5};
  for (size_t i = 0; i < 4; ++i) doc.AddElement(kElements[i], *members[i]);
  return doc.SaveFile(plat::Utf8ToWide(file.string()));
}

std::filesystem::path InProgramFolder(const std::wstring& relative) {
  std::filesystem::path p(plat::WideToUtf8(relative));
  return p.is_absolute() ? p : plat::ProgramFolder() / p;
}

bool CData::Connect(const std::wstring& connect) {
  connect_ = connect;
  db_.Close();
  // An empty name has already closed the old connection and been remembered, so Reconnect then
  // fails too.
  if (connect.empty()) return false;
  return db_.Open(InProgramFolder(connect));
}

bool CData::Reconnect() {
  db_.Close();
  return Connect(connect_);
}

}  // namespace backup
