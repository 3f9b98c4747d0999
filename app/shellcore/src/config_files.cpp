/*
 * Reads the program's language, skin and about settings from XML files with fixed names. What the
 * skin and about readers don't find keeps its default value.
 */
#include "shell/config_files.h"

#include "common/language_file.h"
#include "common/xml_document.h"

std::wstring ReadLanguageLibrary(const std::wstring& moduleKey) {
  return ReadLanguageModule(L"language.xml", moduleKey);
}

SkinSettings ReadSkinSettings() {
  SkinSettings s;
  CXmlDocument xml;
  if (!xml.LoadFile(L"skin.xml")) return s;
  // Set before the elements are looked up, so it tells only that the file could be read, not that
  // it held a skin element.
  s.loaded = true;
  if (!xml.FindElement(L"skin") || !xml.EnterElement()) return s;
  if (xml.FindElement(L"enable")) s.enabled = xml.GetText() == L"1";
  if (xml.FindElement(L"file")) s.file = xml.GetText();
  return s;
}

AboutTexts ReadAboutTexts() {
  AboutTexts a;
  CXmlDocument xml;
  if (!xml.LoadFile(L"about.xml")) return a;
  a.loaded = true;
  if (!xml.FindElement(L"about") || !xml.EnterElement()) return a;
  if (xml.FindElement(L"company")) a.company = xml.GetText();
  if (xml.FindElement(L"title")) a.title = xml.GetText();
  if (xml.FindElement(L"copyright")) a.copyright = xml.GetText();
  return a;
}
