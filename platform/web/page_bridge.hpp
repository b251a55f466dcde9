#pragma once
// The page bridge: named handlers that the app registers and a page calls.
//
// Page side (present in every page, see script_context.hpp):
//
//   QVBridge.callHandler(name, data, callback)
//
// `name` is a non-empty text; `data` is one argument of any JSON type and keeps it
// (text, number, boolean, array, object, null, or left out = absent); `callback` is
// optional and receives each answer, parsed (JSON null when the app answers with no
// data). A callback may be called more than once: the app may keep the answer
// callback and call it later. A request for a name with no handler gets no answer at
// all, unless a default handler is installed. A call whose data has no JSON form (a
// function, a cyclic object) is dropped, and so is any message of the wrong shape.
//
// App side: handlers run on the main thread. Every request carries the address of the
// page that sent it, so a handler can check where it comes from. The answer callback
// may be kept and called later (main thread), any number of times; once the page has
// gone (navigated away, closed), calling it does nothing, and it never refers to the
// bridge. Whoever keeps it can tell whether the page is still there (`document`).
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/json.hpp"
#include "platform/web/script_context.hpp"

namespace platform::web {

struct BridgeRequest {
  std::string handlerName;
  std::optional<Json> data;  // nullopt: the page passed no data
  std::string origin;        // the address of the page that sent the request
  // Expires once the page that sent the request has gone (navigated away, closed).
  std::weak_ptr<const void> document;
};

// One argument, the answer; a JSON null answers with no data.
using BridgeResponseCallback = std::function<void(const Json& answer)>;
using BridgeHandler = std::function<void(const BridgeRequest& request, BridgeResponseCallback respond)>;

class PageBridge {
 public:
  void registerHandler(std::string name, BridgeHandler handler);
  // Serves every name without its own handler.
  void setDefaultHandler(BridgeHandler handler);

  // Delivers a message of the page-side bridge object. Malformed messages are dropped.
  void receive(const PageMessage& message) const;

 private:
  std::map<std::string, BridgeHandler, std::less<>> handlers_;
  BridgeHandler defaultHandler_;
};

}  // namespace platform::web
