/*
 * Reads one module's text from an XML language file; the inner language element names the section
 * to search, and a failed step gives an empty string.
 */
#include "common/language_file.h"

#include "common/xml_document.h"

std::wstring ReadLanguageModule(const std::wstring& path, const std::wstring& module) {
  CXmlDocument xml;
  if (!xml.LoadFile(path)) return {};
  if (!xml.FindElement(L"language") || !xml.EnterElement()) return {};
  if (!xml.FindElement(L"language")) return {};
  const std::wstring section = xml.GetText();
  if (section.empty() || !xml.FindElement(section) || !xml.EnterElement()) return {};
  if (!xml.FindElement(module)) return {};
  return xml.GetText();
}
