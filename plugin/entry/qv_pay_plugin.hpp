#pragma once
// The payment plugin's public entry. A host opens the plugin for a tn with one of the
// four open operations; the entry checks the call, records the launch in the session
// model, picks the server key set and the protocol version, and presents the start
// screen in the plugin's navigation controller over the host's view controller. The
// result reaches the delegate later (QVPayPluginDelegate), when the plugin exits.
//
// Refusals (NO, nothing presented): a session of the plugin still on show (its stack
// presented over a screen its window still shows, whatever the platform did with that
// screen's view), or leaving until its exit has ended (the live session stays as it is;
// a host may open the next payment from its result callback, which comes after the
// teardown); the gate token `dispatcherLaunchDigest` unset or not the digest of this tn;
// no delegate, no view controller or an empty tn; the platform refusing the presentation
// (the host already presents something): the host's window keeps its colour and nothing
// is recorded for an exit to put back. A session whose stack the host took away (it
// dismissed it, or put another root screen in its window) ends as closed by the host,
// and the open goes on. Without a live session a refusal keeps nothing (no model, no
// codec, no key), and every accepted open starts from a fresh model and a new key.
//
// Presented directly, the stack covers the full screen (it is laid out for it and does
// not turn on a phone); with "StandardPluginLoading" "no" it goes over the current
// context.
//
// Class operations only, no state of its own. Main thread only.
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/json.hpp"
#include "plugin/protocol/qv_pay_plugin_delegate.hpp"
#include "plugin/protocol/qv_text.hpp"

namespace platform {
class ViewController;
}

class QVPayPlugin {
 public:
  using ViewControllerRef = std::shared_ptr<platform::ViewController>;
  using Delegate = std::weak_ptr<QVPayPluginDelegate>;
  QVPayPlugin() = delete;

  // open:m:v:d:s:a:la:lo: ; options {"appId", "url_index"} (a url index "1" to "5" picks
  // the other key sets and magic number). True when the plugin was presented.
  static bool open(const Text& tn, const Text& mode, const ViewControllerRef& viewController, const Delegate& delegate,
                   const Text& server, const std::optional<platform::Json>& options, const Text& latitude,
                   const Text& longitude);
  // open:m:v:d:s:a:
  static bool open(const Text& tn, const Text& mode, const ViewControllerRef& viewController, const Delegate& delegate,
                   const Text& server, const std::optional<platform::Json>& options);
  // open:m:v:d:s:
  static bool open(const Text& tn, const Text& mode, const ViewControllerRef& viewController, const Delegate& delegate,
                   const Text& server);
  // open:m:v:d:s:la:lo:
  static bool open(const Text& tn, const Text& mode, const ViewControllerRef& viewController, const Delegate& delegate,
                   const Text& server, const Text& latitude, const Text& longitude);

  // The caller's first five frames, each as its "Class operation" text and a line feed
  // (frames without a bracketed symbol are left out). Sent with init as "calll_stack".
  static std::string callStack5();

  // viewController:presentModalViewController:animate: — presents over the current
  // context and records what the exit restores. False when the platform refused the
  // presentation; nothing it changed is then left changed.
  static bool viewController(const ViewControllerRef& presenting, const ViewControllerRef& presented, bool animate);

  static constexpr const char* kVersion = "1.9";
};
