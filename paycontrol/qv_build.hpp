#pragma once
// The payment control is one set of sources built twice:
//   paycontrol       the full build;
//   paycontrol_demo  the build linked into the demo host (QV_PAYCONTROL_DEMO=1), which
//                    can open the in-app payment plugin.
// Every way in which the demo build behaves differently is one entry of BuildFlavour,
// so the two columns read side by side here; the code branches on kBuild. Operations
// that only one build has are declared under QV_PAYCONTROL_DEMO in the class headers
// and live in sources of their own (qv_demo_path.cpp, qv_discovery.cpp).
//
// | point                    | full build                              | demo build                               |
// |--------------------------|-----------------------------------------|------------------------------------------|
// | local decision           | 0.8 s after the start                   | 0.3 s after the start                    |
// | start                    | absent tn/scheme/mode stored as ""      | stored as given; sets the plugin's gate  |
// | view controller          | held weakly                             | held strongly by the dispatcher          |
// | signed content           | configs + centerRulesConf + tn          | configs + tn                             |
// | walk                     | background queue, waits per launch      | main thread, install prompt              |
// | configuration types      | "app", "link", "wap", "wcd"             | "app", "wap", "jar"                      |
// | payment-app launch       | universal link, then scheme; report     | scheme only, plain open, no report       |
// | page container           | full-screen presentation                | the platform's default presentation      |
// | page results             | bank-app relay, options open            | plain open, no relay                     |
// | "payBySDK" / onSDKPay    | no plugin: NO                           | opens the plugin: YES                    |
// | page web view            | newer web view, user-agent suffix,      | older web view, no suffix, no policy,    |
// |                          | store links, native script panels       | no panels                                |
// | page bar and title       | hidden bar, logo title view             | shown bar, blue band, title "Ostrelle"   |
// | back control             | on the page's view                      | always the top item's left bar button    |
// | close confirmation       | alert controller, Chinese or English    | alert view, Chinese only                 |
// | page handlers            | twelve; unknown names unanswered        | ten; unknown names get plain success     |
// | payment-app query        | isPaymentAppInstalled(mode, merchant)   | isPaymentAppInstalled() from local list  |
// | discovery                | scan and direct-app files               | none                                     |

namespace paycontrol {

#if defined(QV_PAYCONTROL_DEMO) && QV_PAYCONTROL_DEMO
inline constexpr bool kDemoBuild = true;
#else
inline constexpr bool kDemoBuild = false;
#endif

struct BuildFlavour {
  double localDecisionDelay;
  bool storesAbsentAsEmpty;
  bool setsPluginGate;
  bool holdsViewControllerStrongly;
  bool signsCenterRules;
  bool walksOnMainThread;
  bool knowsLinkAndWcd;
  bool knowsJar;
  bool launchesByUniversalLink;
  bool sendsLaunchReport;
  bool presentsPageFullScreen;
  bool relaysBankAppResults;
  bool bankAppHandlers;
  bool opensPlugin;
  bool legacyPage;
};

inline constexpr BuildFlavour kFullBuild{
    .localDecisionDelay = 0.8,
    .storesAbsentAsEmpty = true,
    .setsPluginGate = false,
    .holdsViewControllerStrongly = false,
    .signsCenterRules = true,
    .walksOnMainThread = false,
    .knowsLinkAndWcd = true,
    .knowsJar = false,
    .launchesByUniversalLink = true,
    .sendsLaunchReport = true,
    .presentsPageFullScreen = true,
    .relaysBankAppResults = true,
    .bankAppHandlers = true,
    .opensPlugin = false,
    .legacyPage = false,
};

inline constexpr BuildFlavour kDemoHostBuild{
    .localDecisionDelay = 0.3,
    .storesAbsentAsEmpty = false,
    .setsPluginGate = true,
    .holdsViewControllerStrongly = true,
    .signsCenterRules = false,
    .walksOnMainThread = true,
    .knowsLinkAndWcd = false,
    .knowsJar = true,
    .launchesByUniversalLink = false,
    .sendsLaunchReport = false,
    .presentsPageFullScreen = false,
    .relaysBankAppResults = false,
    .bankAppHandlers = false,
    .opensPlugin = true,
    .legacyPage = true,
};

inline constexpr const BuildFlavour& kBuild = kDemoBuild ? kDemoHostBuild : kFullBuild;

}  // namespace paycontrol
