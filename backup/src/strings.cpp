/*
 * Looks up message texts by number, first in an optional overlay table and then in the built-in
 * one. The constructor fills the built-in table. LoadLanguageOverlay follows language.xml to the
 * table file of the current language, and until it succeeds Load uses the built-in texts alone.
 */
#include "backup/strings.h"

#include "common/xml_document.h"
#include "plat/progdir.h"
#include "plat/textconv.h"

namespace backup {

namespace {
constexpr const char kOwnTable[] =
    "101\t网络初始化失败，无法备份或恢复名片\n"
    "1000\t错误:\n"
    "1001\t超时：\n"
    "1002\t上传失败：\n"
    "1003\t读取名片详细信息时错误\n"
    "1004\t保存到数据库失败\n"
    "1005\t操作被终止\n"
    "1006\t创建本地文件时出错\n"
    "1007\t正在备份名片夹\n"
    "1008\t查找网络文件夹时出错\n"
    "1009\t非法用户\n"
    "1010\t统计名片夹时出错\n"
    "1011\t上传网络名片夹时网络出错\n"
    "1012\t申请不到数据服务器\n"
    "1013\t备份完成\n"
    "1014\t正在恢复名片夹\n"
    "1015\t获取网络名片夹时出错\n"
    "1016\t分析网络名片夹时出错\n"
    "1017\t获取名片列表时出错\n"
    "1018\t正在恢复名片\n"
    "1019\t正在校验名片\n"
    "1020\t比较本地名片数据库时出错\n"
    "1021\t读取数据库时出错\n"
    "1022\t保存到数据库失败\n"
    "1023\t恢复名片完成\n";
}  // namespace

CBackupStrings::CBackupStrings() { own_.LoadText(kOwnTable); }

void CBackupStrings::LoadLanguageOverlay() {
  CXmlDocument doc;
  if (!doc.LoadFile(plat::Utf8ToWide(plat::ProgramFile("language.xml").string()))) return;
  if (!doc.FindElement(L"language") || !doc.EnterElement()) return;
  if (!doc.FindElement(L"language")) return;
  // This text names the element to enter next: en leads to the element en and its backup child.
  const std::wstring current = doc.GetText();
  if (current.empty() || !doc.FindElement(current) || !doc.EnterElement()) return;
  if (!doc.FindElement(L"backup")) return;
  const std::wstring file = doc.GetText();
  if (file.empty()) return;
  // Only a file of the program folder itself.
  const std::filesystem::path name(plat::WideToUtf8(file));
  // sub/a.txt is refused because its filename is a.txt; the names . and .. equal their own
  // filename and need separate tests.
  if (name.filename() != name || name == "." || name == "..") return;
  auto table = std::make_unique<plat::StringTable>();
  // A failed load leaves overlay_ as it was.
  if (table->LoadFile(plat::ProgramFile(name))) overlay_ = std::move(table);
}

std::wstring CBackupStrings::Load(unsigned id) const {
  if (overlay_)
    if (auto text = overlay_->Find(id)) return *text;
  // A number in neither table gives an empty string.
  return own_.Find(id).value_or(std::wstring());
}

}  // namespace backup
