/*
 * Walks an XML document forward with libxml2, using a cursor made of a parent node and a current
 * child. LoadFile parses a file and resets the cursor, FindElement moves it to a later sibling,
 * EnterElement goes down one level, and the getters read the node it rests on. Nothing leads back
 * up, so only another LoadFile restarts the walk.
 */
#include "ui/xml_seam.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include "plat/textconv.h"

struct XmlForwardReader::Impl {
  xmlDocPtr doc = nullptr;
  xmlNodePtr parent = nullptr;   // null: document level
  xmlNodePtr current = nullptr;  // null: before the first child of `parent`
  ~Impl() {
    if (doc) xmlFreeDoc(doc);
  }
};

XmlForwardReader::XmlForwardReader() : impl_(std::make_unique<Impl>()) {}
XmlForwardReader::~XmlForwardReader() = default;

bool XmlForwardReader::LoadFile(const std::wstring& path) {
  // Replacing the state frees the previous document and its cursor, so a failed load leaves an
  // empty reader and not one on old nodes.
  impl_ = std::make_unique<Impl>();
  const std::string p = plat::WideToUtf8(path);
  impl_->doc = xmlReadFile(p.c_str(), "UTF-8", XML_PARSE_NONET | XML_PARSE_NOERROR |
                                                   XML_PARSE_NOWARNING);
  return impl_->doc != nullptr;
}

bool XmlForwardReader::FindElement(const std::wstring& name) {
  if (!impl_->doc) return false;
  std::wstring want = name;
  while (!want.empty() && want.back() == L' ') want.pop_back();
  const std::string n = plat::WideToUtf8(want);
  // The search begins after the current node, so repeating a name finds the next match. A miss
  // leaves the cursor where it was.
  xmlNodePtr start = impl_->current ? impl_->current->next
                     : impl_->parent ? impl_->parent->children
                                     : impl_->doc->children;
  for (xmlNodePtr node = start; node; node = node->next) {
    if (node->type == XML_ELEMENT_NODE && n == reinterpret_cast<const char*>(node->name)) {
      impl_->current = node;
      return true;
    }
  }
  return false;
}

bool XmlForwardReader::EnterElement() {
  if (!impl_->current) return false;
  impl_->parent = impl_->current;
  impl_->current = nullptr;
  return true;
}

std::wstring XmlForwardReader::GetText() const {
  if (!impl_->current) return {};
  xmlChar* c = xmlNodeGetContent(impl_->current);
  if (!c) return {};
  std::wstring text = plat::Utf8ToWide(reinterpret_cast<const char*>(c));
  xmlFree(c);
  return text;
}

std::wstring XmlForwardReader::GetAttribute(const std::wstring& name) const {
  if (!impl_->current) return {};
  const std::string n = plat::WideToUtf8(name);
  xmlChar* v = xmlGetProp(impl_->current, reinterpret_cast<const xmlChar*>(n.c_str()));
  if (!v) return {};
  std::wstring text = plat::Utf8ToWide(reinterpret_cast<const char*>(v));
  xmlFree(v);
  return text;
}
