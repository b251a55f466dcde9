/*
 * Parses one page message, checks its handler name and optional callback id, picks the named
 * handler or else the default one, and calls it with a request and an answer callback.
 */
#include "platform/web/page_bridge.hpp"

#include "platform/foundation/log.hpp"

namespace platform::web {

void PageBridge::registerHandler(std::string name, BridgeHandler handler) { handlers_[std::move(name)] = std::move(handler); }

void PageBridge::setDefaultHandler(BridgeHandler handler) { defaultHandler_ = std::move(handler); }

void PageBridge::receive(const PageMessage& message) const {
  auto parsed = parseJson(message.text);
  auto name = parsed ? stringMember(*parsed, "handlerName") : std::nullopt;
  const Json* callbackId = parsed ? member(*parsed, "callbackId") : nullptr;
  // A callback id, when present, must be a positive integer: 1 passes, while "1", 0 and 1.5 each
  // drop the message.
  bool callbackOk = !callbackId || (callbackId->is_number_integer() && callbackId->get<std::int64_t>() > 0);
  if (!name || name->empty() || !callbackOk) {
    logError("web", "dropped a malformed bridge message");
    return;
  }
  auto found = handlers_.find(*name);
  BridgeHandler handler = found != handlers_.end() ? found->second : defaultHandler_;
  if (!handler) return;  // unknown name: no answer at all

  BridgeRequest request{*name, std::nullopt, message.origin, message.document};
  if (const Json* data = member(*parsed, "data")) request.data = *data;
  // Without a callback id the handler still gets a callable one, which ignores every answer.
  BridgeResponseCallback respond = [](const Json&) {};
  if (callbackId) {
    // The callback copies the message's reply function and id and holds nothing of the bridge, so
    // it may outlive the bridge.
    respond = [reply = message.reply, id = callbackId->get<std::int64_t>()](const Json& answer) { reply(id, answer); };
  }
  handler(request, std::move(respond));
}

}  // namespace platform::web
