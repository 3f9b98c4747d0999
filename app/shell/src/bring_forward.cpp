/*
 * Searches the X window tree for a window whose title equals the given text exactly, then asks the
 * window manager to activate it and also raises it directly. The search starts at the root and
 * goes one level below its children, comparing titles as UTF-8. Each call uses its own display
 * connection, closed before it returns, and the result tells whether a window was found, not
 * whether it really came to the front.
 */
#include "shell/bring_forward.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstring>
#include <optional>

#include "plat/textconv.h"

namespace {

// Tries the UTF-8 title property first and falls back to the older WM_NAME, converted to UTF-8. A
// window with neither gives no value, which differs from an empty title.
std::optional<std::string> WindowTitle(Display* d, Window w) {
  const Atom netName = XInternAtom(d, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, w, netName, 0, 4096, False, utf8, &type, &format, &count, &after,
                         &data) == Success &&
      data) {
    std::string title(reinterpret_cast<char*>(data), count);
    XFree(data);
    if (type == utf8) return title;
  }
  XTextProperty text{};
  if (XGetWMName(d, w, &text) && text.value) {
    char** list = nullptr;
    int n = 0;
    std::optional<std::string> title;
    // A positive result counts the characters that could not be converted; the list is still
    // usable then, so only negative codes are refused.
    if (Xutf8TextPropertyToTextList(d, &text, &list, &n) >= Success && n > 0 && list)
      title = list[0];
    if (list) XFreeStringList(list);
    XFree(text.value);
    return title;
  }
  return std::nullopt;
}

// Top-level windows are children of the root, or grandchildren under a reparenting manager.
Window FindByTitle(Display* d, Window parent, const std::string& title, int depth) {
  Window root = 0, up = 0;
  Window* children = nullptr;
  unsigned n = 0;
  if (!XQueryTree(d, parent, &root, &up, &children, &n)) return 0;
  Window found = 0;
  for (unsigned i = n; i-- > 0 && !found;) {  // topmost first
    if (auto t = WindowTitle(d, children[i]); t && *t == title) found = children[i];
  }
  // Goes deeper only after the whole level failed to match, so a direct child wins over a
  // grandchild.
  for (unsigned i = n; depth > 0 && i-- > 0 && !found;)
    found = FindByTitle(d, children[i], title, depth - 1);
  if (children) XFree(children);
  return found;
}

}  // namespace

bool BringWindowForward(const std::wstring& title) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return false;
  const Window root = DefaultRootWindow(d);
  const Window w = FindByTitle(d, root, plat::WideToUtf8(title), 1);
  if (w) {
    XEvent e;
    std::memset(&e, 0, sizeof e);
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = 1;  // a normal application
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XMapRaised(d, w);
    XFlush(d);
  }
  XCloseDisplay(d);
  return w != 0;
}
