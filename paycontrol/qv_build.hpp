#pragma once
// The payment control is one shared core built twice, each time linked with the
// flavour files of its build:
//   paycontrol       the full build: qv_payment_control_full.cpp,
//                    qv_web_controller_full.cpp and qv_discovery.cpp;
//   paycontrol_demo  the build linked into the demo host (QV_PAYCONTROL_DEMO=1), which
//                    can open the in-app payment plugin: qv_payment_control_demo.cpp and
//                    qv_web_controller_demo.cpp.
// Every way in which the demo build behaves differently is a row of the table below, so
// the two columns read side by side here. The shared core holds no QV_PAYCONTROL_DEMO
// section: it reads the rows that are values below, and calls the flavour's part of a
// step (QVPaymentControl::walkConfigs, QVWebController::closeDialogs, ...) where a whole
// operation differs; each flavour file defines every such part.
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

// The differences that are a value or a switch inside shared code. The others (the walk,
// the launch, the plugin, the prompt, the page's web view, bar and confirmation, the
// discovery) are whole operations: the flavour files above, with the members they add
// in the QV_PAYCONTROL_DEMO sections of the class headers.
struct BuildFlavour {
  double localDecisionDelay;
  bool storesAbsentAsEmpty;
  bool signsCenterRules;
  bool presentsPageFullScreen;
  bool relaysBankAppResults;  // also: result URLs opened with options from system 10 on
  bool bankAppHandlers;       // "checkBankSchemes" and "openBankApp"; else a plain success
  bool legacyPage;            // the back control is always a bar item
};

inline constexpr BuildFlavour kFullBuild{
    .localDecisionDelay = 0.8,
    .storesAbsentAsEmpty = true,
    .signsCenterRules = true,
    .presentsPageFullScreen = true,
    .relaysBankAppResults = true,
    .bankAppHandlers = true,
    .legacyPage = false,
};

inline constexpr BuildFlavour kDemoHostBuild{
    .localDecisionDelay = 0.3,
    .storesAbsentAsEmpty = false,
    .signsCenterRules = false,
    .presentsPageFullScreen = false,
    .relaysBankAppResults = false,
    .bankAppHandlers = false,
    .legacyPage = true,
};

inline constexpr const BuildFlavour& kBuild = kDemoBuild ? kDemoHostBuild : kFullBuild;

}  // namespace paycontrol
