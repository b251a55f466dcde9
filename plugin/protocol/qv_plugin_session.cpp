#include "plugin/protocol/qv_plugin_session.hpp"

#include <cstdlib>

#include "platform/storage/user_defaults.hpp"
#include "platform/ui/window.hpp"
#include "plugin/protocol/qv_data_container.hpp"
#include "plugin/protocol/qv_https_connect.hpp"
#include "plugin/protocol/qv_image_manager.hpp"
#include "plugin/protocol/qv_json_service.hpp"
#include "plugin/protocol/qv_mp_service.hpp"

namespace {

struct SessionState {
  QVPluginSession::Phase phase = QVPluginSession::Phase::None;
  const void* stack = nullptr;  // compared only, never followed
  // The window the stack went over: its host screen may be gone by the teardown.
  std::weak_ptr<platform::Window> hostWindow;
};

SessionState& state() {
  static SessionState s;
  return s;
}

// Set once the process has begun to end: a stack freed with the host's objects then ends
// no session, since the objects its teardown would release are going away on their own.
bool& processEnding() {
  static bool ending = false;
  return ending;
}

std::shared_ptr<platform::Window> windowOfHost(const QVDataContainer& data) {
  auto host = data.rootViewController.lock();
  auto window = host && host->isViewLoaded() ? host->view()->window() : nullptr;
  return window ? window : state().hostWindow.lock();
}

}  // namespace

QVPluginSession::Phase QVPluginSession::phase() { return state().phase; }

bool QVPluginSession::isSessionStack(const void* stack) {
  return !processEnding() && state().phase != Phase::None && stack && state().stack == stack;
}

std::shared_ptr<platform::Window> QVPluginSession::hostWindow() { return state().hostWindow.lock(); }

void QVPluginSession::began(const void* stack, const std::shared_ptr<platform::Window>& hostWindow) {
  // Registered after the host's objects and the session's singletons exist, so it runs
  // before any of them is destroyed.
  static const bool watched = [] { return std::atexit([] { processEnding() = true; }) == 0; }();
  (void)watched;
  state() = {Phase::OnShow, stack, hostWindow};
}

void QVPluginSession::leaving() {
  restoreHostSettings();
  state().phase = Phase::Leaving;
}

void QVPluginSession::restoreHostSettings() {
  if (auto data = QVDataContainer::existing(); data && data->standardPluginLoadingIsNo()) {
    if (auto window = windowOfHost(*data); window && window->rootViewController())
      window->rootViewController()->modalPresentationStyle = data->rootViewControllerPresentationStyle;
  }
  auto& defaults = platform::UserDefaults::standard();
  defaults.set("QVPayPluginCheckeCode", std::string());
  defaults.set("QVPayPluginClient", std::string());
}

std::function<void()> QVPluginSession::tearDown(const std::string& result) {
  std::function<void()> report = [] {};
  if (auto data = QVDataContainer::existing()) {
    if (auto window = windowOfHost(*data)) window->setBackgroundColor(data->windowColor);
    report = data->resultReport(result);
  }
  QVDataContainer::destory();
  QVImageManager::releaseInstance();
  QVHttpsConnect::releaseInstance();
  QVJsonService::releaseInstance();
  QVMPService::releaseCommon();
  state() = {};
  return report;
}

void QVPluginSession::reset() { state() = {}; }
