#pragma once
#include <filesystem>
#include <memory>
#include <string>

// A forward-only reader of small configuration files, with the calls of the program's XML
// document class (load, find the next element by name, enter it, read its text). It stands in
// until that class is part of the build; callers use it through `ConfigXml`.
class XmlForwardReader {
 public:
  XmlForwardReader();
  ~XmlForwardReader();
  XmlForwardReader(const XmlForwardReader&) = delete;
  XmlForwardReader& operator=(const XmlForwardReader&) = delete;

  bool LoadFile(const std::wstring& path);
  bool FindElement(const std::wstring& name);
  bool EnterElement();
  std::wstring GetText() const;
  std::wstring GetAttribute(const std::wstring& name) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

using ConfigXml = XmlForwardReader;
